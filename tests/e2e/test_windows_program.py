"""The Windows program as its users meet it, under an emulator such as Wine:
its text-mode bytes, its status, its version resource, what is installed,
and its key wait on a console, which a tmux pane gives it, and in console
windows on an X display of its own."""

import argparse
import errno
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import config

TIMEOUT = 60.0

# Wine shows no sign of a program blocked on a key press: that a program
# waits is seen as its not having ended this long after its report.
WAIT_PROOF = 1.0


def run(program=None, **how):
    return harness.run(harness.command(program, *how.pop("args", ())), timeout=TIMEOUT, **how)


def text_mode(report):
    return report.replace(b"\n", b"\r\n")


def windows_path(path):
    """The path as a Windows program under Wine names it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_until(condition, timeout=TIMEOUT, interval=0.1):
    return harness.wait_until(condition, timeout, interval)


# What the header of a program built for each processor the build can ask
# for says: its machine type and its optional header's magic number.
PE_MACHINES = {
    "x86": (0x14C, "Intel 80386", 0x10B, "PE32"),
    "x86_64": (0x8664, "x86-64", 0x20B, "PE32+"),
}


class BinaryTests(unittest.TestCase):
    def test_a_console_program_for_the_build_machine_that_needs_only_windows_dlls(self):
        self.assertIn(config.machine, PE_MACHINES, "no expectation for this processor")
        machine_type, machine_name, magic_number, format_name = PE_MACHINES[config.machine]
        with open(config.program, "rb") as exe:
            image = exe.read()
        (pe_offset,) = struct.unpack_from("<I", image, 0x3C)
        self.assertEqual(image[pe_offset:pe_offset + 4], b"PE\0\0")
        (found_machine,) = struct.unpack_from("<H", image, pe_offset + 4)
        (time_stamp,) = struct.unpack_from("<I", image, pe_offset + 8)
        optional_header = pe_offset + 24
        (magic,) = struct.unpack_from("<H", image, optional_header)
        # At the same offset in PE32 and PE32+.
        (subsystem,) = struct.unpack_from("<H", image, optional_header + 68)
        self.assertEqual(found_machine, machine_type, f"not {machine_name}")
        self.assertEqual(magic, magic_number, f"not {format_name}")
        self.assertEqual(subsystem, 3, "not a console program")
        self.assertEqual(time_stamp, 0, "the same sources would not give the same program")

        headers = subprocess.run([config.objdump, "-p", config.program], capture_output=True, check=True,
                                 timeout=TIMEOUT).stdout.decode()
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(imports, "no imports found")
        self.assertLessEqual(imports, {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll"})

    def test_the_version_resource_says_what_the_program_is(self):
        resources = subprocess.run([config.windres, "-i", config.program, "-O", "rc"], capture_output=True,
                                   check=True, timeout=TIMEOUT).stdout.decode()
        values = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', resources))
        self.assertEqual(values.get("ProductName"), "census")
        self.assertEqual(values.get("FileVersion"), config.version)
        self.assertEqual(values.get("ProductVersion"), config.version)
        self.assertIn("partitions", values.get("FileDescription", ""))
        self.assertRegex(values.get("LegalCopyright", ""), r"^Copyright \(c\) \d{4} \w.*\bMIT License\b")
        numeric = ", ".join(config.version.split(".") + ["0"])
        self.assertRegex(resources, rf"FILEVERSION {re.escape(numeric)}\b")


class OutputTests(unittest.TestCase):
    def test_text_mode_report_without_a_console(self):
        for name, how in [("/dev/null", {}), ("closed", dict(stdin=None, close_in_child=(0,)))]:
            with self.subTest(stdin=name):
                done = run(args=("--help",), **how)
                self.assertEqual(done.stdout, text_mode(config.report))
                self.assertEqual(len(done.stdout), 284)
                self.assertEqual((done.stderr, done.returncode), (b"", 0))

    def test_write_failures_are_stated_with_status_1(self):
        with open("/dev/full", "wb") as full:
            cases = [("full device", dict(stdout=full), errno.ENOSPC),
                     ("closed", dict(stdout=None, close_in_child=(1,)), errno.EBADF),
                     ("reader gone", "pipe", errno.EPIPE)]
            for name, how, error in cases:
                with self.subTest(stdout=name):
                    if how == "pipe":
                        read_end, write_end = os.pipe()
                        os.close(read_end)
                        try:
                            done = run(stdout=write_end)
                        finally:
                            os.close(write_end)
                    else:
                        done = run(**how)
                    self.assertEqual(done.stderr, f"census: write error: {os.strerror(error)}\r\n".encode())
                    self.assertEqual(done.returncode, 1)

    def test_no_storage_for_a_record_is_stated_with_status_1(self):
        done = run(config.program_without_storage)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr,
                         f"census: cannot store a partition: {os.strerror(errno.ENOMEM)}\r\n".encode())
        self.assertEqual(done.returncode, 1)

    def test_a_console_without_a_window_is_not_waited_on(self):
        done = run(config.launcher, args=("--no-window", windows_path(config.program)))
        self.assertEqual(done.returncode, 0)


class InstallTests(unittest.TestCase):
    def test_install_puts_the_program_as_built_the_readme_and_the_licence_in_the_prefix(self):
        prefix = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, prefix)
        # The build configuration under test, which a multi-configuration
        # build tree does not choose by itself.
        subprocess.run([config.cmake, "--install", config.build_dir, "--config", config.build_config,
                        "--prefix", prefix], check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT)
        installed = {os.path.relpath(os.path.join(folder, name), prefix)
                     for folder, _, names in os.walk(prefix) for name in names}
        self.assertEqual(installed, {"bin/census.exe", "README.md", "LICENSE.txt"})
        licence = harness.read_bytes(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE"))
        self.assertEqual(harness.read_bytes(os.path.join(prefix, "LICENSE.txt")), licence.replace(b"\n", b"\r\n"),
                         "not the licence with CR LF line ends")
        program = os.path.join(prefix, "bin", "census.exe")
        self.assertEqual(harness.read_bytes(program), harness.read_bytes(config.program),
                         "not the program as built")
        done = run(program)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (text_mode(config.report), b"", 0))


class Console(harness.Tmux):
    """The program in a tmux pane of its own, which gives Wine a console; the
    pane's shell reports the status and then reads one line, to show what
    the program left unread. Ctrl-C in the pane interrupts the shell too, as
    it is in the program's process group: a trap keeps the shell going."""

    def __init__(self, stdin_from=None, stdout_to=None):
        command = shlex.join(harness.command())
        if stdin_from is not None:
            command += " <" + shlex.quote(stdin_from)
        if stdout_to is not None:
            command += " >" + shlex.quote(stdout_to)
        script = (f'trap : INT; {command}; echo "status=$?"; read -r left; echo "left=[$left]"; '
                  f'sleep {int(TIMEOUT)}')
        super().__init__(shlex.join(["sh", "-c", script]), 120, 40, timeout=TIMEOUT)


