#!/usr/bin/env python3
"""Checks the zip of a Windows build: it holds the program, README.md and
LICENSE.txt alone, the licence with CR LF line ends; the program is
stripped and has the time given (the last commit's) in its header. The
program is unpacked into the folder given."""

import struct
import subprocess
import sys
import zipfile


def main():
    if len(sys.argv) != 5:
        sys.exit(f"usage: {sys.argv[0]} ZIP FOLDER OBJDUMP TIME")
    zip_path, folder, objdump, time = sys.argv[1:]
    archive = zipfile.ZipFile(zip_path)
    names = {name.split("/", 1)[1] for name in archive.namelist() if not name.endswith("/")}
    if names != {"bin/census.exe", "README.md", "LICENSE.txt"}:
        sys.exit(f"the package holds {sorted(names)}")
    licence = next(name for name in archive.namelist() if name.endswith("/LICENSE.txt"))
    with open("LICENSE", "rb") as text:
        if archive.read(licence) != text.read().replace(b"\n", b"\r\n"):
            sys.exit("LICENSE.txt is not the licence with CR LF line ends")
    exe = next(name for name in archive.namelist() if name.endswith("bin/census.exe"))
    path = archive.extract(exe, folder)
    headers = subprocess.run([objdump, "-h", path], capture_output=True, check=True).stdout
    if b".debug_" in headers:
        sys.exit("census.exe in the package is not stripped")
    with open(path, "rb") as program:
        image = program.read()
    # The PE header's time stamp, 8 bytes past the header's start.
    if struct.unpack_from("<I", image, struct.unpack_from("<I", image, 0x3C)[0] + 8)[0] != int(time):
        sys.exit("census.exe in the package does not have the last commit's time")


if __name__ == "__main__":
    main()
