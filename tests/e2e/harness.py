"""What the test scripts of the built program share: their command line, the
run of a program with its standard streams set up, and the exit status."""

import argparse
import os
import signal
import subprocess
import sys
import time
import unittest

# A script whose every test was skipped, for want of a tool, says so with
# this status; CTest shows it as skipped.
ALL_SKIPPED = 77


def main(configure, *options, optional=()):
    """Takes the given --options (required ones, then optional ones), hands
    them to configure, then runs the test classes or methods named on the
    rest of the command line."""
    parser = argparse.ArgumentParser()
    for option in options:
        parser.add_argument(option, required=True)
    for option in optional:
        parser.add_argument(option, default="")
    parsed, rest = parser.parse_known_args()
    configure(parsed)
    program = unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest], exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        sys.exit(ALL_SKIPPED)
    sys.exit(0)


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