class ConsoleTests(unittest.TestCase):
    def setUp(self):
        if not config.tmux:
            self.skipTest("tmux is not installed")

    def start(self, **how):
        console = Console(**how)
        self.addCleanup(console.close)
        return console

    def test_report_is_shown_then_one_key_ends_it_unechoed(self):
        for name, key in [("letter", "x"), ("up arrow", "Up"), ("Ctrl-C", "C-c")]:
            with self.subTest(key=name):
                console = self.start()
                report = config.report.decode()
                self.assertTrue(console.wait_for(report), console.screen())
                time.sleep(WAIT_PROOF)
                self.assertNotIn("status=", console.screen(), "the program did not wait for a key")
                console.send(key)
                self.assertTrue(console.wait_for("status="), console.screen())
                self.assertEqual(console.screen(), report + "status=0")
                console.send("Enter")
                self.assertTrue(console.wait_for("left=["), console.screen())
                self.assertTrue(console.screen().endswith("status=0\n\nleft=[]"), console.screen())

    def test_keys_that_wine_passes_over_leave_it_waiting(self):
        keys = ["F1", "F12", "Escape", "Home", "End"]
        consoles = {key: self.start() for key in keys}
        for key, console in consoles.items():
            self.assertTrue(console.wait_for(config.report.decode()), console.screen())
            console.send(key)
        time.sleep(WAIT_PROOF)
        for key, console in consoles.items():
            with self.subTest(key=key):
                self.assertNotIn("status=", console.screen(), f"{key} ended the wait")
                console.send("x")
                self.assertTrue(console.wait_for("status=0"), console.screen())

    def test_no_wait_when_standard_input_is_not_the_console(self):
        console = self.start(stdin_from=os.devnull)
        self.assertTrue(console.wait_for("status="), console.screen())
        self.assertEqual(console.screen(), config.report.decode() + "status=0")

    def test_a_failed_report_is_stated_at_once_without_a_wait(self):
        console = self.start(stdout_to="/dev/full")
        self.assertTrue(console.wait_for("status="), console.screen())
        self.assertEqual(console.screen(), f"census: write error: {os.strerror(errno.ENOSPC)}\nstatus=1")


