"""The Windows program as its users meet it, under an emulator such as Wine:
its text-mode bytes, its status, its version resource, what is installed,
and its key wait on a console, which a tmux pane gives it, and in console
windows on an X display of its own."""

import errno
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from harness import processes, program, runner
from harness.config import config
from harness.tmux import TmuxCase
from harness.wine import TIMEOUT, WAIT_PROOF, Console, Display, text_mode, wait_until, windows_path


def run(census=None, **how):
    return program.run(program.command(census, *how.pop("args", ())), timeout=TIMEOUT, **how)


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
        for case, error in program.WRITE_FAILURES:
            with self.subTest(stdout=case):
                done = program.run_with_failing_output(case, program.command(), TIMEOUT)
                self.assertEqual((done.stderr, done.returncode),
                                 (program.failure_message("write error", error, "\r\n"), 1))

    def test_no_storage_for_a_record_is_stated_with_status_1(self):
        done = run(config.program_without_storage)
        self.assertEqual(done.stdout, b"")
        self.assertEqual((done.stderr, done.returncode),
                         (program.failure_message("cannot store a partition", errno.ENOMEM, "\r\n"), 1))

    def test_a_console_without_a_window_is_not_waited_on(self):
        done = run(config.launcher, args=("--no-window", windows_path(config.program)))
        self.assertEqual(done.returncode, 0)


class ProcessTests(runner.StoppedRunChecks, unittest.TestCase):
    """What a test starts under Wine ends with it, however it ends: Wine's
    own programs aside, which end once their prefix has no program left."""

    def test_a_launch_past_its_time_ends_with_the_programs_it_started(self):
        with self.assertRaises(subprocess.TimeoutExpired):
            program.run(program.command(config.launcher, "--no-window", windows_path(config.sleeper), "600000"),
                        timeout=WAIT_PROOF * 10)
        self.assertEqual(processes.left_running(), [])


class InstallTests(unittest.TestCase):
    def test_install_puts_the_program_as_built_the_readme_and_the_licence_in_the_prefix(self):
        prefix = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, prefix)
        program.install(prefix, TIMEOUT)
        installed = {os.path.relpath(os.path.join(folder, name), prefix)
                     for folder, _, names in os.walk(prefix) for name in names}
        self.assertEqual(installed, {"bin/census.exe", "README.md", "LICENSE.txt"})
        licence = program.read_bytes(os.path.join(config.source_dir, "LICENSE"))
        self.assertEqual(program.read_bytes(os.path.join(prefix, "LICENSE.txt")), licence.replace(b"\n", b"\r\n"),
                         "not the licence with CR LF line ends")
        census = os.path.join(prefix, "bin", "census.exe")
        self.assertEqual(program.read_bytes(census), program.read_bytes(config.program), "not the program as built")
        done = run(census)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (text_mode(config.report), b"", 0))


class ConsoleTests(TmuxCase):
    def start(self, command_line=None, **how):
        console = Console(command_line, **how)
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

    def test_no_wait_when_standard_input_is_not_the_console_input(self):
        # The console's screen, which cmd opens for reading, is the console
        # but not its input: no key typed there could be read.
        screen = [*config.emulator, "cmd", "/c", windows_path(config.program), "<CONOUT$"]
        for name, how in [("a file", dict(stdin_from=os.devnull)), ("the console's screen", dict(command_line=screen))]:
            with self.subTest(stdin=name):
                console = self.start(**how)
                self.assertTrue(console.wait_for("status="), console.screen())
                self.assertEqual(console.screen(), config.report.decode() + "status=0")

    def test_ctrl_c_sent_by_another_program_ends_the_wait_with_the_input_mode_put_back(self):
        console = self.start(program.command(config.control_event, windows_path(config.program)))
        self.assertTrue(console.wait_for("status="), console.screen())
        modes = re.search(r"input mode (0x[0-9a-f]+) before, (0x[0-9a-f]+) after", console.screen())
        self.assertIsNotNone(modes, console.screen())
        self.assertNotEqual(modes[1], "0x0")
        self.assertEqual(modes[2], modes[1], "the wait's input mode was left")

    def test_a_failed_report_is_stated_at_once_without_a_wait(self):
        console = self.start(stdout_to="/dev/full")
        self.assertTrue(console.wait_for("status="), console.screen())
        self.assertEqual(console.screen(), f"census: write error: {os.strerror(errno.ENOSPC)}\nstatus=1")


