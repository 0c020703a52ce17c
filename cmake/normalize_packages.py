"""Rewrites packages that CPack made so that they are the same whoever makes
them: every member owned by 0/0 (root), mode 0755 for folders and programs
and 0644 for other files whatever the maker's umask, members in the order of
their names, and a zip's times in UTC. A Debian package keeps the order of
its three members, which dpkg needs; the tarballs inside it are rewritten.
Other files are left as they are.

Usage: normalize_packages.py SOURCE_DATE_EPOCH PACKAGE...
"""

import gzip
import io
import lzma
import stat
import sys
import tarfile
import time
import zipfile


def normal_mode(mode, is_folder):
    return 0o755 if is_folder or mode & 0o111 else 0o644


def normal_tar(data):
    source = tarfile.open(fileobj=io.BytesIO(data))
    written = io.BytesIO()
    with tarfile.open(fileobj=written, mode="w", format=tarfile.PAX_FORMAT) as target:
        for member in sorted(source.getmembers(), key=lambda member: member.name):
            member.mode = normal_mode(member.mode, member.isdir())
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            target.addfile(member, source.extractfile(member) if member.isfile() else None)
    return written.getvalue()


def normal_compressed_tar(name, data):
    if name.endswith(".gz"):
        return gzip.compress(normal_tar(gzip.decompress(data)), compresslevel=9, mtime=0)
    if name.endswith(".xz"):
        return lzma.compress(normal_tar(lzma.decompress(data)))
    if name.endswith(".tar"):
        return normal_tar(data)
    sys.exit(f"{name}: a compression that cannot be rewritten")


def normal_zip(data, epoch):
    source = zipfile.ZipFile(io.BytesIO(data))
    written = io.BytesIO()
    # A zip holds times as local times without a zone: the time of
    # SOURCE_DATE_EPOCH in UTC.
    date_time = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(written, "w") as target:
        for member in sorted(source.infolist(), key=lambda member: member.filename):
            is_folder = member.is_dir()
            info = zipfile.ZipInfo(member.filename, date_time)
            info.create_system = 3
            file_type = stat.S_IFDIR if is_folder else stat.S_IFREG
            mode = normal_mode(member.external_attr >> 16, is_folder)
            info.external_attr = (file_type | mode) << 16 | (0x10 if is_folder else 0)
            info.compress_type = zipfile.ZIP_STORED if is_folder else zipfile.ZIP_DEFLATED
            target.writestr(info, source.read(member))
    return written.getvalue()


AR_MAGIC = b"!<arch>\n"


def normal_deb(data):
    if not data.startswith(AR_MAGIC):
        sys.exit("a Debian package that is no ar archive")
    written = [AR_MAGIC]
    offset = len(AR_MAGIC)
    while offset < len(data):
        header = data[offset : offset + 60]
        name = header[:16].decode("ascii").rstrip(" ").rstrip("/")
        size = int(header[48:58])
        content = data[offset + 60 : offset + 60 + size]
        offset += 60 + size + size % 2
        if name.startswith("control.tar") or name.startswith("data.tar"):
            content = normal_compressed_tar(name, content)
        # Name and time as they were; owner 0/0, mode 0644, the new size.
        size_field = str(len(content)).encode("ascii").ljust(10)
        written.append(header[:28] + b"0".ljust(6) + b"0".ljust(6) + b"100644".ljust(8) + size_field + b"`\n")
        written.append(content + b"\n" * (len(content) % 2))
    return b"".join(written)


def main():
    epoch = int(sys.argv[1])
    for path in sys.argv[2:]:
        with open(path, "rb") as package:
            data = package.read()
        if path.endswith(".deb"):
            data = normal_deb(data)
        elif path.endswith(".tar.gz") or path.endswith(".tar.xz"):
            data = normal_compressed_tar(path, data)
        elif path.endswith(".zip"):
            data = normal_zip(data, epoch)
        else:
            continue
        with open(path, "wb") as package:
            package.write(data)


main()
