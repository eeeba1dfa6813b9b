"""Read ZOREN disk images in D88 files, cut OP, MAIN, SUB and ED out of disk A, and put them back.

The same library as the programs d88info, d88cut and d88put, with the same results::

    import d88cut

    image = d88cut.Image("game.d88")
    for disk in image.disks:
        if disk.is_disk_a:
            print(disk.index, {name: f.state for name, f in disk.files.items()})
    files = image.disks[0].cut()                 # {"OP": b"...", "MAIN": b"...", ...}
    report = image.put({"MAIN": patched}, output="game-patched.d88")
    print(report.text, end="")

A refusal raises d88cut.Error (a ValueError) in the programs' words, with its kind as their
JSON names it; a disk number the image
does not hold raises d88cut.DiskIndexError, both an Error and an IndexError; a failure of the
system, a path that is no regular file among them, raises OSError with its filename. An Image
is what its file held when it was opened: once the file changes, reading facts not yet read
raises d88cut.Error. Data may be any object with the buffer protocol, taken as bytes(data).
"""

from typing import NamedTuple

from ._core import Disk, DiskIndexError, Error, FileInfo, FilePut, Image, PutReport, __version__, _table


class TableFile(NamedTuple):
    """One file of disk A: its name, its size in bytes, and the track and sector its run starts at."""

    name: str
    size: int
    track: int
    sector: int


FILES = tuple(TableFile(*row) for row in _table)
"""The files of disk A, in the order d88cut cuts them."""


class CutResult(list):
    """The names cut_to wrote, in the table's order; outcomes says what became of each file:
    "written", "unchanged" or "kept" (with no_clobber), "skipped" (its first sector is missing)."""

    def __init__(self, outcomes):
        super().__init__(name for name, outcome in outcomes if outcome == "written")
        self.outcomes = dict(outcomes)


def _cut_to(self, directory, no_clobber=False):
    """cut_to(self, directory: str | bytes | os.PathLike, no_clobber: bool = False) -> CutResult

    Writes the files into directory, each whole or not at all, as d88cut -d N -C DIR does, and
    returns the names written (a list), whose outcomes say what became of every file: with
    no_clobber, a file there that differs is "kept" and an equal one left "unchanged"."""
    return CutResult(self._cut_to(directory, no_clobber))


Disk.cut_to = _cut_to

__all__ = ["CutResult", "Disk", "DiskIndexError", "Error", "FILES", "FileInfo", "FilePut", "Image", "PutReport",
           "TableFile", "__version__"]
