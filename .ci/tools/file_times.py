#!/usr/bin/env python3
"""Fails unless every file in the tar.gz or Debian package given has the
time given, in seconds since 1970."""

import io
import subprocess
import sys
import tarfile


def main():
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} PACKAGE TIME")
    path, time = sys.argv[1], int(sys.argv[2])
    if path.endswith(".deb"):
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True).stdout
        archive = tarfile.open(fileobj=io.BytesIO(data))
    else:
        archive = tarfile.open(path)
    other = [member.name for member in archive if member.mtime != time]
    if other:
        sys.exit(f"{path}: files not of the time {time}: {other}")


if __name__ == "__main__":
    main()
