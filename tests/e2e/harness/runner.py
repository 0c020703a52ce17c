"""The run of a test script: every test class that the standard loader
finds in it, or those named; each stops at its first failing case, and
each exit status says what CTest is to show. What the run starts ends
with it, however it ends."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import unittest

from harness import kernel, processes, program, wine
from harness.config import config
from harness.config import load as load_config

# A script whose every test was skipped, for want of a tool, says so with
# this status; CTest shows it as skipped.
ALL_SKIPPED = 77


class Result(unittest.TextTestResult):
    """A table of cases stops at its first failing case: under failfast,
    subTest ends the test there. The run goes on to the class's next test,
    unless the class says (stops_at_first_failure) that its tests all stand
    on one behaviour, which the rest would only find broken again."""

    current_test = None
    something_passed = False

    def startTest(self, test):
        self.current_test = test
        super().startTest(test)

    def stop(self):
        if getattr(self.current_test, "stops_at_first_failure", False):
            super().stop()

    def addSuccess(self, test):
        self.something_passed = True
        super().addSuccess(test)

    def addSubTest(self, test, subtest, outcome):
        if outcome is None:
            self.something_passed = True
        super().addSubTest(test, subtest, outcome)


def test_classes(module):
    """The names of the classes in module that hold tests, as the standard
    loader finds them: every one, whatever it is called."""
    names = []
    pending = [unittest.defaultTestLoader.loadTestsFromModule(module)]
    while pending:
        for test in pending.pop():
            if isinstance(test, unittest.TestSuite):
                pending.append(test)
            elif type(test).__name__ not in names:
                names.append(type(test).__name__)
    return sorted(names)


def main():
    parser = argparse.ArgumentParser(description="Runs the tests of this script, or the classes or tests named.")
    parser.add_argument("--config", help="the build's configuration of the tests: tests/e2e-<config>.json")
    parser.add_argument("--list", action="store_true", help="lists the script's test classes, one a line")
    parser.add_argument("names", nargs="*", help="test classes or Class.test_method names")
    arguments = parser.parse_args()
    module = sys.modules["__main__"]
    if arguments.list:
        print("\n".join(test_classes(module)))
        return
    if not arguments.config:
        parser.error("--config is needed to run tests")
    load_config(arguments.config)
    processes.guard_run()
    loader = unittest.defaultTestLoader
    suite = loader.loadTestsFromNames(arguments.names, module) if arguments.names \
        else loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2, failfast=True, resultclass=Result).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and not result.something_passed:
        sys.exit(ALL_SKIPPED)


# The folder of a planted hang (planted_hang.py): its files, and the mark
# that it has started all it starts.
HANG_FOLDER = "CENSUS_HANG_FOLDER"


# How a test past its time is stopped: SIGKILL to the runner alone, which
# leaves all it started to the guard, or, as CTest does, to the runner and
# every process below it.
KILLS = {"the runner alone": lambda pid: os.kill(pid, signal.SIGKILL), "with its whole tree": processes.kill_tree}


def stopped_run(folder, kill):
    """Runs the planted hang, which starts what each module of the harness
    starts, and once it hangs stops it with kill(pid), as CTest stops a
    test past its time. Returns what it had started, what of that is still
    running once its run's guard has had its time, and how the guard
    ended: its wait status, or None when it was not found below this run
    (which adopts it) or did not end."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "planted_hang.py")
    hang = subprocess.Popen([sys.executable, "-B", script, "--config", config.path], start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env={**os.environ, HANG_FOLDER: folder})
    try:
        if not program.wait_until(lambda: os.path.exists(os.path.join(folder, "ready")) or
                                  hang.poll() is not None, timeout=wine.TIMEOUT):
            raise AssertionError("the planted hang did not start")
        if hang.poll() is not None:
            raise AssertionError(f"the planted hang ended with {hang.returncode}")
        mark = processes.run_mark(hang.pid)
        started = processes.marked(mark)
        # The guard runs the hang's own command, and this run adopts it.
        guards = [pid for pid in processes.children(os.getpid()) if pid != hang.pid and
                  kernel.process_state(pid) != "Z" and command_line(pid) == command_line(hang.pid)]
        kill(hang.pid)
    finally:
        hang.kill()
        hang.wait()
    # What is left is judged once the guard has done all it does.
    status = guard_status(guards)
    program.wait_until(lambda: not processes.marked(mark), processes.KILL_TIMEOUT)
    return started, processes.marked(mark), status


class StoppedRunChecks:
    """The planted hang stopped each way of KILLS: a mixin for a TestCase
    of each platform's tests, whose harness the hang starts."""

    def test_a_test_killed_past_its_time_leaves_nothing_running(self):
        for how, kill in KILLS.items():
            with self.subTest(killed=how), tempfile.TemporaryDirectory() as folder:
                started, left, guard_status = stopped_run(folder, kill)
                self.assertNotEqual(started, [], "the planted hang started nothing")
                self.assertEqual(left, [])
                self.assertEqual(guard_status, 0, "the guard did not end by itself")


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read()
    except OSError:
        return None


def guard_status(guards):
    """The wait status of the one guard, once it has ended."""
    statuses = []

    def ended():
        if not statuses:
            pid, status = os.waitpid(guards[0], os.WNOHANG)
            if pid:
                statuses.append(status)
        return bool(statuses)

    if len(guards) != 1 or not program.wait_until(ended, processes.KILL_TIMEOUT):
        return None
    return statuses[0]
