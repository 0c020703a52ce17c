"""The program as a job of a real interactive shell with job control, in a
tmux pane: stopped, sent to the background, killed and brought back."""

import os
import re
import shutil
import signal
import sys
import tempfile
import unittest

from harness import kernel, processes, runner
from harness.config import config
from harness.program import wait_until
from harness.tmux import Shell, TmuxCase


@unittest.skipUnless(sys.platform.startswith("linux"), "reads the program's state from /proc")
class ShellCase(TmuxCase):
    def open_shell(self, kind="bash"):
        """A new shell with no jobs, which has noted its terminal settings."""
        workdir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        shell = Shell(workdir, kind)
        self.addCleanup(shell.close)
        self.assertTrue(shell.command("stty -g >before"), shell.screen())
        return shell

    def assert_terminal_as_the_shell_has_it(self, shell):
        self.assertTrue(shell.command("stty -g >after"), shell.screen())
        self.assertEqual(shell.read("after"), shell.read("before"))

    def assert_brought_back_it_waits_for_its_key(self, shell, pid):
        shell.send("-l", "fg")
        shell.send("Enter")
        self.assertTrue(wait_until(lambda: kernel.waiting_for_input(pid)), kernel.process_state(pid))
        shell.send("x")
        self.assertTrue(wait_until(lambda: kernel.ended(pid)), kernel.process_state(pid))
        self.assertEqual(shell.shown_value(shell.status_variable), "0")
        self.assert_terminal_as_the_shell_has_it(shell)


class JobControlTests(ShellCase):
    """What a user of bash does to a census job: stop it, send it to the
    background, kill it, bring it back."""

    # What bash says of a job that a signal ended. For TERM and HUP, bash
    # continues a stopped job itself; for INT the user does.
    NOTICES = {"TERM": "Terminated", "INT": "Interrupt", "HUP": "Hangup"}
    KILLS = {"TERM": "kill %1", "INT": "kill -INT %1; kill -CONT %1", "HUP": "kill -HUP %1"}

    def job_pid(self, shell):
        # Not in a command substitution: dash's subshell has no jobs.
        shown = lambda: re.findall(r"pid=(\d+)\s*=pid", shell.screen())
        earlier = len(shown())
        shell.send("-l", "printf pid=; jobs -p %1; echo =pid")
        shell.send("Enter")
        self.assertTrue(wait_until(lambda: len(shown()) > earlier, interval=0.05), shell.screen())
        return int(shown()[-1])

    def stopped_job(self, shell, how):
        if how == "stopped with Ctrl-Z":
            shell.send("-l", '"$CENSUS"')
            shell.send("Enter")
            self.assertTrue(shell.wait_for("Number of partitions = 11"), shell.screen())
            shell.send("C-z")
            self.assertTrue(shell.wait_for("Stopped"), shell.screen())
        else:
            shell.send("-l", '"$CENSUS" &')
            shell.send("Enter")
            # The job's report, written as it goes, would break into the pid.
            self.assertTrue(shell.wait_for("Number of partitions = 11"), shell.screen())
        pid = self.job_pid(shell)
        self.assertTrue(wait_until(lambda: kernel.process_state(pid) == "T"), kernel.process_state(pid))
        return pid

    def test_kill_ends_a_stopped_or_background_job(self):
        for how in ("stopped with Ctrl-Z", "started in the background"):
            for name in self.NOTICES:
                with self.subTest(how=how, signal=name):
                    shell = self.open_shell()
                    pid = self.stopped_job(shell, how)
                    killed = shell.command(self.KILLS[name])
                    self.assertTrue(killed, shell.screen())
                    self.assertTrue(wait_until(lambda: kernel.ended(pid), timeout=3.0),
                                    f"still {kernel.process_state(pid)}")
                    # bash says how the job ended once it has reaped it. Now
                    # and then it misses the end of a job it has just
                    # continued and lists it as stopped; the unreaped
                    # process then tells.
                    told = lambda: (shell.command("jobs") is not None
                                    and self.NOTICES[name] in shell.screen().rsplit(killed, 1)[1])
                    ending_signal = signal.Signals[f"SIG{name}"]
                    self.assertTrue(wait_until(lambda: told() or kernel.unreaped_end_signal(pid) == ending_signal,
                                               timeout=5.0, interval=0.2),
                                    (shell.screen(), kernel.process_state(pid), kernel.unreaped_end_signal(pid)))
                    self.assert_terminal_as_the_shell_has_it(shell)

    def test_a_stopped_job_brought_back_waits_for_its_key(self):
        shell = self.open_shell()
        pid = self.stopped_job(shell, "stopped with Ctrl-Z")
        self.assert_brought_back_it_waits_for_its_key(shell, pid)

    def test_settings_changed_while_a_job_is_stopped_are_kept(self):
        # bash puts back its own settings when a job stops; dash leaves the
        # terminal as the job left it.
        for kind in (kind for kind in ("bash", "dash") if getattr(config, kind)):
            with self.subTest(shell=kind):
                shell = self.open_shell(kind)
                pid = self.stopped_job(shell, "stopped with Ctrl-Z")
                self.assertTrue(shell.command("stty ixany; stty -g >before"), shell.screen())
                self.assert_brought_back_it_waits_for_its_key(shell, pid)

    def test_a_job_orphaned_while_it_waits_leaves_the_next_key_to_the_shell(self):
        # sh ends, and its job, left in the background, has no parent that
        # could continue it: its process group is orphaned.
        shell = self.open_shell()
        os.mkfifo(os.path.join(shell.workdir, "gate"))
        shell.send("-l", """sh -c '"$CENSUS" </dev/tty & echo "pid=$!=pid"; cat gate >/dev/null'""")
        shell.send("Enter")
        # The line as typed holds the marks too, but not a number between.
        shown_pid = re.compile(r"pid=(\d+)=pid")
        self.assertTrue(wait_until(lambda: shown_pid.search(shell.screen())), shell.screen())
        pid = int(shown_pid.search(shell.screen()).group(1))
        self.assertTrue(wait_until(lambda: kernel.waiting_for_input(pid)), kernel.process_state(pid))
        with open(os.path.join(shell.workdir, "gate"), "w"):
            pass
        # Typed before the shell has the terminal back, a key would be the
        # program's. The report and sh's echo of the pid come in either order.
        back = re.compile(r"= 11(pid=\d+=pid\n)?" + re.escape(Shell.PROMPT.rstrip()))
        self.assertTrue(wait_until(lambda: back.search(shell.screen())), shell.screen())
        self.assertTrue(shell.command("echo hello"), shell.screen())
        self.assertIn("\nhello\n", shell.screen())
        # bash takes the settings that its job left as its own.
        self.assertTrue(shell.command("stty -a >after"), shell.screen())
        self.assertRegex(shell.read("after"), r"-icanon .*-echo ")
        # Nothing wakes the program for the keys that the shell reads
        # first; once the terminal closes, it ends.
        shell.tmux("kill-server", check=False)
        self.assertTrue(wait_until(lambda: kernel.ended(pid)), kernel.process_state(pid))


