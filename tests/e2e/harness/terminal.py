"""The program on a pseudo-terminal of its own, as if started from a shell,
and what the tests of its key wait there share."""

import fcntl
import json
import os
import pty
import resource
import select
import signal
import subprocess
import sys
import termios
import time
import unittest

from harness import kernel, processes, program
from harness.config import config
from harness.program import TIMEOUT, wait_until

# A job-control shell in miniature: it runs the program as a job of its own
# process group, in the foreground unless asked, so that the terminal's stop
# key really stops it, with the signals named after the program ignored or
# blocked, tells the test the program's pid, and ends as the program ended.
# As a shell's fg and its prompt, SIGUSR1 gives the job the terminal and
# continues it, SIGUSR2 takes the terminal back.
JOB_CONTROL_SHELL = """
import json, os, signal, sys
report, how, command = int(sys.argv[1]), json.loads(sys.argv[2]), sys.argv[3:]
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.close(report)
    os.setpgid(0, 0)
    if not how["background"]:
        os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    for number in how["ignored"]:
        signal.signal(number, signal.SIG_IGN)
    signal.pthread_sigmask(signal.SIG_BLOCK, how["blocked"])
    os.execvp(command[0], command)


def to_the_foreground(*_):
    os.tcsetpgrp(0, pid)
    os.killpg(pid, signal.SIGCONT)


signal.signal(signal.SIGUSR1, to_the_foreground)
signal.signal(signal.SIGUSR2, lambda *_: os.tcsetpgrp(0, os.getpgrp()))
os.write(report, str(pid).encode())
os.close(report)
_, status = os.waitpid(pid, 0)
if os.WIFSIGNALED(status):
    signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
    os.kill(os.getpid(), os.WTERMSIG(status))
sys.exit(os.waitstatus_to_exitcode(status) % 256)
"""

# The terminal's modes that would keep a key from the program while it
# waits, each with the flag word that holds it: echo, line editing,
# literal-next (Ctrl-V) and flow control (Ctrl-S).
KEY_HOLDING_MODES = [("ICANON", 3, termios.ICANON), ("ECHO", 3, termios.ECHO), ("IEXTEN", 3, termios.IEXTEN),
                     ("IXON", 0, termios.IXON)]


