"""D88 images built in code for the module's tests: a disk A whose every sector is patterned,
and one corruption at a time."""

import struct

HEADER = 0x2B0
SYSTEM_NAME = b"ZOREN       Sys "


RAMP = bytes(range(256)) * 2


def sector_data(seed, track, r):
    """256 bytes naming the disk, the track and the sector, so a misplaced byte shows."""
    start = (seed * 7 + track * 31 + r * 13) & 0xFF
    return bytes([seed & 0xFF, track & 0xFF, r]) + RAMP[start:start + 253]


class Disk:
    """A disk of 160 standard tracks (16 sectors of 256 bytes), disk A unless told otherwise."""

    def __init__(self, seed=0, name=b"ZOREN A", disk_a=True, media=0x10, tracks=160):
        self.name = name
        self.media = media
        self.write_protected = False
        self.size_field = None
        self.tracks = {}
        for track in range(tracks):
            self.tracks[track] = [[track >> 1, track & 1, r, 1, sector_data(seed, track, r)] for r in range(1, 17)]
        if disk_a and 0 in self.tracks:
            boot = bytearray(self.tracks[0][0][4])
            boot[2:18] = SYSTEM_NAME
            self.tracks[0][0][4] = bytes(boot)

    def drop_sector(self, track, r):
        self.tracks[track] = [s for s in self.tracks[track] if s[2] != r]
        return self

    def poke(self, track, r, offset, value):
        for s in self.tracks[track]:
            if s[2] == r:
                data = bytearray(s[4])
                data[offset] = value
                s[4] = bytes(data)
        return self

    def build(self):
        body = bytearray()
        table = [0] * 164
        for track in sorted(self.tracks):
            table[track] = HEADER + len(body)
            records = self.tracks[track]
            for c, h, r, n, data in records:
                body += struct.pack("<4BH B B B 5x H", c, h, r, n, len(records), 0, 0, 0, len(data)) + data
        header = bytearray(HEADER)
        header[0:len(self.name)] = self.name
        header[0x1A] = 0x10 if self.write_protected else 0
        header[0x1B] = self.media
        size = self.size_field if self.size_field is not None else HEADER + len(body)
        header[0x1C:0x20] = struct.pack("<I", size & 0xFFFFFFFF)
        for track, offset in enumerate(table):
            header[0x20 + 4 * track:0x24 + 4 * track] = struct.pack("<I", offset)
        return bytes(header) + bytes(body)


def image(*disks):
    return b"".join(d.build() for d in disks)


def small_disk(seed):
    """A disk that is not disk A: one track of one sector."""
    disk = Disk(seed, name=b"DATA", disk_a=False, tracks=1)
    disk.tracks[0] = disk.tracks[0][:1]
    return disk
