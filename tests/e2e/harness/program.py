"""A program of the build run to its end with its standard streams set up,
through the emulator where there is one: as it is run, as its output fails,
and as it is installed."""

import errno
import os
import signal
import subprocess
import time

from harness import processes
from harness.config import config

# How long a program of the build may take to get to where a test waits for
# it (its end, its wait for a key, a shell's prompt) on a slow machine,
# under an emulator or a sanitizer.
TIMEOUT = 10.0


def command(program=None, *arguments):
    """The command line that runs one of the build's programs, the program
    itself by default, through the emulator where there is one."""
    return [*config.emulator, program or config.program, *arguments]


def wait_until(condition, timeout=TIMEOUT, interval=0.005):
    """Checks condition every interval seconds until it holds or timeout
    seconds have passed; returns whether it holds. Once it holds it is not
    checked again: a check may itself wait (for bytes on a terminal)."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)
    return True


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def run(command_line, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, input=None, close_in_child=(),
        ignore_sigpipe=False, env=None, timeout=TIMEOUT):
    """Runs command_line to its end with standard error captured; when the
    run ends otherwise (its time out, or the test interrupted), every
    process it started is killed. close_in_child names descriptors that the
    program starts without; ignore_sigpipe starts it with SIGPIPE ignored."""

    def child_setup():
        for fd in close_in_child:
            os.close(fd)
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    if input is not None:
        stdin = subprocess.PIPE
    env, mark = processes.marked_environment(env)
    with subprocess.Popen(command_line, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=child_setup, env=env) as started:
        try:
            output, errors = started.communicate(input, timeout=timeout)
        except BaseException:
            processes.end_marked(mark)
            raise
    return subprocess.CompletedProcess(command_line, started.returncode, output, errors)


# The ways the report's write fails on every platform, each with the error
# that the program states. A reader gone is a write error where SIGPIPE is
# ignored, as it is for every case here.
WRITE_FAILURES = [
    ("full device", errno.ENOSPC),
    ("closed", errno.EBADF),
    ("reader gone", errno.EPIPE),
]


def run_with_failing_output(case, command_line, timeout=TIMEOUT):
    """Runs command_line with its standard output failing as the case of
    WRITE_FAILURES named case has it."""
    if case == "full device":
        with open("/dev/full", "wb") as full:
            return run(command_line, stdout=full, ignore_sigpipe=True, timeout=timeout)
    if case == "closed":
        return run(command_line, stdout=None, close_in_child=(1,), ignore_sigpipe=True, timeout=timeout)
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        return run(command_line, stdout=write_end, ignore_sigpipe=True, timeout=timeout)
    finally:
        os.close(write_end)


def failure_message(what, error, line_end="\n"):
    """What the program states on standard error when what failed."""
    return f"census: {what}: {os.strerror(error)}{line_end}".encode()


def install(prefix, timeout):
    """Installs the build configuration under test into prefix, which a
    multi-configuration build tree does not choose by itself."""
    subprocess.run([config.cmake, "--install", config.build_dir, "--config", config.build_config,
                    "--prefix", prefix], check=True, stdout=subprocess.DEVNULL, timeout=timeout)
