#!/usr/bin/env python3
"""Writes a hostile D88 image: 64 disks whose every track leads into one shared chain of
62,900 empty sector records, each claiming 65,535 records in its track, followed by the
2,560 real records of one disk A. Read naively, every sector lookup of every disk walks the
whole chain. With --wide, the chain is 64 records that each carry 65,535 bytes of data: few
enough records to pass any budget of records, yet every walk steps over 4 MB and every
digest reads them. Usage: hostile_image.py [--wide] OUTPUT"""

import struct
import sys

HEADER = 0x2B0
TRACKS = 164
CHAIN = 62900
SYSTEM_NAME = b"ZOREN       Sys "


def record(c, h, r, n, count, data):
    return struct.pack("<4BH8xH", c, h, r, n, count, len(data)) + data


def sector_data(track, r):
    data = bytearray((track * 7 + r * 13 + i) & 0xFF for i in range(256))
    data[0], data[1] = track, r
    if track == 0 and r == 1:
        data[2:18] = SYSTEM_NAME
    return bytes(data)


def sixty_four_disks(name, region, track_offset):
    """Disk 0's header and the region, then disks 1 to 63 as bare headers after it; every track
    entry of every disk (negative past disk 0) leads to track_offset(t), counted from the file's
    start."""

    def header(index, start, size):
        table = b"".join(struct.pack("<i", track_offset(t) - start) for t in range(TRACKS))
        return (name + b" %02d" % index).ljust(16, b"\0") + bytes(11) + b"\x10" + struct.pack("<i", size) + table

    first = HEADER + len(region)
    disks = [header(0, 0, first) + region]
    for index in range(1, 64):
        disks.append(header(index, first + HEADER * (index - 1), HEADER))
    return b"".join(disks)


def hostile_image():
    # The region every disk's tracks point into: one stub record a track, whose data length
    # jumps to the chain, the chain, and disk A's real tracks.
    stubs_at = HEADER
    chain_at = stubs_at + 16 * TRACKS
    stubs = b"".join(
        struct.pack("<4BH8xH", 0xFF, 0xFF, 0xFF, 0xFF, 0xFFFF, chain_at - (stubs_at + 16 * t + 16))
        for t in range(TRACKS))
    chain = record(0xFE, 0xFE, 0xFE, 0xFE, 0xFFFF, b"") * CHAIN
    real = b"".join(record(t >> 1, t & 1, r, 1, 16, sector_data(t, r)) for t in range(160) for r in range(1, 17))
    return sixty_four_disks(b"HOSTILE", stubs + chain + real, lambda t: stubs_at + 16 * t)


def wide_image():
    # The chain every track of every disk points at.
    chain = b"".join(record(0xFE, 0xFE, 0xFE, 0xFE, 0xFFFF, bytes([i]) * 0xFFFF) for i in range(64))
    return sixty_four_disks(b"WIDE", chain, lambda t: HEADER)


if __name__ == "__main__":
    wide = sys.argv[1] == "--wide"
    with open(sys.argv[-1], "wb") as out:
        out.write(wide_image() if wide else hostile_image())
