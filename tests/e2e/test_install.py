"""Installs the build into a temporary prefix and runs what was installed."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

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


def main():
    global BUILD_DIR, REPORT
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--report", required=True)
    options, rest = parser.parse_known_args()
    BUILD_DIR = options.build_dir
    with open(options.report, "rb") as report:
        REPORT = report.read()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
