"""Installs the build into a temporary prefix and checks what was installed:
the program, its manual page and the README."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

CMAKE = None
BUILD_DIR = None
REPORT = None
VERSION = None
TIMEOUT = 30.0


class Installed(unittest.TestCase):
    """The build installed into a temporary prefix, once for the class."""

    prefix = None

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp()
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=TIMEOUT)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def installed(self, *path):
        return os.path.join(self.prefix, *path)

    def manual_page(self):
        compressed = self.installed("share", "man", "man1", "census.1.gz")
        if os.path.exists(compressed):
            with gzip.open(compressed) as page:
                return page.read()
        with open(self.installed("share", "man", "man1", "census.1"), "rb") as page:
            return page.read()


class InstallTests(Installed):
    def test_installed_program_writes_the_report(self):
        done = harness.run([self.installed("bin", "census")], timeout=TIMEOUT)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (REPORT, b"", 0))

    def test_readme_is_installed_with_the_documentation(self):
        self.assertTrue(os.path.isfile(self.installed("share", "doc", "census", "README.md")))


class ManualPageTests(Installed):
    def test_manual_page_renders_cleanly_and_says_what_it_must(self):
        groff = shutil.which("groff")
        if groff is None:
            self.skipTest("groff is not installed")
        source = self.manual_page()
        checked = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z"], input=source,
                                 capture_output=True, timeout=TIMEOUT)
        self.assertEqual((checked.returncode, checked.stderr.decode()), (0, ""))
        shown = subprocess.run([groff, "-man", "-Tascii", "-P-cbou", "-rLL=80n"], input=source,
                               capture_output=True, check=True, timeout=TIMEOUT).stdout.decode()
        lines = [line.strip() for line in shown.splitlines()]
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "KEY WAIT", "EXIT STATUS"):
            self.assertIn(heading, lines)
        self.assertIn("census - count the partitions of 6 over all words of six symbols", lines)
        self.assertTrue(any("Number of partitions = 11" in line for line in lines),
                        "the closing line is broken or hyphenated")
        self.assertIn("milliseconds", shown)
        self.assertRegex(lines[-1], rf"^census {re.escape(VERSION)} +\d{{4}}-\d\d-\d\d +CENSUS\(1\)$")


def configure(options):
    global CMAKE, BUILD_DIR, REPORT, VERSION
    CMAKE = options.cmake
    VERSION = options.version
    BUILD_DIR = options.build_dir
    REPORT = harness.read_bytes(options.report)


if __name__ == "__main__":
    harness.main(configure, "--cmake", "--build-dir", "--report", "--version")
