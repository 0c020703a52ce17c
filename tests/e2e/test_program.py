"""The built program as its users meet it: its bytes, its status, and its key
wait on a real pseudo-terminal."""

import errno
import fcntl
import os
import pty
import resource
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import harness

PROGRAM = None
REPORT = None
TIMEOUT = 10.0


def run(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, close_fds_in_child=(), args=(), env=None,
        ignore_sigpipe=False):
    def child_setup():
        for fd in close_fds_in_child:
            os.close(fd)
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    return subprocess.run([PROGRAM, *args], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=child_setup, env=env, timeout=TIMEOUT)


class OutputTests(unittest.TestCase):
    def test_report_bytes_whatever_standard_input_is(self):
        with open(os.devnull, "rb") as null, tempfile.TemporaryFile() as empty_file:
            cases = [
                ("/dev/null", dict(stdin=null)),
                ("closed", dict(stdin=None, close_fds_in_child=(0,))),
                ("empty file", dict(stdin=empty_file)),
                ("pipe with input", dict(stdin=subprocess.PIPE)),
            ]
            for name, how in cases:
                with self.subTest(stdin=name):
                    if how.get("stdin") is subprocess.PIPE:
                        done = subprocess.run([PROGRAM], input=b"q\n", capture_output=True, timeout=TIMEOUT)
                    else:
                        done = run(**how)
                    self.assertEqual(done.stdout, REPORT)
                    self.assertEqual(done.stderr, b"")
                    self.assertEqual(done.returncode, 0)

    def test_arguments_and_environment_are_ignored(self):
        env = {"LC_ALL": "de_DE.UTF-8", "LANG": "fr_FR.UTF-8", "TERM": "dumb", "POSIXLY_CORRECT": "1"}
        done = run(args=("--help", "-n", "3", "extra"), env=env)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (REPORT, b"", 0))

    def test_redirected_to_a_file_holds_exactly_the_report(self):
        with tempfile.TemporaryFile() as out:
            done = run(stdout=out)
            out.seek(0)
            self.assertEqual(out.read(), REPORT)
        self.assertEqual((done.stderr, done.returncode), (b"", 0))

    def test_write_failures_are_stated_with_status_1(self):
        with open("/dev/full", "wb") as full:
            cases = [
                ("full device", dict(stdout=full), errno.ENOSPC),
                ("closed", dict(stdout=None, close_fds_in_child=(1,)), errno.EBADF),
            ]
            for name, how, error in cases:
                with self.subTest(stdout=name):
                    done = run(**how)
                    self.assertEqual(done.stderr, f"census: write error: {os.strerror(error)}\n".encode())
                    self.assertEqual(done.returncode, 1)

    def test_reader_gone_before_the_report(self):
        cases = [
            ("default SIGPIPE ends it quietly", False, -signal.SIGPIPE, b""),
            ("ignored SIGPIPE is a write error", True, 1,
             f"census: write error: {os.strerror(errno.EPIPE)}\n".encode()),
        ]
        for name, ignore, status, message in cases:
            with self.subTest(name):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    done = run(stdout=write_end, ignore_sigpipe=ignore)
                finally:
                    os.close(write_end)
                self.assertEqual((done.returncode, done.stderr), (status, message))


# A job-control shell in miniature: it runs the program as the foreground job
# of its own process group, so that the terminal's stop key really stops it,
# tells the test the program's pid, and ends with the program's status.
JOB_CONTROL_SHELL = """
import os, signal, sys
report = int(sys.argv[2])
pid = os.fork()
if pid == 0:
    os.close(report)
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[1], [sys.argv[1]])
os.write(report, str(pid).encode())
os.close(report)
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status) % 256)
"""


