"""Installs the build into a temporary prefix and runs what was installed."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness

BUILD_DIR = None
REPORT = None


class InstallTests(unittest.TestCase):
    def test_installed_program_and_manual_page(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            program = os.path.join(prefix, "bin", "census")
            done = subprocess.run([program], stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
            self.assertEqual((done.stdout, done.stderr, done.returncode), (REPORT, b"", 0))

            manual = os.path.join(prefix, "share", "man", "man1", "census.1")
            with open(manual, encoding="utf-8") as page:
                self.assertTrue(page.read().startswith(".TH CENSUS 1 "))
            if shutil.which("groff"):
                checked = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", manual],
                                         capture_output=True, timeout=10)
                self.assertEqual((checked.returncode, checked.stderr), (0, b""))


def configure(options):
    global BUILD_DIR, REPORT
    BUILD_DIR = options.build_dir
    REPORT = harness.read_bytes(options.report)


if __name__ == "__main__":
    harness.main(configure, "--build-dir", "--report")
