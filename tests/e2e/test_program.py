"""The built program as its users meet it: its bytes, its status, and its key
wait on a real pseudo-terminal and under a real interactive shell."""

import collections
import ctypes
import errno
import fcntl
import itertools
import os
import pty
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

import harness
from harness import config

TIMEOUT = 10.0

ON_LINUX = sys.platform.startswith("linux")
needs_proc = unittest.skipUnless(ON_LINUX, "reads the program's state from /proc")


def run(program=None, **how):
    return harness.run(harness.command(program, *how.pop("args", ())), timeout=TIMEOUT, **how)


# System-call numbers by ELF machine and word size, as the kernel shows them
# in /proc/PID/syscall and hands them to seccomp: a 32-bit x86 program makes
# the calls of i386 on an x86-64 kernel too. ppoll lists every number under
# which a C library may poll. Each row as its machine's asm/unistd.h numbers
# the calls: aarch64 and riscv64 share the generic table, which has no poll.
SystemCalls = collections.namedtuple("SystemCalls", "read close poll ppoll")
SYSTEM_CALLS = {
    (62, 64): SystemCalls(read=0, close=3, poll=7, ppoll=(271,)),  # x86-64
    (3, 32): SystemCalls(read=3, close=6, poll=168, ppoll=(309, 414)),  # i386
    (183, 64): SystemCalls(read=63, close=57, poll=None, ppoll=(73,)),  # aarch64
    (40, 32): SystemCalls(read=3, close=6, poll=168, ppoll=(336, 414)),  # 32-bit Arm, EABI (armel, armhf)
    (8, 32): SystemCalls(read=4003, close=4006, poll=4188, ppoll=(4302, 4414)),  # MIPS o32 (mipsel), not n32
    (8, 64): SystemCalls(read=5000, close=5003, poll=5007, ppoll=(5261,)),  # MIPS n64 (mips64el)
    (21, 64): SystemCalls(read=3, close=6, poll=167, ppoll=(281,)),  # ppc64 and ppc64le
    (243, 64): SystemCalls(read=63, close=57, poll=None, ppoll=(73,)),  # riscv64
    (22, 64): SystemCalls(read=3, close=6, poll=168, ppoll=(302,)),  # s390x
}


def system_calls():
    """The system calls that the kernel sees when a test starts the program,
    and the architecture they belong to: the program's own, or, under an
    emulator such as qemu-user, which makes the program's calls as calls of
    its own, the emulator's. Skips the test when they are not known."""
    executable = config.emulator[0] if config.emulator else config.program
    architecture = harness.elf_architecture(shutil.which(executable) or executable)
    if architecture is None:
        raise unittest.SkipTest(f"{executable} is not an ELF file: its system calls are not known")
    calls = SYSTEM_CALLS.get((architecture.machine, architecture.word_size))
    if calls is None:
        raise unittest.SkipTest(f"the system calls of {executable} (ELF machine {architecture.machine}, "
                                f"{architecture.word_size}-bit) are not known to the tests")
    return calls, architecture


def close_fails_with_eio_on_stdout():
    """A seccomp filter, set in the child before exec, under which close(1)
    fails with EIO, as a close on a network file system can after a delayed
    write error."""
    calls, architecture = system_calls()
    # seccomp names an architecture by its ELF machine and these flags.
    audit_arch = architecture.machine | (0x80000000 if architecture.word_size == 64 else 0) | \
        (0x40000000 if architecture.byte_order == "little" else 0)
    # The first argument is 64 bits wide, in the kernel's byte order.
    low_half, high_half = (16, 20) if architecture.byte_order == "little" else (20, 16)
    load, jump_if_equal, ret = 0x20, 0x15, 0x06
    filter_code = [
        (load, 0, 0, 4),  # the architecture
        (jump_if_equal, 0, 7, audit_arch),
        (load, 0, 0, 0),  # the system call
        (jump_if_equal, 0, 5, calls.close),
        (load, 0, 0, low_half),  # its first argument
        (jump_if_equal, 0, 3, 1),
        (load, 0, 0, high_half),
        (jump_if_equal, 0, 1, 0),
        (ret, 0, 0, 0x00050000 | errno.EIO),  # fail with EIO
        (ret, 0, 0, 0x7FFF0000),  # allow
    ]
    code = b"".join(struct.pack("HBBI", *instruction) for instruction in filter_code)
    buffer = ctypes.create_string_buffer(code)

    class SockFprog(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]

    program = SockFprog(len(filter_code), ctypes.addressof(buffer))
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_no_new_privs, pr_set_seccomp, seccomp_mode_filter = 38, 22, 2

    def install():
        if libc.prctl(pr_set_no_new_privs, 1, 0, 0, 0) != 0 or \
                libc.prctl(pr_set_seccomp, seccomp_mode_filter, ctypes.byref(program), 0, 0) != 0:
            os._exit(125)

    install.filter_code = buffer  # it must live until the child has taken the filter
    return install


