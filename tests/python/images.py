"""The module's test images: complete disk A's from d88sample (made by the tests' image
builder), then one edit of their bytes at a time."""

import functools
import os
import struct
import subprocess
import tempfile
from pathlib import Path

BUILD = Path(os.environ.get("D88CUT_BUILD", Path(__file__).resolve().parents[2] / "build"))
RECORD = 16 + 256  # a record header and its sector of the sample's layout
SYSTEM_NAME = b"ZOREN       Sys "


@functools.lru_cache(maxsize=None)
def sample(disks=1):
    """d88sample's image of complete disk A's."""
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "sample.d88"
        subprocess.run([str(BUILD / "d88sample"), str(path), str(disks)], check=True, capture_output=True)
        return path.read_bytes()


def record(image, disk_offset, track, r):
    """Where the record of sector r of a track starts: the sample's tracks hold sectors 1 to 16 in order."""
    track_offset = struct.unpack_from("<I", image, disk_offset + 0x20 + 4 * track)[0]
    return disk_offset + track_offset + (r - 1) * RECORD


def lose_sector(image, disk_offset, track, r):
    """The record stays, under the ID of a sector no one asks for."""
    image[record(image, disk_offset, track, r) + 2] = 0xFF


def change_byte(image, disk_offset, track, r, at, value):
    image[record(image, disk_offset, track, r) + 16 + at] = value


def unmake_disk_a(image, disk_offset=0):
    change_byte(image, disk_offset, 0, 1, 2 + len(SYSTEM_NAME) - 1, ord("2"))


def name(image, disk_offset, label):
    image[disk_offset:disk_offset + 16] = label.ljust(16, b"\0")
