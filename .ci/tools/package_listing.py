#!/usr/bin/env python3
"""Prints each member of the package given (tar.gz, Debian package or zip)
with its type, mode, owner and time, one a line, and for a Debian package
those of its data too: what tells two builds of a package apart."""

import io
import subprocess
import sys
import tarfile
import zipfile


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} PACKAGE")
    path = sys.argv[1]
    if path.endswith(".zip"):
        for info in zipfile.ZipFile(path).infolist():
            print(info.filename, oct(info.external_attr >> 16), info.date_time, info.CRC)
        return
    if path.endswith(".deb"):
        print(subprocess.run(["ar", "tv", path], capture_output=True, text=True, check=True).stdout)
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True).stdout
        archive = tarfile.open(fileobj=io.BytesIO(data))
    else:
        archive = tarfile.open(path)
    for member in archive:
        print(member.name, member.type, oct(member.mode), member.uid, member.gid, member.uname,
              member.gname, member.mtime, member.size)


if __name__ == "__main__":
    main()