class OutputTests(unittest.TestCase):
    def test_report_bytes_whatever_standard_input_is(self):
        with open(os.devnull, "rb") as null, tempfile.TemporaryFile() as empty_file:
            cases = [
                ("/dev/null", dict(stdin=null)),
                ("closed", dict(stdin=None, close_in_child=(0,))),
                ("empty file", dict(stdin=empty_file)),
                ("pipe with input", dict(input=b"q\n")),
            ]
            for name, how in cases:
                with self.subTest(stdin=name):
                    done = run(**how)
                    self.assertEqual((done.stdout, done.stderr, done.returncode), (config.report, b"", 0))

    def test_arguments_and_environment_are_ignored(self):
        env = {"LC_ALL": "de_DE.UTF-8", "LANG": "fr_FR.UTF-8", "TERM": "dumb", "POSIXLY_CORRECT": "1"}
        done = run(args=("--help", "-n", "3", "extra"), env=env)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (config.report, b"", 0))

    def test_redirected_to_a_file_holds_exactly_the_report(self):
        with tempfile.TemporaryFile() as out:
            done = run(stdout=out)
            out.seek(0)
            self.assertEqual(out.read(), config.report)
        self.assertEqual((done.stderr, done.returncode), (b"", 0))

    def test_write_failures_are_stated_with_status_1(self):
        with open("/dev/full", "wb") as full:
            cases = [
                ("full device", dict(stdout=full), errno.ENOSPC),
                ("closed", dict(stdout=None, close_in_child=(1,)), errno.EBADF),
            ]
            for name, how, error in cases:
                with self.subTest(stdout=name):
                    done = run(**how)
                    self.assertEqual(done.stderr, f"census: write error: {os.strerror(error)}\n".encode())
                    self.assertEqual(done.returncode, 1)

    def test_a_file_size_limit_within_the_report_is_a_write_error(self):
        limit = len(config.report) // 2
        for name, ignored in (("SIGXFSZ at its default", False), ("SIGXFSZ ignored", True)):
            with self.subTest(name):
                def limit_file_size():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                    if ignored:
                        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

                with tempfile.TemporaryFile() as out:
                    done = subprocess.run(harness.command(), stdin=subprocess.DEVNULL, stdout=out,
                                          stderr=subprocess.PIPE, preexec_fn=limit_file_size, timeout=TIMEOUT)
                    out.seek(0)
                    self.assertEqual(out.read(), config.report[:limit])
                self.assertEqual((done.stderr, done.returncode),
                                 (f"census: write error: {os.strerror(errno.EFBIG)}\n".encode(), 1))

    def test_a_write_failure_with_no_cause_given_is_stated_without_one(self):
        done = run(config.program_with_stream_error_without_cause)
        self.assertEqual((done.stderr, done.returncode), (b"census: write error\n", 1))

    @unittest.skipUnless(ON_LINUX, "needs seccomp")
    def test_a_failed_close_after_the_report_is_stated_with_status_1(self):
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(harness.command(), stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                                  preexec_fn=close_fails_with_eio_on_stdout(), timeout=TIMEOUT)
            out.seek(0)
            self.assertEqual(out.read(), config.report)
        self.assertEqual(done.stderr, f"census: write error: {os.strerror(errno.EIO)}\n".encode())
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

    def test_a_reader_that_stops_early_once_the_report_is_written_changes_nothing(self):
        # As head -c 5 does: the report fits in the pipe whole.
        program = subprocess.Popen(harness.command(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.assertEqual(program.stdout.read(5), config.report[:5])
        program.stdout.close()
        self.assertEqual(program.wait(timeout=TIMEOUT), 0)
        self.assertEqual(program.stderr.read(), b"")
        program.stderr.close()

    def test_no_storage_for_a_record_is_stated_with_status_1(self):
        done = run(config.program_without_storage)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr,
                         f"census: cannot store a partition: {os.strerror(errno.ENOMEM)}\n".encode())
        self.assertEqual(done.returncode, 1)


# A job-control shell in miniature: it runs the program as the foreground job
# of its own process group, so that the terminal's stop key really stops it,
# with the signals named after the program ignored, tells the test the
# program's pid, and ends with the program's status.
JOB_CONTROL_SHELL = """
import os, signal, sys
report, ignored, command = int(sys.argv[1]), sys.argv[2].split(), sys.argv[3:]
pid = os.fork()
if pid == 0:
    os.close(report)
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    for name in ignored:
        signal.signal(getattr(signal, name), signal.SIG_IGN)
    os.execvp(command[0], command)
os.write(report, str(pid).encode())
os.close(report)
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status) % 256)
"""


class BlockingCalls:
    """How a process blocked on its input shows in /proc/PID/syscall, by the
    numbers of the system calls that the kernel sees (see system_calls)."""

    calls = None

    # poll's timeout is a C int: -1 fills its low 32 bits, whether the C
    # library widens it to the register with or without its sign.
    NO_DEADLINE = 0xFFFFFFFF

    @classmethod
    def set_up(cls):
        cls.calls = system_calls()[0]

    @staticmethod
    def current(pid):
        """The system call and its first three arguments, or None."""
        try:
            with open(f"/proc/{pid}/syscall") as call:
                fields = call.read().split()
        except OSError:
            return None
        if len(fields) < 4 or not fields[0].isdigit():
            return None
        return int(fields[0]), int(fields[1], 16), int(fields[2], 16), int(fields[3], 16)

    @classmethod
    def polling_with_a_deadline(cls, pid):
        """Asleep waiting for input that must come within a time."""
        call = cls.current(pid)
        if call is None or process_state(pid) != "S":
            return False
        number, _, _, third = call
        return (number == cls.calls.poll and (third & cls.NO_DEADLINE) != cls.NO_DEADLINE) or \
            (number in cls.calls.ppoll and third != 0)

    @classmethod
    def waiting_for_input(cls, pid):
        """Asleep reading standard input, or polling without a deadline."""
        call = cls.current(pid)
        if call is None or process_state(pid) != "S":
            return False
        number, first, _, third = call
        reading = number == cls.calls.read and first == 0
        polling = (number == cls.calls.poll and (third & cls.NO_DEADLINE) == cls.NO_DEADLINE) or \
            (number in cls.calls.ppoll and third == 0)
        return reading or polling


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "gone"


def unreaped_end_signal(pid):
    """The signal that ended a process its parent has not reaped yet, read
    off the exit code that /proc keeps for it; None for any other process."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    if fields[0] != "Z" or not os.WIFSIGNALED(int(fields[-1])):
        return None
    return os.WTERMSIG(int(fields[-1]))


def wait_until(condition, timeout=TIMEOUT, interval=0.005):
    return harness.wait_until(condition, timeout, interval)


class Session:
    """The program on a pseudo-terminal of its own, as if started from a shell.

    program is one of the build's programs, census by default; typed_ahead
    is typed before the program starts; stdin_write_only gives it the
    terminal open only for writing. controlling_terminal is the program's
    controlling terminal: "input", the terminal of its standard input;
    "none"; or "another", a second pseudo-terminal, whose master is
    other_master."""

    def __init__(self, program=None, stdout=None, job_control=False, ignored=(), nonblocking=False, env=None,
                 typed_ahead=b"", stdin_write_only=False, controlling_terminal="input"):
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

        command, pass_fds = harness.command(program), ()
        if job_control:
            pid_reader, pid_writer = os.pipe()
            ignored_names = " ".join(signal.Signals(ignored_signal).name for ignored_signal in ignored)
            command = [sys.executable, "-c", JOB_CONTROL_SHELL, str(pid_writer), ignored_names, *command]
            pass_fds = (pid_writer,)
        self.process = subprocess.Popen(command, stdin=stdin,
                                        stdout=self.slave if stdout is None else stdout,
                                        stderr=self.slave, preexec_fn=child_setup, pass_fds=pass_fds,
                                        env=None if env is None else {**os.environ, **env})
        if stdin != self.slave:
            os.close(stdin)
        self.pid = self.process.pid
        if job_control:
            os.close(pid_writer)
            with os.fdopen(pid_reader, "rb") as reader:
                self.pid = int(reader.read())

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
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

    def in_wait_mode(self):
        """No echo, no line editing, no literal-next (Ctrl-V) and no flow
        control (Ctrl-S): every key but the signal keys reaches the program."""
        iflag, lflag = self.settings()[0], self.settings()[3]
        return not (lflag & (termios.ICANON | termios.ECHO | termios.IEXTEN) or iflag & termios.IXON)

    def waiting_for_a_key(self):
        """The terminal in wait mode and the program asleep reading it."""
        return wait_until(lambda: self.in_wait_mode() and BlockingCalls.waiting_for_input(self.pid))

    def stopped(self):
        return wait_until(lambda: process_state(self.pid) == "T")

    def type(self, *pieces, gap=0.0):
        for piece in pieces:
            os.write(self.master, piece)
            time.sleep(gap)

    def status(self):
        return self.process.wait(timeout=TIMEOUT)

    def left_in_input(self):
        """What the shell would read next: the input line, once ended."""
        os.write(self.master, b"\n")
        ready, _, _ = select.select([self.slave], [], [], TIMEOUT)
        return os.read(self.slave, 4096) if ready else b"<nothing readable>"


class PseudoTerminalCase(unittest.TestCase):
    """Tests of the program on a pseudo-terminal: its sessions, and what a
    wait for a key and its end look like."""

    screen_report = None

    @classmethod
    def setUpClass(cls):
        cls.screen_report = config.report.replace(b"\n", b"\r\n")
        BlockingCalls.set_up()

    def start(self, **how):
        session = Session(**how)
        self.addCleanup(session.close)
        return session

    def assert_waiting(self, session):
        self.assertTrue(session.waiting_for_a_key(), "the program is not waiting for a key")
        self.assertIsNone(session.process.poll(), "the program did not wait for a key")

    def assert_key_ends_it_cleanly(self, session, *pieces, screen=None, gap=0.0):
        """The key ends the wait with status 0, unechoed, the terminal as it
        was, and nothing left for the shell to read."""
        session.type(*pieces, gap=gap)
        self.assertEqual(session.status(), 0)
        expected = self.screen_report if screen is None else screen
        self.assertEqual(session.final_screen(expected), expected)
        self.assertEqual(session.settings(), session.user_settings)
        self.assertEqual(session.left_in_input(), b"\n")


@needs_proc
class TerminalTests(PseudoTerminalCase):
    # How long a signal that should change nothing is given to change
    # something: it is the absence of an effect that is looked for.
    SIGNAL_GRACE = 0.2

    # Runs of the test of signals racing the key: each fault it looks for
    # showed in about one run in eight.
    RACE_RUNS = 40

    # In a build with AddressSanitizer, the leak check at exit stops the
    # process's threads with ptrace, which a storm of SIGCONT keeps from
    # ever finishing; the program itself has ended its wait by then.
    NO_LEAK_CHECK_AT_EXIT = {"ASAN_OPTIONS": ":".join(
        option for option in (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0") if option)}

    def test_report_is_shown_then_one_key_ends_it_unechoed(self):
        session = self.start()
        self.assertTrue(session.read_until(self.screen_report), session.screen)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"x")

    def test_any_key_ends_the_wait_whole(self):
        keys = [
            ("letter", [b"q"]),
            ("enter", [b"\r"]),
            ("up arrow", [b"\x1b[A"]),
            ("F1", [b"\x1bOP"]),
            ("F5", [b"\x1b[15~"]),
            ("two-byte character", ["é".encode()]),
            ("Ctrl-D", [b"\x04"]),
            ("Ctrl-S", [b"\x13"]),
            ("Ctrl-V", [b"\x16"]),
        ]
        for name, pieces in keys:
            with self.subTest(key=name):
                session = self.start()
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, *pieces)

    def test_a_key_split_within_the_key_window_is_one_press(self):
        session = self.start()
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"\x1b", b"[B", gap=config.key_window / 5)

    def test_a_signal_within_the_key_window_does_not_cut_it_short(self):
        session = self.start()
        self.assert_waiting(session)
        session.type(b"\x1b")
        self.assertTrue(wait_until(lambda: BlockingCalls.polling_with_a_deadline(session.pid)),
                        "the key's first byte was not read")
        # Handled, and changing nothing here, it interrupts the wait for the
        # rest of the key.
        session.process.send_signal(signal.SIGCONT)
        time.sleep(config.key_window / 5)
        self.assert_key_ends_it_cleanly(session, b"[B")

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

    def test_signals_ignored_at_start_stay_ignored(self):
        cases = [
            ("SIGHUP under nohup", signal.SIGHUP, lambda s: os.kill(s.pid, signal.SIGHUP), False),
            ("Ctrl-C in a background script", signal.SIGINT, lambda s: s.type(b"\x03"), False),
            ("SIGTERM", signal.SIGTERM, lambda s: os.kill(s.pid, signal.SIGTERM), False),
            ("SIGUSR1", signal.SIGUSR1, lambda s: os.kill(s.pid, signal.SIGUSR1), False),
            ("Ctrl-Z without job control", signal.SIGTSTP, lambda s: s.type(b"\x1a"), True),
        ]
        for name, ignored, send, job_control in cases:
            with self.subTest(name):
                session = self.start(ignored=(ignored,), job_control=job_control)
                self.assert_waiting(session)
                send(session)
                time.sleep(self.SIGNAL_GRACE)
                self.assertEqual(process_state(session.pid), "S", "the signal took effect")
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, b"k")

    def test_waits_again_after_a_stop(self):
        session = self.start()
        self.assert_waiting(session)
        session.process.send_signal(signal.SIGSTOP)
        self.assertTrue(session.stopped())
        # A shell puts its own settings back while a job is stopped.
        termios.tcsetattr(session.slave, termios.TCSANOW, session.user_settings)
        session.process.send_signal(signal.SIGCONT)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_each_stop_key_hands_the_terminal_back_until_continued(self):
        session = self.start(job_control=True)
        self.assert_waiting(session)
        for stop in ("first", "second"):
            with self.subTest(stop=stop):
                session.type(b"\x1a")
                self.assertTrue(session.stopped(), process_state(session.pid))
                self.assertEqual(session.settings(), session.user_settings)
                os.kill(session.pid, signal.SIGCONT)
                self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_a_change_of_settings_reported_as_interrupted_once_made_still_waits(self):
        session = self.start(program=config.program_with_interrupted_settings_change)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_a_nonblocking_terminal_still_waits(self):
        session = self.start(nonblocking=True)
        flags = session.file_status_flags()
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")
        self.assertEqual(session.file_status_flags(), flags)

    def test_continue_signals_racing_the_key_change_nothing(self):
        for attempt in range(self.RACE_RUNS):
            with self.subTest(run=attempt):
                session = self.start(env=self.NO_LEAK_CHECK_AT_EXIT)
                self.assert_waiting(session)
                done = threading.Event()

                def send_continue_signals():
                    while not done.is_set():
                        try:
                            os.kill(session.pid, signal.SIGCONT)
                        except ProcessLookupError:
                            return

                storm = threading.Thread(target=send_continue_signals)
                storm.start()
                try:
                    session.type(b"k")
                    ended = wait_until(lambda: session.process.poll() is not None, timeout=5.0)
                finally:
                    done.set()
                    storm.join()
                self.assertTrue(ended, "the key was lost")
                self.assertEqual(session.process.returncode, 0)
                self.assertEqual(session.settings(), session.user_settings)
                self.assertEqual(session.left_in_input(), b"\n")

    def test_output_to_a_file_still_waits_for_the_key(self):
        with tempfile.TemporaryFile() as out:
            session = self.start(stdout=out)
            self.assert_waiting(session)
            out.seek(0)
            self.assertEqual(out.read(), config.report)
            self.assert_key_ends_it_cleanly(session, b" ", screen=b"")


def signals_that_end_a_process():
    """The signals that a process can catch and whose default action ends
    it: all but SIGKILL and those that stop it, continue it or leave it
    running. Of the real-time signals, the first two and the last; under an
    emulator (qemu-user), which keeps the first two of this machine's for
    itself, the third, the fourth and the last."""
    not_ending = {signal.SIGKILL, signal.SIGSTOP, signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU,
                  signal.SIGCONT, signal.SIGCHLD, signal.SIGURG, signal.SIGWINCH}
    standard = sorted(number for number in signal.valid_signals()
                      if number < signal.SIGRTMIN and number not in not_ending)
    first_real_time = signal.SIGRTMIN + 2 if config.emulator else signal.SIGRTMIN
    return [*standard, first_real_time, first_real_time + 1, signal.SIGRTMAX]


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"


@needs_proc
class EndingSignalTests(PseudoTerminalCase):
    """A signal that ends the program during the wait puts the terminal's
    settings back first, then ends it as that signal does."""

    def test_every_signal_that_ends_the_program_puts_the_settings_back(self):
        for number in signals_that_end_a_process():
            with self.subTest(signal=signal_name(number)):
                session = self.start()
                self.assert_waiting(session)
                os.kill(session.pid, number)
                self.assertEqual(session.status(), -number)
                self.assertEqual(session.settings(), session.user_settings)

    def test_a_terminal_that_is_not_the_controlling_one_gets_its_settings_back(self):
        kill = lambda number: lambda s: os.kill(s.pid, number)
        on_the_controlling_terminal = lambda key: lambda s: os.write(s.other_master, key)
        cases = [
            ("none", "SIGTERM", kill(signal.SIGTERM), signal.SIGTERM),
            ("none", "SIGINT", kill(signal.SIGINT), signal.SIGINT),
            ("none", "SIGHUP", kill(signal.SIGHUP), signal.SIGHUP),
            ("none", "SIGQUIT", kill(signal.SIGQUIT), signal.SIGQUIT),
            ("another", "SIGTERM", kill(signal.SIGTERM), signal.SIGTERM),
            ("another", "Ctrl-C", on_the_controlling_terminal(b"\x03"), signal.SIGINT),
            ("another", "Ctrl-\\", on_the_controlling_terminal(b"\x1c"), signal.SIGQUIT),
        ]
        for controlling_terminal, name, end, ending_signal in cases:
            with self.subTest(controlling_terminal=controlling_terminal, ending=name):
                session = self.start(controlling_terminal=controlling_terminal)
                self.assert_waiting(session)
                end(session)
                self.assertEqual(session.status(), -ending_signal)
                self.assertEqual(session.settings(), session.user_settings)


@needs_proc
class KeyWaitEdgeTests(PseudoTerminalCase):
    """What the wait does with keys typed at the edges of its time, and on a
    terminal it cannot read."""

    def test_keys_typed_before_the_wait_are_dropped(self):
        session = self.start(typed_ahead=b"ls")
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k", screen=b"ls" + self.screen_report)

    def test_a_terminal_open_only_for_writing_is_left_untouched(self):
        session = self.start(typed_ahead=b"ls", stdin_write_only=True)
        self.assertEqual(session.status(), 0)
        expected = b"ls" + self.screen_report
        self.assertEqual(session.final_screen(expected), expected)
        self.assertEqual(session.settings(), session.user_settings)
        self.assertEqual(session.left_in_input(), b"ls\n")

    def test_a_byte_three_key_windows_after_the_key_is_left_for_the_shell(self):
        session = self.start()
        self.assert_waiting(session)
        session.type(b"k")
        self.assertTrue(wait_until(lambda: not BlockingCalls.waiting_for_input(session.pid)),
                        "the key was not read")
        # Measured from the moment the key was read, so that a slow start
        # of the program cannot stretch the gap.
        time.sleep(3 * config.key_window)
        session.type(b"z")
        self.assertEqual(session.status(), 0)
        self.assertEqual(session.settings(), session.user_settings)
        self.assertEqual(session.left_in_input(), b"z\n")

    def test_a_hangup_while_sighup_is_ignored_ends_the_wait(self):
        # A read in progress when the window closes fails; after the line
        # drops, it reads nothing.
        for how in ("window closed", "line dropped"):
            with self.subTest(how):
                session = self.start(ignored=(signal.SIGHUP,))
                self.assert_waiting(session)
                if not session.hang_up(how):
                    self.skipTest("hanging up a terminal needs CAP_SYS_ADMIN")
                ended = wait_until(lambda: session.process.poll() is not None)
                self.assertTrue(ended, "the wait went on after the hangup")
                self.assertEqual(session.process.returncode, 0)


@needs_proc
class SignalPairTests(PseudoTerminalCase):
    """Two signals close together during the wait, the second 0 to 150 µs
    after the first: whenever the program is stopped, and once it has
    ended, the terminal has the user's settings. Each case stops at its
    first fault."""

    # A fault that shows once in fifty runs is caught in 230 runs 99 times
    # in a hundred.
    RUNS = 230
    LONGEST_GAP = 150e-6
    # The program's state is looked at this often: the runs are many.
    INTERVAL = 0.0005
    # Stops on the way from a pair of signals to a program that waits again.
    MOST_STOPS = 3

    ENDINGS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def setUp(self):
        # The test on one processor and the program on the others, where
        # there are two: on the same one, the busy wait between the signals
        # would keep the program from running until both had come.
        processors = sorted(os.sched_getaffinity(0))
        self.program_processors = set(processors[1:]) or set(processors)
        self.addCleanup(os.sched_setaffinity, 0, set(processors))
        os.sched_setaffinity(0, set(processors[:1]))

    def start_apart(self, **how):
        session = Session(**how)
        os.sched_setaffinity(session.pid, self.program_processors)
        return session

    def swept_gaps(self):
        return [self.LONGEST_GAP * run / (self.RUNS - 1) for run in range(self.RUNS)]

    @staticmethod
    def send_pair(pid, first, second, gap):
        """The second signal gap seconds after the first, timed by a busy
        wait: a sleep is far coarser."""
        os.kill(pid, first)
        due = time.perf_counter() + gap
        while time.perf_counter() < due:
            pass
        os.kill(pid, second)

    def settled_state(self, session, what):
        """Waits until the program has ended, has stopped or waits for its
        key, and says which."""

        def state():
            if session.process.poll() is not None:
                return "ended"
            if process_state(session.pid) == "T":
                return "stopped"
            if session.in_wait_mode() and BlockingCalls.waiting_for_input(session.pid):
                return "waiting"
            return None

        self.assertTrue(wait_until(lambda: state() is not None, interval=self.INTERVAL),
                        f"{what}: the program neither ended, stopped nor waits for its key")
        return state()

    def assert_stopped_with_the_user_settings(self, session, what):
        self.assertEqual(self.settled_state(session, what), "stopped", f"{what}: the program did not stop")
        self.assertEqual(session.settings(), session.user_settings, f"{what}: stopped with the wait's settings")

    def settle(self, session, what):
        """Waits until the program has ended or waits for its key again,
        and continues it each time it stops on the way, once its terminal
        has been seen to have the user's settings. Returns whether it
        ended, and how often it stopped."""
        for stops in range(self.MOST_STOPS + 1):
            state = self.settled_state(session, what)
            if state != "stopped":
                return state == "ended", stops
            self.assertEqual(session.settings(), session.user_settings,
                             f"{what}: stopped with the wait's settings")
            os.kill(session.pid, signal.SIGCONT)
        self.fail(f"{what}: stopped again after each of {self.MOST_STOPS} continue signals")

    def test_a_stop_or_continue_just_after_an_ending_signal(self):
        # Without a job-control shell, whose start costs more than the run:
        # the stop handler still runs, though it cannot stop a program whose
        # process group is orphaned. Each session is closed at once, where
        # hundreds would hold their terminals open until the end.
        for second in (signal.SIGTSTP, signal.SIGCONT):
            for run, gap in enumerate(self.swept_gaps()):
                ending = self.ENDINGS[run % len(self.ENDINGS)]
                what = f"{signal_name(ending)}, then {signal_name(second)} {gap * 1e6:.0f} µs later"
                session = self.start_apart()
                try:
                    self.assertEqual(self.settled_state(session, what), "waiting", what)
                    self.send_pair(session.pid, ending, second, gap)
                    ended, _ = self.settle(session, what)
                    self.assertTrue(ended, f"{what}: the program did not end")
                    self.assertEqual(session.status(), -ending, what)
                    self.assertEqual(session.settings(), session.user_settings,
                                     f"{what}: ended with the wait's settings")
                finally:
                    session.close()

    def test_two_stops_close_together(self):
        session = self.start_apart(job_control=True)
        self.addCleanup(session.close)
        self.assert_waiting(session)
        for gap in self.swept_gaps():
            what = f"SIGTSTP twice, {gap * 1e6:.0f} µs apart"
            self.send_pair(session.pid, signal.SIGTSTP, signal.SIGTSTP, gap)
            self.assertEqual(self.settle(session, what), (False, 1), f"{what}: not one stop, then the wait")
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_a_continue_then_a_stop_to_a_stopped_program(self):
        session = self.start_apart(job_control=True)
        self.addCleanup(session.close)
        self.assert_waiting(session)
        os.kill(session.pid, signal.SIGTSTP)
        self.assert_stopped_with_the_user_settings(session, "SIGTSTP")
        for gap in self.swept_gaps():
            what = f"SIGCONT, then SIGTSTP {gap * 1e6:.0f} µs later"
            self.send_pair(session.pid, signal.SIGCONT, signal.SIGTSTP, gap)
            self.assert_stopped_with_the_user_settings(session, what)
        os.kill(session.pid, signal.SIGCONT)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")


class Shell(harness.Tmux):
    """An interactive shell with job control, bash unless named, in a tmux
    pane of its own, started with a UTF-8 locale (the program's path may
    hold any letter) and nothing else of the test's environment."""

    # tmux shows the prompt without its trailing space.
    PROMPT = "census-shell$ "

    # How each shell starts with that prompt and no start-up files, and its
    # variables for the last status and the last background job's pid.
    KINDS = {
        "bash": (["bash", "--norc", "--noprofile", "-i"], "$?", "$!"),
        "fish": (["fish", "--no-config", "-C", f"function fish_prompt; printf '{PROMPT}'; end"],
                 "$status", "$last_pid"),
        "busybox sh": (["busybox", "sh", "-i"], "$?", "$!"),
    }

    marks = itertools.count()

    def __init__(self, workdir, kind="bash"):
        self.workdir = workdir
        shell_command, self.status_variable, self.last_job_variable = Shell.KINDS[kind]
        program = config.program
        if config.emulator:
            # The job is the program itself once the wrapper has exec'd.
            program = os.path.join(workdir, "census")
            with open(program, "w") as wrapper:
                wrapper.write(f'#!/bin/sh\nexec {shlex.join(harness.command())} "$@"\n')
            os.chmod(program, 0o755)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir, "TERM": "xterm",
                       "LANG": "C.UTF-8", "PS1": self.PROMPT, "HISTFILE": "/dev/null", "CENSUS": program}
        command = ["env", "-i", *(f"{name}={value}" for name, value in environment.items()),
                   *shell_command]
        super().__init__(shlex.join(command), 100, 50, cwd=workdir, timeout=TIMEOUT)
        if not self.wait_for(self.PROMPT.rstrip()):
            raise AssertionError(f"no prompt from {kind}: {self.screen()!r}")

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
        """The value of a shell variable, as the shell prints it."""
        shown = lambda: re.findall(r"value=(.*?)=value", self.screen())
        earlier = len(shown())
        self.send("-l", f'echo "value={variable}=value"')
        self.send("Enter")
        if not wait_until(lambda: len(shown()) > earlier, interval=0.05):
            raise AssertionError(f"{variable} not shown: {self.screen()!r}")
        return shown()[-1]


