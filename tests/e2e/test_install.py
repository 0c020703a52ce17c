"""Installs the build into a temporary prefix and checks what was installed:
the program, its manual page, the README and the licence."""

import datetime
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from harness import program, runner
from harness.config import config

TIMEOUT = 30.0


class Installed(unittest.TestCase):
    """The build installed into a temporary prefix, once for the class."""

    prefix = None

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp()
        program.install(cls.prefix, TIMEOUT)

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


class ProgramTests(Installed):
    def test_installed_program_writes_the_report(self):
        done = program.run(program.command(self.installed("bin", "census")), timeout=TIMEOUT)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (config.report, b"", 0))

    def test_readme_is_installed_with_the_documentation(self):
        self.assertTrue(os.path.isfile(self.installed("share", "doc", "census", "README.md")))


class ManualPageTests(Installed):
    def test_manual_page_renders_cleanly_and_says_what_it_must(self):
        groff = config.groff
        if groff is None:
            self.skipTest("groff is not installed")
        source = self.manual_page()
        checked = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z"], input=source,
                                 capture_output=True, timeout=TIMEOUT)
        self.assertEqual((checked.returncode, checked.stderr.decode()), (0, ""))
        shown = subprocess.run([groff, "-man", "-Tascii", "-P-cbou", "-rLL=80n"], input=source,
                               capture_output=True, check=True, timeout=TIMEOUT).stdout.decode()
        lines = [line.strip() for line in shown.splitlines()]
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "KEY WAIT", "EXIT STATUS", "FILES", "SEE ALSO"):
            self.assertIn(heading, lines)
        # FILES names where the README is installed: the Debian package's
        # path, which the install puts under its own prefix.
        readme = lines[lines.index("FILES") + 1]
        self.assertRegex(readme, r"^/usr/share/doc/census/README\.md$")
        self.assertTrue(os.path.isfile(self.installed(*readme.split("/")[2:])), readme)
        self.assertIn("census - count the partitions of 6 over all words of six symbols", lines)
        self.assertTrue(any("Number of partitions = 11" in line for line in lines),
                        "the closing line is broken or hyphenated")
        self.assertIn("milliseconds", shown)
        self.assertRegex(lines[-1], rf"^census {re.escape(config.version)} +\d{{4}}-\d\d-\d\d +CENSUS\(1\)$")


class DocumentTests(Installed):
    def test_copyright_file_is_the_licence_in_debians_format(self):
        with open(os.path.join(config.source_dir, "LICENSE"), encoding="utf-8") as licence:
            holders_line, notice = re.search(r"^(Copyright [^\n]*)\n\n(.*)", licence.read(), re.M | re.S).groups()
        with open(self.installed("share", "doc", "census", "copyright"), encoding="utf-8") as copyright_file:
            paragraphs = copyright_file.read().split("\n\n")
        header, files = (dict(re.findall(r"^(\S+): (.*)", paragraph, re.M)) for paragraph in paragraphs)
        self.assertTrue(header["Format"].startswith("https://"), header)
        self.assertEqual(header["Upstream-Name"], "census")
        self.assertEqual(files["Files"], "*")
        self.assertEqual("Copyright (c) " + files["Copyright"], holders_line)
        self.assertEqual(files["License"], "Expat")
        text = paragraphs[1].split("License: Expat\n", 1)[1]
        # Each line one space in, an empty one written as " .".
        self.assertTrue(all(re.fullmatch(r" (\.|\S.*)", line) for line in text.splitlines()), text)
        unfolded = "\n".join("" if line == " ." else line[1:] for line in text.splitlines()) + "\n"
        self.assertEqual(unfolded, notice)

    def test_changelog_is_debians_entry_for_this_version_and_release_date(self):
        compressed = self.installed("share", "doc", "census", "changelog.gz")
        with open(compressed, "rb") as changelog:
            # gzip -n: no name and no time that would differ from one build to the next.
            flags, mtime = struct.unpack_from("<BI", changelog.read(8), 3)
        self.assertEqual((flags & 0x08, mtime), (0, 0))
        with gzip.open(compressed, "rt", encoding="utf-8") as changelog:
            header, blank, *body, trailer = changelog.read().rstrip("\n").split("\n")
        self.assertEqual(header, f"census ({config.version}) unstable; urgency=medium")
        self.assertEqual((blank, body[-1]), ("", ""))
        self.assertTrue(body[0].startswith("  * "), body)
        self.assertTrue(all(re.fullmatch(r"  (\* |  )\S.{0,74}", line) for line in body[:-1]), body)
        release_date = re.match(rb'\.TH CENSUS 1 (\S+)', self.manual_page()).group(1).decode()
        day = datetime.date.fromisoformat(release_date)
        self.assertRegex(trailer, r"^ -- \S.* <[^ >]+@[^ >]+>  ")
        self.assertEqual(trailer.split(">  ", 1)[1], day.strftime("%a, %d %b %Y 00:00:00 +0000"))


class ReadmeTests(Installed):
    def test_readme_shows_the_report_the_program_writes(self):
        with open(self.installed("share", "doc", "census", "README.md"), "rb") as readme:
            text = readme.read()
        # The first block of the README that is not one of shell commands.
        blocks = re.finditer(rb"^```(\w*)\n(.*?)^```$", text, re.DOTALL | re.MULTILINE)
        example = next((block.group(2) for block in blocks if not block.group(1)), None)
        self.assertIsNotNone(example, "the README shows no report")
        done = program.run(program.command(self.installed("bin", "census")), timeout=TIMEOUT)
        self.assertEqual(example, done.stdout + b"\n")


if __name__ == "__main__":
    runner.main()
