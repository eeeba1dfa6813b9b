#!/usr/bin/env python3
"""Writes the release's archives so that the same files give the same bytes: entries sorted,
every time SOURCE_DATE_EPOCH, owner root with no names, modes 0755 or 0644, gzip without a
name or a time.

usage: archive.py tar OUTPUT.tar.gz FOLDER PREFIX   FOLDER's files under PREFIX/
       archive.py zip OUTPUT.zip FOLDER PREFIX      the same as a zip
       archive.py repack WHEEL                      a wheel made again so"""
import gzip
import io
import os
import sys
import tarfile
import time
import zipfile
from pathlib import Path, PurePosixPath


def epoch():
    if "SOURCE_DATE_EPOCH" not in os.environ:
        sys.exit("archive.py: SOURCE_DATE_EPOCH is not set")
    return int(os.environ["SOURCE_DATE_EPOCH"])


def mode_of(executable):
    return 0o755 if executable else 0o644


def with_folders(names):
    # Each file's folders as entries of their own, so that unpacking gives them fixed modes too.
    folders = {str(parent) for name in names for parent in PurePosixPath(name).parents if str(parent) != "."}
    return sorted(set(names) | {folder + "/" for folder in folders})


def write_tar(output, entries):
    """entries: (name, bytes or None for a folder, executable), written in the order given."""
    when = epoch()
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, data, executable in entries:
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime, info.uid, info.gid, info.uname, info.gname = when, 0, 0, "", ""
            if data is None:
                info.type, info.mode = tarfile.DIRTYPE, 0o755
                archive.addfile(info)
            else:
                info.size, info.mode = len(data), mode_of(executable)
                archive.addfile(info, io.BytesIO(data))
    with open(output, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as out:
        out.write(buffer.getvalue())


def write_zip(output, entries):
    # A zip's times are local times without a zone: the epoch's UTC fields, 1980 at the earliest.
    stamp = max(time.gmtime(epoch())[:6], (1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(output, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, data, executable in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = (0o100000 | mode_of(executable)) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data, compresslevel=9)


def folder_entries(folder, prefix, names):
    entries = []
    for name in with_folders(names):
        full = prefix + "/" + name
        if name.endswith("/"):
            entries.append((full, None, True))
        else:
            path = Path(folder) / name
            entries.append((full, path.read_bytes(), os.access(path, os.X_OK)))
    return entries


def files_under(folder):
    root = Path(folder)
    return [p.relative_to(root).as_posix() for p in root.rglob("*") if p.is_file() or p.is_symlink()]


def repack(path):
    # A wheel's RECORD lists its files' digests, not their times: the same members, made again.
    with zipfile.ZipFile(path) as archive:
        entries = [(i.filename, None if i.is_dir() else archive.read(i), bool((i.external_attr >> 16) & 0o111))
                   for i in archive.infolist()]
    # The wheel's own order: its metadata folder last, as installers expect.
    write_zip(path, sorted(entries, key=lambda e: (".dist-info/" in e[0], e[0])))


def main(argv):
    if len(argv) == 4 and argv[0] in ("tar", "zip"):
        kind, output, folder, prefix = argv
        entries = folder_entries(folder, prefix, files_under(folder))
        (write_tar if kind == "tar" else write_zip)(output, entries)
    elif len(argv) == 2 and argv[0] == "repack":
        repack(argv[1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
