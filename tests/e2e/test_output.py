"""The built program's report and exit status: its bytes whatever its
standard streams are, and each failure stated."""

import errno
import os
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

from harness import kernel, program, runner
from harness.config import config
from harness.program import TIMEOUT


def run(census=None, **how):
    return program.run(program.command(census, *how.pop("args", ())), **how)


class ReportTests(unittest.TestCase):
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

    def test_a_reader_that_stops_early_once_the_report_is_written_changes_nothing(self):
        # As head -c 5 does: the report fits in the pipe whole.
        census = subprocess.Popen(program.command(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        self.assertEqual(census.stdout.read(5), config.report[:5])
        census.stdout.close()
        self.assertEqual(census.wait(timeout=TIMEOUT), 0)
        self.assertEqual(census.stderr.read(), b"")
        census.stderr.close()


class FailedRunTests(unittest.TestCase):
    def test_write_failures_are_stated_with_status_1(self):
        for case, error in program.WRITE_FAILURES:
            with self.subTest(stdout=case):
                done = program.run_with_failing_output(case, program.command())
                self.assertEqual((done.stderr, done.returncode), (program.failure_message("write error", error), 1))

    def test_a_file_size_limit_within_the_report_is_a_write_error(self):
        limit = len(config.report) // 2
        for name, ignored in (("SIGXFSZ at its default", False), ("SIGXFSZ ignored", True)):
            with self.subTest(name):
                def limit_file_size():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                    if ignored:
                        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

                with tempfile.TemporaryFile() as out:
                    done = subprocess.run(program.command(), stdin=subprocess.DEVNULL, stdout=out,
                                          stderr=subprocess.PIPE, preexec_fn=limit_file_size, timeout=TIMEOUT)
                    out.seek(0)
                    self.assertEqual(out.read(), config.report[:limit])
                self.assertEqual((done.stderr, done.returncode),
                                 (program.failure_message("write error", errno.EFBIG), 1))

    def test_a_write_failure_with_no_cause_given_is_stated_without_one(self):
        done = run(config.program_with_stream_error_without_cause)
        # The report stops at its first piece, which the stream took.
        self.assertEqual((done.stdout, done.stderr, done.returncode), (b"6 ", b"census: write error\n", 1))

    def test_a_reader_gone_before_the_report_ends_it_quietly_by_default(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            done = run(stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual((done.returncode, done.stderr), (-signal.SIGPIPE, b""))

    @unittest.skipUnless(sys.platform.startswith("linux"), "needs seccomp")
    def test_a_failed_close_after_the_report_is_stated_with_status_1(self):
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(program.command(), stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                                  preexec_fn=kernel.close_fails_with_eio_on_stdout(), timeout=TIMEOUT)
            out.seek(0)
            self.assertEqual(out.read(), config.report)
        self.assertEqual((done.stderr, done.returncode), (program.failure_message("write error", errno.EIO), 1))

    def test_no_storage_for_a_record_is_stated_with_status_1(self):
        done = run(config.program_without_storage)
        self.assertEqual(done.stdout, b"")
        self.assertEqual((done.stderr, done.returncode),
                         (program.failure_message("cannot store a partition", errno.ENOMEM), 1))


if __name__ == "__main__":
    runner.main()
