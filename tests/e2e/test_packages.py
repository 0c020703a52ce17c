"""Makes the packages of a Linux build with cpack, once for each class, and
checks what they hold: the tar.gz one folder of its own name, the Debian
package the install paths and its fields; in both the program stripped and
every file of the sources' time."""

import glob
import io
import os
import shutil
import struct
import subprocess
import tarfile
import tempfile
import unittest

from harness import runner
from harness.config import config

TIMEOUT = 60.0


def source_time():
    """The time the packages give their files, where the sources say it: a
    SOURCE_DATE_EPOCH of the user's, the time a source tarball recorded, or
    the last commit's in a git checkout; None where they do not."""
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    recorded = os.path.join(config.source_dir, ".source-date-epoch")
    if os.path.exists(recorded):
        with open(recorded, encoding="ascii") as file:
            return int(file.read())
    try:
        top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=config.source_dir,
                             capture_output=True, text=True, check=True).stdout.strip()
        if os.path.realpath(top) != os.path.realpath(config.source_dir):
            return None
        return int(subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=config.source_dir,
                                  capture_output=True, text=True, check=True).stdout)
    except (OSError, subprocess.CalledProcessError):
        return None


def elf_section_names(image):
    """The names of the sections of the ELF program image, of either word
    size and byte order."""
    wide = image[4] == 2
    order = "<" if image[5] == 1 else ">"
    if wide:
        (table,) = struct.unpack_from(order + "Q", image, 0x28)
        size, count, names_index = struct.unpack_from(order + "HHH", image, 0x3A)
        header = order + "IIQQQ"
    else:
        (table,) = struct.unpack_from(order + "I", image, 0x20)
        size, count, names_index = struct.unpack_from(order + "HHH", image, 0x2E)
        header = order + "IIIII"
    # Each header: the name's offset among the names, ..., the section's offset.
    sections = [struct.unpack_from(header, image, table + index * size) for index in range(count)]
    names = sections[names_index][4]
    return [image[names + name:image.index(b"\0", names + name)].decode() for name, *_ in sections]


def deb_members(path):
    """The members of the Debian package at path, an ar archive, by name."""
    with open(path, "rb") as file:
        data = file.read()
    if not data.startswith(b"!<arch>\n"):
        raise AssertionError(f"{path} is not an ar archive")
    members, at = {}, 8
    while at < len(data):
        name, size = data[at:at + 16].decode().strip().rstrip("/"), int(data[at + 48:at + 58])
        members[name] = data[at + 60:at + 60 + size]
        at += 60 + size + size % 2
    return members


def tar_of(members, stem):
    name = next(name for name in members if name.startswith(stem + ".tar"))
    return tarfile.open(fileobj=io.BytesIO(members[name]))


class Packages(unittest.TestCase):
    """The packages of the generators given, made into a folder of the
    class's own."""

    generators = None
    folder = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        command = [config.cpack, "-C", config.build_config, "--config",
                   os.path.join(config.build_dir, "CPackConfig.cmake"), "-B", cls.folder]
        if cls.generators:
            command[1:1] = ["-G", cls.generators]
        made = subprocess.run(command, cwd=cls.folder, capture_output=True, timeout=TIMEOUT)
        if made.returncode != 0:
            raise AssertionError(f"cpack failed: {made.stdout.decode()}{made.stderr.decode()}")

    def package(self, pattern):
        found = glob.glob(os.path.join(self.folder, pattern))
        self.assertEqual(len(found), 1, f"not one package {pattern}: {found}")
        return found[0]

    def assert_of_the_sources_time(self, times, what):
        self.assertEqual(len(set(times)), 1, f"the files of {what} have different times")
        expected = source_time()
        if expected is not None:
            self.assertEqual(times[0], expected, f"the files of {what} are not of the sources' time")


class LinuxPackagesTests(Packages):
    def test_tar_gz_holds_one_folder_of_its_name_with_the_installed_files(self):
        path = self.package("census-*.tar.gz")
        stem = os.path.basename(path)[:-len(".tar.gz")]
        with tarfile.open(path) as archive:
            members = archive.getmembers()
            outside = [member.name for member in members if not member.name.startswith(stem + "/")]
            self.assertEqual(outside, [], f"files outside {stem}/")
            files = {member.name.split("/", 1)[1] for member in members if member.isfile()}
            for wanted in ("bin/census", "share/doc/census/README.md", "share/doc/census/copyright"):
                self.assertIn(wanted, files)
            self.assertTrue({"share/man/man1/census.1.gz", "share/man/man1/census.1"} & files,
                            "no manual page")
            program = archive.extractfile(f"{stem}/bin/census").read()
            self.assertNotIn(".symtab", elf_section_names(program), "the program is not stripped")
            self.assert_of_the_sources_time([member.mtime for member in members], path)

    def test_debian_package_holds_the_program_and_debians_documents(self):
        path = self.package("census_*.deb")
        members = deb_members(path)
        with tar_of(members, "control") as control_files:
            control = control_files.extractfile("./control").read().decode()
        fields = dict(line.split(": ", 1) for line in control.splitlines() if ": " in line)
        for field in ("Package", "Version", "Architecture", "Maintainer", "Section", "Depends",
                      "Description"):
            self.assertTrue(fields.get(field, "").strip(), f"no {field} field")
        with tar_of(members, "data") as data:
            entries = data.getmembers()
            files = {entry.name for entry in entries if entry.isfile()}
            for wanted in ("./usr/bin/census", "./usr/share/doc/census/copyright",
                           "./usr/share/doc/census/changelog.gz"):
                self.assertIn(wanted, files)
            program = data.extractfile("./usr/bin/census").read()
            self.assertNotIn(".symtab", elf_section_names(program), "the program is not stripped")
            self.assert_of_the_sources_time([entry.mtime for entry in entries], path)


if __name__ == "__main__":
    runner.main()