class Session:
    """The program on a pseudo-terminal of its own, as if started from a shell."""

    def __init__(self, stdout=None, job_control=False):
        self.master, self.slave = pty.openpty()
        self.user_settings = termios.tcgetattr(self.slave)
        self.screen = b""

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        command, pass_fds = [PROGRAM], ()
        if job_control:
            pid_reader, pid_writer = os.pipe()
            command = [sys.executable, "-c", JOB_CONTROL_SHELL, PROGRAM, str(pid_writer)]
            pass_fds = (pid_writer,)
        self.process = subprocess.Popen(command, stdin=self.slave,
                                        stdout=self.slave if stdout is None else stdout,
                                        stderr=self.slave, preexec_fn=child_setup, pass_fds=pass_fds)
        self.pid = self.process.pid
        if job_control:
            os.close(pid_writer)
            with os.fdopen(pid_reader, "rb") as reader:
                self.pid = int(reader.read())

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)

    def read_screen(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        self.screen += os.read(self.master, 4096)
        return True

    def read_until(self, expected):
        deadline = time.monotonic() + TIMEOUT
        while expected not in self.screen and time.monotonic() < deadline:
            self.read_screen(0.05)
        return expected in self.screen

    def drain_screen(self):
        while self.read_screen(0.1):
            pass
        return self.screen

    def settings(self):
        return termios.tcgetattr(self.slave)

    def echoing(self):
        return bool(self.settings()[3] & termios.ECHO)

    def wait_until(self, condition):
        deadline = time.monotonic() + TIMEOUT
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.01)
        return condition()

    def in_wait_mode(self):
        return self.wait_until(lambda: not self.echoing())

    def type(self, *pieces):
        for piece in pieces:
            os.write(self.master, piece)
            time.sleep(0.01)

    def status(self):
        return self.process.wait(timeout=TIMEOUT)

    def state(self):
        with open(f"/proc/{self.pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]

    def left_in_input(self):
        """What the shell would read next: the input line, once ended."""
        os.write(self.master, b"\n")
        ready, _, _ = select.select([self.slave], [], [], TIMEOUT)
        return os.read(self.slave, 4096) if ready else b"<nothing readable>"


class TerminalTests(unittest.TestCase):
    screen_report = None

    @classmethod
    def setUpClass(cls):
        cls.screen_report = REPORT.replace(b"\n", b"\r\n")

    def start(self, **how):
        session = Session(**how)
        self.addCleanup(session.close)
        return session

    def assert_waiting(self, session):
        self.assertTrue(session.in_wait_mode(), "the terminal never left echo mode")
        time.sleep(0.3)
        self.assertIsNone(session.process.poll(), "the program did not wait for a key")

    def assert_key_ends_it_cleanly(self, session, *pieces, screen=None):
        """The key ends the wait with status 0, unechoed, the terminal as it was."""
        session.type(*pieces)
        self.assertEqual(session.status(), 0)
        self.assertEqual(session.drain_screen(), self.screen_report if screen is None else screen)
        self.assertEqual(session.settings(), session.user_settings)

    def test_report_is_shown_then_one_key_ends_it_unechoed(self):
        session = self.start()
        self.assertTrue(session.read_until(self.screen_report), session.screen)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"x")

    def test_a_key_of_several_bytes_leaves_nothing_behind(self):
        keys = [
            ("letter", [b"q"]),
            ("enter", [b"\r"]),
            ("up arrow", [b"\x1b[A"]),
            ("F1", [b"\x1bOP"]),
            ("F5", [b"\x1b[15~"]),
            ("arrow split in two writes", [b"\x1b", b"[B"]),
            ("two-byte character", ["é".encode()]),
            ("Ctrl-D", [b"\x04"]),
        ]
        for name, pieces in keys:
            with self.subTest(key=name):
                session = self.start()
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, *pieces)
                self.assertEqual(session.left_in_input(), b"\n")

    def test_ending_signals_restore_the_terminal(self):
        endings = [
            ("SIGTERM", lambda s: s.process.send_signal(signal.SIGTERM), signal.SIGTERM),
            ("SIGHUP", lambda s: s.process.send_signal(signal.SIGHUP), signal.SIGHUP),
            ("Ctrl-C", lambda s: s.type(b"\x03"), signal.SIGINT),
            ("Ctrl-\\", lambda s: s.type(b"\x1c"), signal.SIGQUIT),
        ]
        for name, end, ending_signal in endings:
            with self.subTest(ending=name):
                session = self.start()
                self.assert_waiting(session)
                end(session)
                self.assertEqual(session.status(), -ending_signal)
                self.assertEqual(session.settings(), session.user_settings)

    def test_waits_again_after_a_stop(self):
        session = self.start()
        self.assert_waiting(session)
        session.process.send_signal(signal.SIGSTOP)
        self.assertTrue(session.wait_until(lambda: session.state() == "T"))
        # A shell puts its own settings back while a job is stopped.
        termios.tcsetattr(session.slave, termios.TCSANOW, session.user_settings)
        session.process.send_signal(signal.SIGCONT)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_stop_key_hands_the_terminal_back_until_continued(self):
        session = self.start(job_control=True)
        self.assert_waiting(session)
        session.type(b"\x1a")
        self.assertTrue(session.wait_until(lambda: session.state() == "T"), session.state())
        self.assertEqual(session.settings(), session.user_settings)
        os.kill(session.pid, signal.SIGCONT)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_output_to_a_file_still_waits_for_the_key(self):
        with tempfile.TemporaryFile() as out:
            session = self.start(stdout=out)
            self.assert_waiting(session)
            out.seek(0)
            self.assertEqual(out.read(), REPORT)
            self.assert_key_ends_it_cleanly(session, b" ", screen=b"")


def configure(options):
    global PROGRAM, REPORT
    PROGRAM = os.path.abspath(options.program)
    REPORT = harness.read_bytes(options.report)


if __name__ == "__main__":
    harness.main(configure, "--program", "--report")
