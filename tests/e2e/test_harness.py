"""What the tests start ends with them, however they end: each thing of
the harness that starts processes ends its whole tree when it closes, and
what a test that is killed had started is ended by its run's guard."""

import os
import shlex
import subprocess
import sys
import tempfile
import unittest

from harness import kernel, processes, program, runner
from harness.config import config
from harness.program import run, wait_until
from harness.terminal import Session
from harness.tmux import Shell


@unittest.skipUnless(sys.platform.startswith("linux"), "reads the processes from /proc")
class CleanupTests(unittest.TestCase):
    def setUp(self):
        self.assertEqual(processes.left_running(), [], "an earlier test left processes running")

    def test_a_run_past_its_time_ends_with_what_it_started(self):
        with self.assertRaises(subprocess.TimeoutExpired):
            run(["sh", "-c", f'{shlex.join(program.command(config.stubborn))} & exec sleep 600'], timeout=0.5)
        self.assertEqual(processes.left_running(), [])

    def test_a_closed_session_ends_its_job_and_the_shell(self):
        session = Session(census=config.stubborn, job_control=True)
        self.assertTrue(wait_until(lambda: len(processes.left_running()) == 2), processes.left_running())
        session.close()
        self.assertEqual(processes.left_running(), [])

    def test_a_closed_shell_ends_its_jobs_and_its_server(self):
        if not config.tmux:
            self.skipTest("tmux is not installed")
        with tempfile.TemporaryDirectory() as folder:
            shell = Shell(folder)
            shell.send("-l", f"{shlex.join(program.command(config.stubborn))} & \"$CENSUS\"")
            shell.send("Enter")
            self.assertTrue(shell.wait_for("Number of partitions = 11"), shell.screen())
            shell.close()
        self.assertEqual(processes.left_running(), [])


@unittest.skipUnless(sys.platform.startswith("linux"), "reads the processes from /proc")
class KernelViewTests(unittest.TestCase):
    def test_a_system_call_is_read_only_below_the_test(self):
        # As where Yama's ptrace scope is 1: the test's own parent is not
        # below it. A process that has ended is in none.
        with self.assertRaisesRegex(AssertionError, "descends from the test"):
            kernel.waiting_for_input(os.getppid())
        ended = subprocess.Popen(["true"])
        ended.wait()
        self.assertFalse(kernel.waiting_for_input(ended.pid))


@unittest.skipUnless(sys.platform.startswith("linux"), "reads the processes from /proc")
class StoppedRunTests(runner.StoppedRunChecks, unittest.TestCase):
    pass


if __name__ == "__main__":
    runner.main()
