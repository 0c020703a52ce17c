"""What the test scripts of the built program share: one configuration read
from their command line, the optional tools found on PATH, the run of a
program with its standard streams set up, a tmux pane, and the exit status."""

import argparse
import itertools
import os
import shutil
import signal
import subprocess
import sys
import time
import types
import unittest

# A script whose every test was skipped, for want of a tool, says so with
# this status; CTest shows it as skipped.
ALL_SKIPPED = 77

# What the build tells the scripts, filled in by main before any test runs:
# emulator, the command that runs the build's programs ([] on this machine),
# handed over as a CMake list;
# program, program_without_storage, program_with_interrupted_settings_change,
# program_with_stream_error_without_cause, sleeper, launcher, absolute paths;
# report, the expected report's bytes (LF line ends); key_window, seconds;
# version; cmake, build_dir and build_config, for installing; objdump and
# windres, the build's binary tools; and the optional tools, each a path or
# None: tmux, bash, fish, busybox, groff, xvfb, xdotool, wineconsole,
# wineserver.
config = types.SimpleNamespace()

OPTIONAL_TOOLS = {"tmux": "tmux", "bash": "bash", "fish": "fish", "busybox": "busybox", "groff": "groff",
                  "xvfb": "Xvfb", "xdotool": "xdotool", "wineconsole": "wineconsole", "wineserver": "wineserver"}


def configure(arguments):
    parser = argparse.ArgumentParser()
    for option in ("--emulator", "--program", "--program-without-storage",
                   "--program-with-interrupted-settings-change", "--program-with-stream-error-without-cause",
                   "--sleeper", "--launcher", "--report", "--key-window-ms", "--version", "--cmake", "--build-dir",
                   "--build-config", "--objdump", "--windres"):
        parser.add_argument(option, default="")
    parsed, rest = parser.parse_known_args(arguments)
    config.emulator = [part for part in parsed.emulator.split(";") if part]
    for name in ("program", "program_without_storage", "program_with_interrupted_settings_change",
                 "program_with_stream_error_without_cause", "sleeper", "launcher"):
        value = getattr(parsed, name)
        setattr(config, name, os.path.abspath(value) if value else None)
    config.report = read_bytes(parsed.report) if parsed.report else None
    config.key_window = int(parsed.key_window_ms) / 1000 if parsed.key_window_ms else None
    for name in ("version", "cmake", "build_dir", "build_config", "objdump", "windres"):
        setattr(config, name, getattr(parsed, name))
    for name, command in OPTIONAL_TOOLS.items():
        setattr(config, name, shutil.which(command))
    return rest


def main():
    """Reads the configuration, then runs the test classes or methods named
    on the rest of the command line."""
    rest = configure(sys.argv[1:])
    program = unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest], exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        sys.exit(ALL_SKIPPED)
    sys.exit(0)


def command(program=None, *arguments):
    """The command line that runs one of the build's programs, the program
    itself by default, through the emulator where there is one."""
    return [*config.emulator, program or config.program, *arguments]


ELF_WORD_SIZES = {1: 32, 2: 64}
ELF_BYTE_ORDERS = {1: "little", 2: "big"}


def elf_architecture(path):
    """The machine (e_machine), word size in bits and byte order that an ELF
    file's header states, or None for a file that is not ELF."""
    with open(path, "rb") as file:
        header = file.read(20)
    if len(header) < 20 or header[:4] != b"\x7fELF" or header[4] not in ELF_WORD_SIZES or \
            header[5] not in ELF_BYTE_ORDERS:
        return None
    byte_order = ELF_BYTE_ORDERS[header[5]]
    return types.SimpleNamespace(machine=int.from_bytes(header[18:20], byte_order),
                                 word_size=ELF_WORD_SIZES[header[4]], byte_order=byte_order)


def wait_until(condition, timeout, interval):
    """Checks condition every interval seconds until it holds or timeout
    seconds have passed; returns whether it holds."""
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(interval)
    return condition()


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, input=None,
        close_in_child=(), ignore_sigpipe=False, env=None, timeout=60.0):
    """Runs command to its end with standard error captured. close_in_child
    names descriptors that the program starts without; ignore_sigpipe starts
    it with SIGPIPE ignored."""

    def child_setup():
        for fd in close_in_child:
            os.close(fd)
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    if input is not None:
        stdin = None
    return subprocess.run(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, input=input,
                          preexec_fn=child_setup, env=env, timeout=timeout)


class Tmux:
    """A shell command in a tmux pane of its own: its screen, and keys typed
    into it. Each pane has a server of its own: one that is still shutting
    down cannot take a new session."""

    servers = itertools.count()

    def __init__(self, shell_command, width, height, cwd=None, timeout=10.0):
        self.timeout = timeout
        self.server = [config.tmux, "-L", f"census-test-{os.getpid()}-{next(Tmux.servers)}"]
        where = ["-c", cwd] if cwd else []
        subprocess.run([*self.server, "new-session", "-d", "-x", str(width), "-y", str(height), *where,
                        shell_command], check=True, timeout=timeout)

    def close(self):
        subprocess.run([*self.server, "kill-server"], capture_output=True, timeout=self.timeout)

    def screen(self):
        """What the pane shows, from the start of its history, each line
        without its trailing blanks."""
        shown = subprocess.run([*self.server, "capture-pane", "-p", "-J", "-S", "-"], capture_output=True,
                               check=True, timeout=self.timeout).stdout.decode()
        return "\n".join(line.rstrip() for line in shown.splitlines()).rstrip("\n")

    def wait_for(self, text, timeout=None):
        return wait_until(lambda: text in self.screen(), timeout or self.timeout, 0.05)

    def send(self, *keys):
        subprocess.run([*self.server, "send-keys", *keys], check=True, timeout=self.timeout)