class Session:
    """The program on a pseudo-terminal of its own, as if started from a shell.

    census is one of the build's programs, the program itself by default;
    typed_ahead is typed before the program starts; stdin_write_only gives
    it the terminal open only for writing. controlling_terminal is the
    program's controlling terminal: "input", the terminal of its standard
    input; "none"; or "another", a second pseudo-terminal, whose master is
    other_master. With job_control, background starts the program as a job
    in the background. The program starts with the signals of ignored
    ignored and those of blocked blocked. stdout and stderr, the terminal
    by default, are as subprocess takes them; before_exec runs in the child
    last of all."""

    def __init__(self, census=None, stdout=None, job_control=False, ignored=(), nonblocking=False, env=None,
                 typed_ahead=b"", stdin_write_only=False, controlling_terminal="input", background=False,
                 blocked=(), stderr=None, before_exec=None):
        self.master, self.slave = pty.openpty()
        if nonblocking:
            flags = fcntl.fcntl(self.slave, fcntl.F_GETFL)
            fcntl.fcntl(self.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.user_settings = termios.tcgetattr(self.slave)
        self.screen = b""
        self.hung_up = False
        self.type(typed_ahead)
        # The terminal echoes what is typed ahead, before the program starts.
        if typed_ahead and not self.read_until(typed_ahead):
            raise AssertionError(f"typed-ahead keys not echoed: {self.screen!r}")
        self.other_master = self.other_slave = None
        if controlling_terminal == "another":
            self.other_master, self.other_slave = pty.openpty()
        stdin = self.slave
        if stdin_write_only:
            stdin = os.open(os.ttyname(self.slave), os.O_WRONLY | os.O_NOCTTY)

        # The controlling terminal is taken through a descriptor open for
        # reading: through one open only for writing, it takes CAP_SYS_ADMIN.
        def child_setup():
            os.setsid()
            if controlling_terminal == "input":
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
            elif controlling_terminal == "another":
                fcntl.ioctl(self.other_slave, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if not job_control:
                for ignored_signal in ignored:
                    signal.signal(ignored_signal, signal.SIG_IGN)
                signal.pthread_sigmask(signal.SIG_BLOCK, blocked)
            if before_exec is not None:
                before_exec()

        command, pass_fds = program.command(census), ()
        if job_control:
            pid_reader, pid_writer = os.pipe()
            how = json.dumps({"background": background, "ignored": [int(number) for number in ignored],
                              "blocked": [int(number) for number in blocked]})
            command = [sys.executable, "-c", JOB_CONTROL_SHELL, str(pid_writer), how, *command]
            pass_fds = (pid_writer,)
        self.process = subprocess.Popen(command, stdin=stdin,
                                        stdout=self.slave if stdout is None else stdout,
                                        stderr=self.slave if stderr is None else stderr, preexec_fn=child_setup, pass_fds=pass_fds,
                                        env=None if env is None else {**os.environ, **env})
        if stdin != self.slave:
            os.close(stdin)
        self.pid = self.process.pid
        if job_control:
            os.close(pid_writer)
            with os.fdopen(pid_reader, "rb") as reader:
                self.pid = int(reader.read())

    def close(self):
        """Ends every process of the session: the program, and with job
        control the shell and the program in its own process group."""
        processes.end_session(self.process.pid)
        self.process.wait()
        if not self.hung_up:
            os.close(self.master)
        os.close(self.slave)
        if self.other_master is not None:
            os.close(self.other_master)
            os.close(self.other_slave)

    # Linux's ioctl that hangs up a terminal, as a modem line that drops.
    TIOCVHANGUP = 0x5437

    def hang_up(self, how):
        """The terminal hangs up: its window is closed (the master goes
        away), or its line drops, which needs CAP_SYS_ADMIN; returns whether
        it could."""
        if how == "window closed":
            os.close(self.master)
            self.hung_up = True
            return True
        try:
            fcntl.ioctl(self.slave, self.TIOCVHANGUP)
        except PermissionError:
            return False
        return True

    def read_screen(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        self.screen += os.read(self.master, 4096)
        return True

    def read_until(self, expected):
        def shown():
            self.read_screen(0.05)
            return expected in self.screen

        return wait_until(shown)

    def final_screen(self, expected):
        """The screen once the program has ended: read until it shows what
        is expected (the terminal passes on the last bytes a moment later),
        then whatever else has arrived by then."""

        def shown():
            self.read_screen(0.05)
            return self.screen == expected

        wait_until(shown)
        while self.read_screen(0):
            pass
        return self.screen

    def settings(self):
        return termios.tcgetattr(self.slave)

    def file_status_flags(self):
        return fcntl.fcntl(self.slave, fcntl.F_GETFL)

    def key_holding_modes(self):
        """The modes of KEY_HOLDING_MODES that the terminal has on."""
        settings = self.settings()
        return [name for name, word, flag in KEY_HOLDING_MODES if settings[word] & flag]

    def bring_to_the_foreground(self):
        """As the shell's fg: the job gets the terminal and is continued."""
        os.kill(self.process.pid, signal.SIGUSR1)
        if not wait_until(lambda: kernel.foreground_group(self.pid) == os.getpgid(self.pid)):
            raise AssertionError(f"the job was not brought to the foreground: the job "
                                 f"{kernel.process_state(self.pid)}, the shell {kernel.process_state(self.process.pid)}, "
                                 f"the foreground {kernel.foreground_group(self.pid)}, the job's group "
                                 f"{os.getpgid(self.pid)}; the shell's signals: {kernel.signal_masks(self.process.pid)}")

    def take_back_the_terminal(self):
        """As the shell does when its job stops: the terminal is the shell's."""
        os.kill(self.process.pid, signal.SIGUSR2)
        if not wait_until(lambda: kernel.foreground_group(self.pid) == os.getpgid(self.process.pid)):
            raise AssertionError("the shell did not take the terminal back")

    def stopped(self):
        return wait_until(lambda: kernel.process_state(self.pid) == "T")

    def type(self, *pieces, gap=0.0):
        for piece in pieces:
            os.write(self.master, piece)
            time.sleep(gap)

    def status(self):
        # Polled as every other wait: a wait with a timeout looks ever less
        # often, up to 50 ms apart, which hundreds of runs add up.
        wait_until(lambda: self.process.poll() is not None)
        return self.process.wait(timeout=0)

    def left_in_input(self):
        """What the shell would read next: the input line, once ended."""
        os.write(self.master, b"\n")
        ready, _, _ = select.select([self.slave], [], [], TIMEOUT)
        return os.read(self.slave, 4096) if ready else b"<nothing readable>"


@unittest.skipUnless(sys.platform.startswith("linux"), "reads the program's state from /proc")
class PseudoTerminalCase(unittest.TestCase):
    """Tests of the program on a pseudo-terminal: its sessions, and what a
    wait for a key and its end look like. Each test stands on the key wait:
    once one fails, the rest would only find it broken again."""

    stops_at_first_failure = True
    screen_report = None

    @classmethod
    def setUpClass(cls):
        cls.screen_report = config.report.replace(b"\n", b"\r\n")

    def start(self, **how):
        session = Session(**how)
        self.addCleanup(session.close)
        return session

    def assert_waiting(self, session):
        """The program asleep reading its terminal, which it has set for the
        wait: it reads only once the settings are in place, so they are
        judged at once, without waiting for them to change."""
        reading = wait_until(lambda: session.process.poll() is not None or kernel.waiting_for_input(session.pid))
        self.assertIsNone(session.process.poll(), "the program did not wait for a key")
        self.assertTrue(reading, f"the program is not reading its terminal: {kernel.process_state(session.pid)}")
        self.assertEqual(session.key_holding_modes(), [], "modes left on for the wait")

    def assert_key_ends_it_cleanly(self, session, *pieces, screen=None, gap=0.0):
        """The key ends the wait with status 0, unechoed, the terminal as it
        was, and nothing left for the shell to read."""
        session.type(*pieces, gap=gap)
        self.assertEqual(session.status(), 0)
        expected = self.screen_report if screen is None else screen
        self.assertEqual(session.final_screen(expected), expected)
        self.assertEqual(session.settings(), session.user_settings)
        self.assertEqual(session.left_in_input(), b"\n")
