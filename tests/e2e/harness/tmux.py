"""Shell commands in tmux panes of their own: their screens, keys typed into
them, and interactive shells with job control."""

import itertools
import os
import re
import shlex
import subprocess
import unittest

from harness import processes, program
from harness.config import config
from harness.program import wait_until


class TmuxCase(unittest.TestCase):
    """Tests that run the program in tmux panes, skipped where tmux is not
    installed. Each stands on the key wait, as the panes show it: once one
    fails, the rest would only find it broken again."""

    stops_at_first_failure = True

    @classmethod
    def setUpClass(cls):
        if not config.tmux:
            raise unittest.SkipTest("tmux is not installed")


class Tmux:
    """A shell command in a tmux pane of its own: its screen, and keys typed
    into it. Each pane has a server of its own: one that is still shutting
    down cannot take a new session."""

    servers = itertools.count()

    def __init__(self, shell_command, width, height, cwd=None, timeout=program.TIMEOUT):
        self.timeout = timeout
        self.server = [config.tmux, "-L", f"census-test-{os.getpid()}-{next(Tmux.servers)}"]
        where = ["-c", cwd] if cwd else []
        subprocess.run([*self.server, "new-session", "-d", "-x", str(width), "-y", str(height), *where,
                        shell_command], check=True, timeout=timeout)
        # The server leads a session of its own, as each pane does.
        self.server_pid = int(self.tmux("display-message", "-p", "#{pid}"))
        self.pane_pid = int(self.tmux("display-message", "-p", "#{pane_pid}"))

    def tmux(self, *command, check=True):
        return subprocess.run([*self.server, *command], capture_output=True, check=check,
                              timeout=self.timeout).stdout.decode()

    def close(self):
        """Ends the server and every process of its panes, whichever process
        group of the pane's session they are in, and even those that ignore
        the hangup that the server's end sends."""
        for pane in self.tmux("list-panes", "-a", "-F", "#{pane_pid}", check=False).split():
            processes.end_session(int(pane))
        self.tmux("kill-server", check=False)
        processes.end_session(self.server_pid)

    def screen(self):
        """What the pane shows, from the start of its history, each line
        without its trailing blanks."""
        shown = self.tmux("capture-pane", "-p", "-J", "-S", "-")
        return "\n".join(line.rstrip() for line in shown.splitlines()).rstrip("\n")

    def wait_for(self, text, timeout=None):
        return wait_until(lambda: text in self.screen(), timeout or self.timeout, 0.05)

    def send(self, *keys):
        self.tmux("send-keys", *keys)


class Shell(Tmux):
    """An interactive shell with job control, bash unless named, in a tmux
    pane of its own, started in workdir with a UTF-8 locale (the program's
    path may hold any letter) and nothing else of the test's environment
    but the run's mark."""

    # tmux shows the prompt without its trailing space.
    PROMPT = "census-shell$ "

    # The start-up file of mksh, through ENV: mksh gives root a prompt of
    # its own whatever PS1 holds. It sets the prompt, in the shell's folder.
    PROMPT_FILE = "prompt.sh"

    # How each shell starts with that prompt and no start-up files, and its
    # variables for the last status and the last background job's pid.
    KINDS = {
        "bash": (["bash", "--norc", "--noprofile", "-i"], "$?", "$!"),
        "fish": (["fish", "--no-config", "-C", f"function fish_prompt; printf '{PROMPT}'; end"],
                 "$status", "$last_pid"),
        "busybox sh": (["busybox", "sh", "-i"], "$?", "$!"),
        "dash": (["dash", "-i"], "$?", "$!"),
        "ksh93": (["ksh93", "-i"], "$?", "$!"),
        "mksh": (["mksh", "-i"], "$?", "$!"),
    }

    marks = itertools.count()

    def __init__(self, workdir, kind="bash"):
        self.workdir = workdir
        shell_command, self.status_variable, self.last_job_variable = Shell.KINDS[kind]
        census = config.program
        if config.emulator:
            # The job is the program itself once the wrapper has exec'd.
            census = os.path.join(workdir, "census")
            with open(census, "w", encoding="utf-8") as wrapper:
                wrapper.write(f'#!/bin/sh\nexec {shlex.join(program.command())} "$@"\n')
            os.chmod(census, 0o755)
        with open(os.path.join(workdir, self.PROMPT_FILE), "w", encoding="utf-8") as prompt:
            prompt.write(f"PS1={shlex.quote(self.PROMPT)}\n")
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir, "TERM": "xterm",
                       "LANG": "C.UTF-8", "PS1": self.PROMPT, "ENV": os.path.join(workdir, self.PROMPT_FILE),
                       "HISTFILE": "/dev/null", "CENSUS": census,
                       processes.MARK_VARIABLE: os.environ.get(processes.MARK_VARIABLE, "")}
        command = ["env", "-i", *(f"{name}={value}" for name, value in environment.items()),
                   *shell_command]
        super().__init__(shlex.join(command), 100, 50, cwd=workdir)
        if not self.wait_for(self.PROMPT.rstrip()):
            screen = self.screen()
            self.close()
            raise AssertionError(f"no prompt from {kind}: {screen!r}")

    def command(self, line):
        """Runs a command line to its end. Returns the mark that the shell
        prints once it has run it, which the line as typed does not hold,
        or None when the mark never came."""
        mark = f"done-{next(Shell.marks)}"
        number = mark.split("-")[1]
        self.send("-l", f"{line}; printf 'done-%s\\n' {number}")
        self.send("Enter")
        return mark if self.wait_for(f"\n{mark}") else None

    def read(self, name):
        with open(os.path.join(self.workdir, name)) as file:
            return file.read()

    def shown_value(self, variable):
        """The value of a shell variable, as the shell prints it. The line as
        typed, which the pane shows too, spells the mark in two pieces."""
        shown = lambda: re.findall(r"value=(.*?)=value", self.screen())
        earlier = len(shown())
        self.send("-l", f'echo "val""ue={variable}=value"')
        self.send("Enter")
        if not wait_until(lambda: len(shown()) > earlier, interval=0.05):
            raise AssertionError(f"{variable} not shown: {self.screen()!r}")
        return shown()[-1]