class WindowTests(unittest.TestCase):
    """Console windows on an X display, keys typed into them for real. Each
    test stands on the key wait: once one fails, the rest would only find
    it broken again."""

    stops_at_first_failure = True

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
        """Starts command, which is ended when the test ends, with every
        program it started."""
        env, mark = processes.marked_environment(self.display.env)
        process = subprocess.Popen(command, env=env, cwd=cwd or self.folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop():
            processes.end_marked(mark)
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
        return self.start(program.command(config.launcher, how, windows_path(config.program)))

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


# Wine's registry files, each with the key that it holds.
REGISTRY_FILES = {"user.reg": "HKCU", "system.reg": "HKLM", "userdef.reg": "HKU\\.DEFAULT"}
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\census"


def files_on_drive_c(prefix):
    """Every file and folder on drive C: of the Wine prefix, as paths from
    the drive's root."""
    drive = os.path.join(prefix, "drive_c")
    return {os.path.relpath(os.path.join(parent, name), drive)
            for parent, folders, names in os.walk(drive) for name in folders + names}


class Prefix:
    """What a Wine prefix holds, read while no Wine runs in it, when its
    registry files hold all that was written: every file and folder on drive
    C:, every registry key, and every registry line that names census."""

    def __init__(self, folder):
        self.files = files_on_drive_c(folder)
        self.keys = set()
        self.census_lines = set()
        for file_name, hive in REGISTRY_FILES.items():
            with open(os.path.join(folder, file_name), encoding="utf-8", errors="replace") as registry:
                for line in registry:
                    key = re.match(r"\[(.+)\](?: \d+)?$", line)
                    if key:
                        self.keys.add(hive + "\\" + key.group(1).replace("\\\\", "\\"))
                    if "census" in line.lower():
                        self.census_lines.add(line.strip())


class InstallerTests(unittest.TestCase):
    """The installer as a Windows user meets it, made from this build with
    cpack and run under Wine in a prefix of its own: installed silently,
    census opened from its Start menu entry in a console window, uninstalled
    silently; and installed and uninstalled through their pages, keys typed
    into them. Each uninstall leaves the prefix as it was before."""

    stops_at_first_failure = True

    display = None

    @classmethod
    def setUpClass(cls):
        tools = [("makensis", config.makensis), ("Xvfb", config.xvfb), ("xdotool", config.xdotool),
                 ("wineserver", config.wineserver)]
        missing = [name for name, tool in tools if not tool]
        if missing:
            raise unittest.SkipTest(f"{' and '.join(missing)} not installed")
        packages = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, packages)
        made = subprocess.run([config.cpack, "-G", "NSIS", "-C", config.build_config, "--config",
                               os.path.join(config.build_dir, "CPackConfig.cmake"), "-B", packages],
                              cwd=packages, capture_output=True, timeout=TIMEOUT)
        if made.returncode != 0:
            raise AssertionError(f"cpack failed: {made.stdout.decode()}{made.stderr.decode()}")
        system = "win64" if config.machine == "x86_64" else "win32"
        cls.installer = os.path.join(packages, f"census-{config.version}-{system}.exe")
        cls.display = Display()
        cls.addClassCleanup(cls.display.close)
        # Wine's menu builder would copy the Start menu into the user's home.
        cls.display.env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"

    def output_of(self, *command):
        """Runs a Windows command to its end; returns its status and what it
        wrote. The output goes to a file, not a pipe, which a Wine process
        that the command starts on the way, such as the desktop's, would
        keep open."""
        with tempfile.TemporaryFile() as output:
            done = subprocess.run([*config.emulator, *command], env=self.display.env, stdin=subprocess.DEVNULL,
                                  stdout=output, stderr=subprocess.STDOUT, timeout=TIMEOUT)
            output.seek(0)
            return done.returncode, output.read().decode(errors="replace")

    def wine(self, *command):
        """Runs a Windows command that must succeed; returns what it wrote."""
        status, output = self.output_of(*command)
        self.assertEqual(status, 0, output)
        return output

    def stop_wine(self):
        """Ends every Wine process of the prefix, which writes out its
        registry; returns what the prefix then holds."""
        subprocess.run([config.wineserver, "--kill"], env=self.display.env, capture_output=True,
                       timeout=TIMEOUT)
        return Prefix(self.display.env["WINEPREFIX"])

    def on_drive_c(self, path):
        self.assertRegex(path, r"^C:\\", "not on drive C:")
        return path[3:].replace("\\", "/")

    def registry_values(self, key):
        return dict(re.findall(r"^ {4}(\S+) {4}REG_\w+ {4}(.*?)\r?$", self.wine("reg", "query", key), re.M))

    def setUp(self):
        variables = dict(re.findall(r"^(\w+)=(.*?)\r?$", self.wine("cmd", "/c", "set"), re.M))
        self.programs = variables["LOCALAPPDATA"] + "\\Programs"
        self.folder = self.programs + "\\census"
        self.shortcut = variables["APPDATA"] + "\\Microsoft\\Windows\\Start Menu\\Programs\\census.lnk"
        # Wine's console windows write their settings under HKCU\Console,
        # which Windows always has and Wine makes only for its first one.
        self.wine("reg", "add", "HKCU\\Console", "/f")
        self.before = self.stop_wine()

    def start(self, *command):
        """Starts a Windows command, which is ended when the test ends, with
        every program it started."""
        env, mark = processes.marked_environment(self.display.env)
        process = subprocess.Popen([*config.emulator, *command], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(process.wait)
        self.addCleanup(processes.end_marked, mark)
        return process

    def assert_installed(self):
        """The program, README.md, LICENSE.txt and the uninstaller in the
        user's programs folder, the Start menu entry and the entry in the
        list of installed programs: all that the install added."""
        installed = self.stop_wine()
        files = ["LICENSE.txt", "README.md", "Uninstall.exe", "bin", "bin\\census.exe"]
        expected = {self.on_drive_c(path) for path in
                    [self.programs, self.folder, self.shortcut] + [self.folder + "\\" + name for name in files]}
        self.assertEqual(installed.files - self.before.files, expected - self.before.files)
        self.assertEqual(installed.keys - self.before.keys, {UNINSTALL_KEY})
        folder = os.path.join(self.display.env["WINEPREFIX"], "drive_c", self.on_drive_c(self.folder))
        licence = program.read_bytes(os.path.join(config.source_dir, "LICENSE")).replace(b"\n", b"\r\n")
        self.assertEqual(program.read_bytes(os.path.join(folder, "LICENSE.txt")), licence)
        self.assertEqual(program.read_bytes(os.path.join(folder, "README.md")),
                         program.read_bytes(os.path.join(config.source_dir, "README.md")))
        uninstaller = f'"{self.folder}\\Uninstall.exe"'
        self.assertEqual(self.registry_values(UNINSTALL_KEY), {
            "DisplayName": "census", "DisplayVersion": config.version, "Publisher": "census developers",
            "InstallLocation": self.folder, "UninstallString": uninstaller,
            "QuietUninstallString": uninstaller + " /S", "NoModify": "0x1", "NoRepair": "0x1"})
        return uninstaller.strip('"')

    def assert_nothing_left(self):
        # The uninstaller goes on in a copy of itself, and a last command
        # removes that copy once it has ended.
        prefix = self.display.env["WINEPREFIX"]
        self.assertTrue(wait_until(lambda: files_on_drive_c(prefix) == self.before.files),
                        files_on_drive_c(prefix) ^ self.before.files)
        uninstalled = self.stop_wine()
        self.assertEqual(uninstalled.files, self.before.files)
        self.assertEqual(uninstalled.keys - self.before.keys, set())
        self.assertLessEqual(uninstalled.census_lines, self.before.census_lines)

    def test_a_silent_install_a_start_from_the_start_menu_and_a_silent_uninstall(self):
        # An installer for the program's processor: the 64-bit one does not
        # start on 32-bit Windows, where its program could not run.
        with open(self.installer, "rb") as exe:
            image = exe.read()
        (pe_offset,) = struct.unpack_from("<I", image, 0x3C)
        (found_machine,) = struct.unpack_from("<H", image, pe_offset + 4)
        machine_type, machine_name, _, _ = PE_MACHINES[config.machine]
        self.assertEqual(found_machine, machine_type, f"not {machine_name}")

        self.wine(self.installer, "/S")
        uninstaller = self.assert_installed()

        # Opened as the Start menu opens it, census shows its report in a
        # console window of its own, which stays until a key is pressed.
        self.start("start", self.shortcut)
        window = self.display.window("census")
        self.assertIsNotNone(window, "no console window")

        report = config.report.decode().splitlines()

        def screen():
            return self.output_of(config.console_text, "census.exe")[1]

        self.assertTrue(wait_until(lambda: screen().splitlines() == report), screen())
        time.sleep(WAIT_PROOF)
        self.assertEqual(self.display.windows("census"), [window], "the window did not stay")
        self.display.press(window, "x")
        self.assertTrue(wait_until(lambda: not self.display.windows("census")), "the key did not close the window")

        self.wine(uninstaller, "/S")
        self.assert_nothing_left()

    def page(self, title):
        """The text of the installer's or the uninstaller's window, its
        white space as single spaces."""
        return " ".join(self.output_of(config.window_text, title)[1].split())

    def next_page(self, title, *shown):
        """Waits until the window shows each text of shown, then presses
        Enter, which takes its default button: I Agree, Install, Uninstall
        or Close."""
        self.assertTrue(wait_until(lambda: all(text in self.page(title) for text in shown)), self.page(title))
        self.display.press(self.display.window(title), "Return")

    def test_an_install_and_an_uninstall_through_their_pages(self):
        title = f"census {config.version} Setup"
        installer = self.start(self.installer)
        licence = program.read_bytes(os.path.join(config.source_dir, "LICENSE")).decode()
        self.next_page(title, "License Agreement", " ".join(licence.split()))
        self.next_page(title, "Choose Install Location", f" {self.folder} ")
        self.next_page(title, "Installation Complete")
        self.assertEqual(installer.wait(timeout=TIMEOUT), 0)
        uninstaller = self.assert_installed()

        title = f"census {config.version} Uninstall"
        self.start(uninstaller)
        self.next_page(title, f"Uninstalling from: {self.folder}\\ ")
        self.next_page(title, "Uninstallation Complete")
        self.assert_nothing_left()


if __name__ == "__main__":
    runner.main()
