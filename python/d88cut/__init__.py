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

A refusal raises d88cut.Error (a ValueError) in the programs' words; a failure of the system
raises OSError with its errno and filename.
"""

from ._core import Disk, Error, FileInfo, FilePut, Image, PutReport, __version__

__all__ = ["Disk", "Error", "FileInfo", "FilePut", "Image", "PutReport", "__version__"]
