import array
import os
from typing import Literal, Mapping, NamedTuple, Optional, Union

__version__: str

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# Anything with the buffer protocol, read as bytes(data) reads it.
_Bytes = Union[bytes, bytearray, memoryview, "array.array[int]"]

class Error(ValueError):
    kind: str
    disk: Optional[int]
    file: Optional[str]
    track: Optional[int]
    sector: Optional[int]
    path: Optional[str]

class DiskIndexError(Error, IndexError): ...

class TableFile(NamedTuple):
    name: str
    size: int
    track: int
    sector: int

FILES: tuple[TableFile, ...]

class CutResult(list[str]):
    outcomes: dict[str, Literal["written", "unchanged", "kept", "failed", "skipped"]]

class FileInfo:
    name: str
    size: int
    state: Literal["whole", "incomplete", "missing"]
    bytes_read: int
    crc32: Optional[str]
    sha1: Optional[str]

class Disk:
    index: int
    offset: int
    size: int
    media: int
    media_name: Optional[str]
    label: bytes
    write_protected: bool
    readable_tracks: int
    truncated: bool
    is_disk_a: bool
    why_not_disk_a: Optional[str]
    record_budget_spent: bool
    content_sha1: str
    files: dict[str, FileInfo]
    def sector_map(self) -> list[str]: ...
    def cut(self) -> dict[str, bytes]: ...
    def cut_to(self, directory: _Path, no_clobber: bool = False) -> CutResult: ...

class FilePut:
    disks: list[int]
    unchanged: list[int]

class PutReport:
    text: str
    output: Optional[str]
    written: bool
    dry_run: bool
    warnings: list[str]
    files: dict[str, FilePut]

class Image:
    def __init__(self, path: _Path) -> None: ...
    @staticmethod
    def from_bytes(data: _Bytes, name: _Path = "<bytes>") -> Image: ...
    disks: list[Disk]
    more_disks: bool
    file_size: int
    not_d88: Optional[str]
    path: str
    def __len__(self) -> int: ...
    def put(
        self,
        files: Mapping[str, Union[_Bytes, str, "os.PathLike[str]", "os.PathLike[bytes]"]],
        disk: Union[int, Literal["all"], None] = None,
        output: Optional[_Path] = None,
        dry_run: bool = False,
        timeout: Optional[float] = None,
    ) -> PutReport: ...
    def close(self) -> None: ...
    def __enter__(self) -> Image: ...
    def __exit__(self, *args: object) -> None: ...