class Display:
    """An X display of its own, for console windows and typed keys, and a
    Wine of its own to draw on it: Wine draws every window of a prefix on
    the display its first window went to, whatever other tests run Wine in
    the meantime, so the display gets a copy of the prefix."""

    def __init__(self):
        self.folder = tempfile.mkdtemp()
        prefix = os.path.join(self.folder, "wine-prefix")
        shared = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
        if os.path.isdir(shared):
            shutil.copytree(shared, prefix, symlinks=True)
        self.start_display(prefix)
        if not os.path.isdir(shared):
            subprocess.run([*config.emulator, "wineboot", "--init"], env=self.env, capture_output=True,
                           timeout=10 * TIMEOUT)

    def start_display(self, prefix):
        number_reader, number_writer = os.pipe()
        self.server = subprocess.Popen([config.xvfb, "-displayfd", str(number_writer), "-nolisten", "tcp",
                                        "-screen", "0", "1024x768x24"], pass_fds=(number_writer,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(number_writer)
        with os.fdopen(number_reader) as reader:
            number = reader.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = {**os.environ, "DISPLAY": f":{number}", "WINEPREFIX": prefix}

    def close(self):
        subprocess.run([config.wineserver, "--kill"], env=self.env, capture_output=True, timeout=TIMEOUT)
        self.server.terminate()
        self.server.wait(timeout=TIMEOUT)
        shutil.rmtree(self.folder, ignore_errors=True)

    def xdotool(self, *arguments):
        return subprocess.run([config.xdotool, *arguments], env=self.env, capture_output=True,
                              timeout=TIMEOUT).stdout.decode()

    def windows(self, title, visible_only=False):
        """The windows whose title holds title, hidden ones too unless told."""
        return self.xdotool("search", *(["--onlyvisible"] if visible_only else []), "--name", title).split()

    def window(self, title):
        """The first window whose title holds title, once there is one."""
        found = []

        def shown():
            found[:] = self.windows(title)
            return bool(found)

        return found[0] if wait_until(shown) else None

    def press(self, window, key):
        # Typed as on a keyboard, into the focused window: a key sent to one
        # window alone leaves Wine holding it down once that window has
        # closed, and the next console window reads it as pressed.
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", key)

    def wine(self, *command):
        """Runs a Windows command on this display's Wine, to its end."""
        return subprocess.run([*config.emulator, *command], env=self.env, capture_output=True,
                              timeout=TIMEOUT)


class WindowTests(unittest.TestCase):
    """Console windows on an X display, keys typed into them for real."""

    # Long enough for a key to be typed while it runs.
    SLEEP_MILLISECONDS = 2000

    display = None

    # One display for all: Wine keeps drawing its windows on the display it
    # first drew on, for as long as its server runs.
    @classmethod
    def setUpClass(cls):
        tools = [("Xvfb", config.xvfb), ("xdotool", config.xdotool), ("wineconsole", config.wineconsole),
                 ("wineserver", config.wineserver)]
        missing = [name for name, tool in tools if not tool]
        if missing:
            raise unittest.SkipTest(f"{' and '.join(missing)} not installed")
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def start(self, command, cwd=None):
        process = subprocess.Popen(command, env=self.display.env, cwd=cwd or self.folder,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        def stop():
            if process.poll() is None:
                process.kill()
            process.wait()

        self.addCleanup(stop)
        return process

    def in_folder(self, name):
        return os.path.join(self.folder, name)

    def read(self, name):
        try:
            with open(self.in_folder(name), "rb") as file:
                return file.read()
        except FileNotFoundError:
            return None

    def test_keys_typed_before_the_wait_do_not_end_it(self):
        script = "\r\n".join([
            "@echo off",
            f'"{windows_path(config.sleeper)}" {self.SLEEP_MILLISECONDS}',
            f'"{windows_path(config.program)}" > report.txt',
            "echo %ERRORLEVEL%> status.txt",
            ""])
        with open(self.in_folder("run.bat"), "w", newline="") as batch:
            batch.write(script)
        self.start([config.wineconsole, "cmd", "/c", "run.bat"])
        window = self.display.window("cmd")
        self.assertIsNotNone(window, "no console window")
        self.display.press(window, "a")
        self.assertTrue(wait_until(lambda: self.read("report.txt") == text_mode(config.report)),
                        self.read("report.txt"))
        time.sleep(WAIT_PROOF)
        self.assertIsNone(self.read("status.txt"), "the key typed before the wait ended it")
        self.display.press(window, "b")
        self.assertTrue(wait_until(lambda: self.read("status.txt") is not None), "the key did not end it")
        self.assertEqual(self.read("status.txt").strip(), b"0")

    def launch(self, how):
        # A window left from an earlier launch would take the keys meant for
        # this one.
        self.assertTrue(wait_until(lambda: not self.display.windows("census")), "a census window stays")
        return self.start(harness.command(config.launcher, how, windows_path(config.program)))

    def test_a_console_with_a_window_is_waited_on_and_any_key_ends_it(self):
        # Ctrl-C is read as a key: no interrupt, no message, status 0.
        for key in ["x", "ctrl+c"]:
            with self.subTest(key=key):
                launcher = self.launch("--new-console")
                window = self.display.window("census")
                self.assertIsNotNone(window, "no console window")
                time.sleep(WAIT_PROOF)
                self.assertIsNone(launcher.poll(), "the program did not wait for a key")
                self.display.press(window, key)
                self.assertEqual(launcher.wait(timeout=TIMEOUT), 0)

    def test_keys_passed_over_leave_it_waiting(self):
        # The modifiers alone everywhere; the others under Wine.
        launcher = self.launch("--new-console")
        window = self.display.window("census")
        self.assertIsNotNone(window, "no console window")
        for key in ["shift", "ctrl", "alt", "F1", "F12", "Pause", "Menu"]:
            self.display.press(window, key)
            time.sleep(WAIT_PROOF)
            self.assertIsNone(launcher.poll(), f"{key} ended the wait")
        self.display.press(window, "x")
        self.assertEqual(launcher.wait(timeout=TIMEOUT), 0)

    def end_census(self):
        ended = self.display.wine("taskkill", "/f", "/im", "census.exe")
        self.assertEqual(ended.returncode, 0, ended.stdout + ended.stderr)

    def test_a_console_window_shown_hidden_is_waited_on(self):
        # Hidden as a pseudo-console's window is, where somebody does type.
        launcher = self.launch("--hidden-console")
        self.assertIsNotNone(self.display.window("census"), "no console window")
        self.assertEqual(self.display.windows("census", visible_only=True), [], "the console window is shown")
        time.sleep(WAIT_PROOF)
        self.assertIsNone(launcher.poll(), "the program did not wait in a hidden console window")
        self.end_census()
        self.assertTrue(wait_until(lambda: launcher.poll() is not None), "census did not end")

    def test_killed_during_the_wait_it_leaves_the_console_input_mode_at_0(self):
        script = "\r\n".join([
            "@echo off",
            f'"{windows_path(config.console_mode)}" > before.txt',
            f'"{windows_path(config.program)}" > report.txt',
            f'"{windows_path(config.console_mode)}" > after.txt',
            ""])
        with open(self.in_folder("run.bat"), "w", newline="") as batch:
            batch.write(script)
        self.start([config.wineconsole, "cmd", "/c", "run.bat"])
        self.assertTrue(wait_until(lambda: self.read("report.txt") == text_mode(config.report)),
                        self.read("report.txt"))
        self.assertIsNone(self.read("after.txt"), "the program did not wait for a key")
        self.end_census()
        self.assertTrue(wait_until(lambda: self.read("after.txt")), "the next program did not run")
        self.assertNotEqual(self.read("before.txt").strip(), b"0x0")
        self.assertEqual(self.read("after.txt").strip(), b"0x0")


if __name__ == "__main__":
    # The script's own options, kept with the rest of the configuration:
    # machine, the processor the build was asked for (CMake's name);
    # console_mode, the path of the program that shows the console mode.
    options = argparse.ArgumentParser(add_help=False)
    options.add_argument("--machine", default="")
    options.add_argument("--console-mode", default="")
    parsed, sys.argv[1:] = options.parse_known_args(sys.argv[1:])
    config.machine = parsed.machine
    config.console_mode = os.path.abspath(parsed.console_mode) if parsed.console_mode else None
    harness.main()
