"""The Windows program under Wine: its paths and text-mode bytes, a console
that a tmux pane gives it, and console windows on an X display of their
own."""

import os
import shlex
import shutil
import subprocess
import tempfile

from harness import program
from harness.config import config
from harness.tmux import Tmux

# Wine starts a program in a few seconds on a slow machine; the first start
# in a prefix, which the tests build before they run, takes longer.
TIMEOUT = 60.0

# Wine shows no sign of a program blocked on a key press: that a program
# waits is seen as its not having ended this long after its report.
WAIT_PROOF = 1.0


def wait_until(condition, timeout=TIMEOUT, interval=0.1):
    return program.wait_until(condition, timeout, interval)


def text_mode(report):
    return report.replace(b"\n", b"\r\n")


def windows_path(path):
    """The path as a Windows program under Wine names it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Console(Tmux):
    """The program, or another command line, in a tmux pane of its own,
    which gives Wine a console; the pane's shell reports the status and then
    reads one line, to show what the program left unread. Ctrl-C in the
    pane interrupts the shell too, as it is in the program's process group:
    a trap keeps the shell going."""

    def __init__(self, command_line=None, stdin_from=None, stdout_to=None):
        command = shlex.join(command_line or program.command())
        if stdin_from is not None:
            command += " <" + shlex.quote(stdin_from)
        if stdout_to is not None:
            command += " >" + shlex.quote(stdout_to)
        script = (f'trap : INT; {command}; echo "status=$?"; read -r left; echo "left=[$left]"; '
                  f'sleep {int(TIMEOUT)}')
        super().__init__(shlex.join(["sh", "-c", script]), 120, 40, timeout=TIMEOUT)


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