def ended(pid):
    """Ended, whether or not its parent has reaped it yet."""
    return process_state(pid) in ("gone", "Z")


@unittest.skipUnless(ON_LINUX, "reads the program's state from /proc")
class ShellTests(unittest.TestCase):
    """What a user of bash does to a census job: stop it, send it to the
    background, kill it, bring it back."""

    # What bash says of a job that a signal ended. For TERM and HUP, bash
    # continues a stopped job itself; for INT the user does.
    NOTICES = {"TERM": "Terminated", "INT": "Interrupt", "HUP": "Hangup"}
    KILLS = {"TERM": "kill %1", "INT": "kill -INT %1; kill -CONT %1", "HUP": "kill -HUP %1"}

    def setUp(self):
        if not config.tmux:
            self.skipTest("tmux is not installed")
        self.open_shell()

    def open_shell(self):
        """A new shell with no jobs, which has noted its terminal settings."""
        workdir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        self.shell = Shell(workdir)
        self.addCleanup(self.shell.close)
        self.assertTrue(self.shell.command("stty -g >before"), self.shell.screen())

    def job_pid(self):
        shown = lambda: re.findall(r"pid=(\d+)=pid", self.shell.screen())
        earlier = len(shown())
        self.shell.send("-l", 'echo "pid=$(jobs -p %1)=pid"')
        self.shell.send("Enter")
        self.assertTrue(wait_until(lambda: len(shown()) > earlier, interval=0.05), self.shell.screen())
        return int(shown()[-1])

    def assert_terminal_as_the_shell_has_it(self):
        self.assertTrue(self.shell.command("stty -g >after"), self.shell.screen())
        self.assertEqual(self.shell.read("after"), self.shell.read("before"))

    def stopped_job(self, how):
        if how == "stopped with Ctrl-Z":
            self.shell.send("-l", '"$CENSUS"')
            self.shell.send("Enter")
            self.assertTrue(self.shell.wait_for("Number of partitions = 11"), self.shell.screen())
            self.shell.send("C-z")
            self.assertTrue(self.shell.wait_for("Stopped"), self.shell.screen())
            pid = self.job_pid()
        else:
            self.shell.send("-l", '"$CENSUS" &')
            self.shell.send("Enter")
            pid = self.job_pid()
        self.assertTrue(wait_until(lambda: process_state(pid) == "T"), process_state(pid))
        return pid

    def test_kill_ends_a_stopped_or_background_job(self):
        cases = [(how, name) for how in ("stopped with Ctrl-Z", "started in the background")
                 for name in self.NOTICES]
        for number, (how, name) in enumerate(cases):
            with self.subTest(how=how, signal=name):
                if number > 0:
                    self.open_shell()
                pid = self.stopped_job(how)
                killed = self.shell.command(self.KILLS[name])
                self.assertTrue(killed, self.shell.screen())
                self.assertTrue(wait_until(lambda: ended(pid), timeout=3.0), f"still {process_state(pid)}")
                # bash says how the job ended once it has reaped it. Now and
                # then it misses the end of a job it has just continued and
                # lists it as stopped; the unreaped process then tells.
                told = lambda: (self.shell.command("jobs") is not None
                                and self.NOTICES[name] in self.shell.screen().rsplit(killed, 1)[1])
                self.assertTrue(wait_until(lambda: told() or unreaped_end_signal(pid) == signal.Signals[f"SIG{name}"],
                                           timeout=5.0, interval=0.2),
                                (self.shell.screen(), process_state(pid), unreaped_end_signal(pid)))
                self.assert_terminal_as_the_shell_has_it()

    def test_a_stopped_job_brought_back_waits_for_its_key(self):
        pid = self.stopped_job("stopped with Ctrl-Z")
        self.shell.send("-l", "fg")
        self.shell.send("Enter")
        self.assertTrue(wait_until(lambda: BlockingCalls.waiting_for_input(pid)), process_state(pid))
        self.shell.send("x")
        self.assertTrue(wait_until(lambda: ended(pid)), process_state(pid))
        self.assertTrue(self.shell.command('echo "status=$?."'), self.shell.screen())
        self.assertIn("status=0.", self.shell.screen())
        self.assert_terminal_as_the_shell_has_it()

    @classmethod
    def setUpClass(cls):
        if ON_LINUX:
            BlockingCalls.set_up()