class SigstopTests(ShellCase):
    """SIGSTOP, which the program cannot handle, stops it with the wait's
    settings, and ksh93, mksh and dash hand a job the settings it stopped
    with when it is continued, in the background or brought back. Once the
    key has come, the terminal is as the shell had it before."""

    SHELLS = ("bash", "dash", "ksh93", "mksh")

    def foreground_job_pid(self, shell):
        """The program, the one child of the shell."""
        def child():
            return [pid for pid, fields in processes.processes()
                    if int(fields[1]) == shell.pane_pid and processes.alive(pid, fields)]

        self.assertTrue(wait_until(lambda: len(child()) == 1), shell.screen())
        return child()[0]

    def test_sigstop_then_bg_and_fg_or_fg_alone(self):
        for kind in (kind for kind in self.SHELLS if getattr(config, kind)):
            for continued in (("bg", "fg"), ("fg",)):
                with self.subTest(shell=kind, continued=" then ".join(continued)):
                    shell = self.open_shell(kind)
                    shell.send("-l", '"$CENSUS"')
                    shell.send("Enter")
                    self.assertTrue(shell.wait_for("Number of partitions = 11"), shell.screen())
                    pid = self.foreground_job_pid(shell)
                    self.assertTrue(wait_until(lambda: kernel.waiting_for_input(pid)), kernel.process_state(pid))
                    os.kill(pid, signal.SIGSTOP)
                    self.assertTrue(wait_until(lambda: kernel.process_state(pid) == "T"), kernel.process_state(pid))
                    # Typed before the shell's prompt, a command could be
                    # dropped as the shell takes the terminal back.
                    self.assertTrue(wait_until(lambda: Shell.PROMPT.rstrip() in
                                               shell.screen().rsplit("Number of partitions = 11", 1)[1]),
                                    shell.screen())
                    if "bg" in continued:
                        # In the background, it stops again, by SIGTTOU.
                        switches = kernel.context_switches(pid)
                        self.assertTrue(shell.command("bg"), shell.screen())
                        self.assertTrue(wait_until(lambda: kernel.process_state(pid) == "T" and
                                                   kernel.context_switches(pid) != switches),
                                        kernel.process_state(pid))
                    self.assert_brought_back_it_waits_for_its_key(shell, pid)
        missing = [kind for kind in self.SHELLS if not getattr(config, kind)]
        if missing:
            self.skipTest(f"{' and '.join(missing)} not installed")


class BackgroundJobTests(ShellCase):
    """census started with & in each shell, then brought to the foreground
    with fg: it waits there for its key and leaves the terminal as the shell
    has it for its commands, whatever settings the shell's line editor had
    while the job was in the background."""

    def test_a_job_started_in_the_background_waits_once_brought_back(self):
        shells = [("bash", config.bash), ("dash", config.dash), ("fish", config.fish), ("busybox sh", config.busybox)]
        for kind in (kind for kind, tool in shells if tool):
            with self.subTest(shell=kind):
                shell = self.open_shell(kind)
                shell.send("-l", '"$CENSUS" &')
                shell.send("Enter")
                pid = int(shell.shown_value(shell.last_job_variable))
                self.assertTrue(wait_until(lambda: kernel.process_state(pid) == "T"), kernel.process_state(pid))
                self.assert_brought_back_it_waits_for_its_key(shell, pid)
        missing = [kind for kind, tool in shells if not tool]
        if missing:
            self.skipTest(f"{' and '.join(missing)} not installed")

    def test_a_job_started_with_sigttou_ignored_leaves_the_terminal_alone(self):
        for kind in (kind for kind in ("bash", "dash") if getattr(config, kind)):
            with self.subTest(shell=kind):
                shell = self.open_shell(kind)
                shell.send("-l", """trap '' TTOU; "$CENSUS" &""")
                shell.send("Enter")
                pid = int(shell.shown_value(shell.last_job_variable))
                self.assertTrue(wait_until(lambda: kernel.process_state(pid) == "T"), kernel.process_state(pid))
                self.assert_terminal_as_the_shell_has_it(shell)
                self.assert_brought_back_it_waits_for_its_key(shell, pid)


if __name__ == "__main__":
    runner.main()
