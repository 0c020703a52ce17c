"""The Windows program as its users meet it, under an emulator such as Wine:
its text-mode bytes, its status, and its key wait on a console, which a tmux
pane gives it."""

import errno
import itertools
import os
import re
import shlex
import struct
import subprocess
import time
import unittest

import harness

EMULATOR = None
OBJDUMP = None
PROGRAM = None
REPORT = None
TIMEOUT = 60.0


def run(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, close_in_child=(), args=()):
    return subprocess.run([*EMULATOR, PROGRAM, *args], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=lambda: [os.close(fd) for fd in close_in_child], timeout=TIMEOUT)


class BinaryTests(unittest.TestCase):
    def test_a_32_bit_console_program_that_needs_only_windows_dlls(self):
        with open(PROGRAM, "rb") as exe:
            image = exe.read()
        (pe_offset,) = struct.unpack_from("<I", image, 0x3C)
        self.assertEqual(image[pe_offset:pe_offset + 4], b"PE\0\0")
        (machine,) = struct.unpack_from("<H", image, pe_offset + 4)
        optional_header = pe_offset + 24
        (magic,) = struct.unpack_from("<H", image, optional_header)
        (subsystem,) = struct.unpack_from("<H", image, optional_header + 68)
        self.assertEqual(machine, 0x14C, "not Intel 80386")
        self.assertEqual(magic, 0x10B, "not PE32")
        self.assertEqual(subsystem, 3, "not a console program")

        headers = subprocess.run([OBJDUMP, "-p", PROGRAM], capture_output=True, check=True,
                                 timeout=TIMEOUT).stdout.decode()
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(imports, "no imports found")
        self.assertLessEqual(imports, {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll"})


class OutputTests(unittest.TestCase):
    def test_text_mode_report_without_a_console(self):
        for name, how in [("/dev/null", {}), ("closed", dict(stdin=None, close_in_child=(0,)))]:
            with self.subTest(stdin=name):
                done = run(args=("--help",), **how)
                self.assertEqual(done.stdout, REPORT.replace(b"\n", b"\r\n"))
                self.assertEqual(len(done.stdout), 284)
                self.assertEqual((done.stderr, done.returncode), (b"", 0))

    def test_write_failures_are_stated_with_status_1(self):
        with open("/dev/full", "wb") as full:
            cases = [("full device", dict(stdout=full), errno.ENOSPC),
                     ("closed", dict(stdout=None, close_in_child=(1,)), errno.EBADF)]
            for name, how, error in cases:
                with self.subTest(stdout=name):
                    done = run(**how)
                    self.assertEqual(done.stderr, f"census: write error: {os.strerror(error)}\r\n".encode())
                    self.assertEqual(done.returncode, 1)


class Console:
    """The program in a tmux pane of its own; the pane's shell reports the
    status and then reads one line, to show what the program left unread."""

    servers = itertools.count()

    def __init__(self, stdin_from=None):
        # A server of its own each time: one that is still shutting down
        # cannot take a new session.
        self.server = ["tmux", "-L", f"census-test-{os.getpid()}-{next(Console.servers)}"]
        command = shlex.join([*EMULATOR, PROGRAM])
        if stdin_from is not None:
            command += " <" + shlex.quote(stdin_from)
        script = f'{command}; echo "status=$?"; read -r left; echo "left=[$left]"; sleep {int(TIMEOUT)}'
        subprocess.run([*self.server, "new-session", "-d", "-x", "120", "-y", "40", "sh", "-c", script],
                       check=True, timeout=TIMEOUT)

    def close(self):
        subprocess.run([*self.server, "kill-server"], capture_output=True, timeout=TIMEOUT)

    def screen(self):
        shown = subprocess.run([*self.server, "capture-pane", "-p"], capture_output=True, check=True,
                               timeout=TIMEOUT).stdout.decode()
        return "\n".join(line.rstrip() for line in shown.splitlines()).rstrip("\n")

    def wait_for(self, text):
        deadline = time.monotonic() + TIMEOUT
        while text not in self.screen() and time.monotonic() < deadline:
            time.sleep(0.2)
        return text in self.screen()

    def press(self, *keys):
        subprocess.run([*self.server, "send-keys", *keys], check=True, timeout=TIMEOUT)


class ConsoleTests(unittest.TestCase):
    def start(self, **how):
        console = Console(**how)
        self.addCleanup(console.close)
        return console

    def test_report_is_shown_then_one_key_ends_it_unechoed(self):
        for name, key in [("letter", "x"), ("up arrow", "Up")]:
            with self.subTest(key=name):
                console = self.start()
                report = REPORT.decode()
                self.assertTrue(console.wait_for(report), console.screen())
                time.sleep(1.0)
                self.assertNotIn("status=", console.screen(), "the program did not wait for a key")
                console.press(key)
                self.assertTrue(console.wait_for("status="), console.screen())
                self.assertEqual(console.screen(), report + "status=0")
                console.press("Enter")
                self.assertTrue(console.wait_for("left=["), console.screen())
                self.assertTrue(console.screen().endswith("status=0\n\nleft=[]"), console.screen())

    def test_no_wait_when_standard_input_is_not_the_console(self):
        console = self.start(stdin_from=os.devnull)
        self.assertTrue(console.wait_for("status="), console.screen())
        self.assertEqual(console.screen(), REPORT.decode() + "status=0")


def configure(options):
    global EMULATOR, OBJDUMP, PROGRAM, REPORT
    EMULATOR = shlex.split(options.emulator)
    OBJDUMP = options.objdump
    PROGRAM = os.path.abspath(options.program)
    REPORT = harness.read_bytes(options.report)


# --emulator: the command that runs a Windows program; --objdump: the cross
# build's objdump; --report: the expected report, with LF line ends.
if __name__ == "__main__":
    harness.main(configure, "--emulator", "--objdump", "--program", "--report")