@unittest.skipUnless(ON_LINUX, "reads the program's state from /proc")
class BackgroundJobTests(unittest.TestCase):
    """census started with & in each shell, then brought to the foreground
    with fg: it waits there for its key and leaves the terminal as the shell
    has it for its commands, whatever settings the shell's line editor had
    while the job was in the background."""

    @classmethod
    def setUpClass(cls):
        if ON_LINUX:
            BlockingCalls.set_up()

    def setUp(self):
        if not config.tmux:
            self.skipTest("tmux is not installed")

    def test_a_job_started_in_the_background_waits_once_brought_back(self):
        for kind, tool in (("bash", config.bash), ("fish", config.fish), ("busybox sh", config.busybox)):
            with self.subTest(shell=kind):
                if tool is None:
                    self.skipTest(f"{kind} is not installed")
                workdir = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
                shell = Shell(workdir, kind)
                self.addCleanup(shell.close)
                self.assertTrue(shell.command("stty -g >before"), shell.screen())
                shell.send("-l", '"$CENSUS" &')
                shell.send("Enter")
                pid = int(shell.shown_value(shell.last_job_variable))
                self.assertTrue(wait_until(lambda: process_state(pid) == "T"), process_state(pid))
                shell.send("-l", "fg")
                shell.send("Enter")
                self.assertTrue(wait_until(lambda: BlockingCalls.waiting_for_input(pid)), process_state(pid))
                shell.send("x")
                self.assertTrue(wait_until(lambda: ended(pid)), process_state(pid))
                self.assertEqual(shell.shown_value(shell.status_variable), "0")
                self.assertTrue(shell.command("stty -g >after"), shell.screen())
                self.assertEqual(shell.read("after"), shell.read("before"))


if __name__ == "__main__":
    harness.main()
