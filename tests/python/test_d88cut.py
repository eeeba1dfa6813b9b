"""The Python module against the programs: the same facts, files, puts and refusals."""

import json
import os
import subprocess
import threading
from pathlib import Path

import pytest

import d88cut
import images

BUILD = images.BUILD


def run(program, *args, cwd=None):
    result = subprocess.run([str(BUILD / program), *map(str, args)], cwd=cwd, capture_output=True)
    return result.returncode, result.stdout.decode("utf-8", "surrogateescape"), result.stderr.decode(
        "utf-8", "surrogateescape")


def refusal(stderr, program):
    """The program's one-line refusal, as d88cut.Error words it."""
    lines = [line for line in stderr.splitlines() if ": warning: " not in line]
    assert lines, stderr
    prefix = program + ": "
    assert lines[0].startswith(prefix), stderr
    return "\n".join([lines[0][len(prefix):]] + lines[1:])


DISK = len(images.sample())


def truncated():
    return images.sample()[:100000]


def several_disk_a():
    """Disk A, not disk A, disk A again, and disk A with another MAIN."""
    image = bytearray(images.sample() * 4)
    images.unmake_disk_a(image, DISK)
    images.change_byte(image, 3 * DISK, 24, 2, 9, 0xEE)
    return bytes(image)


def damaged():
    """MAIN cut short and SUB missing; then a write-protected disk with a Shift_JIS name."""
    image = bytearray(images.sample() * 2)
    images.lose_sector(image, 0, 24, 5)
    images.lose_sector(image, 0, 59, 1)
    images.name(image, DISK, b"\x83\x5a\x81\x5b\x83\x75")
    image[DISK + 0x1A] = 0x10
    return bytes(image)


def more_than_64():
    return images.sample(64) + images.sample()


def not_disk_a():
    image = bytearray(images.sample())
    images.unmake_disk_a(image)
    image[0x1B] = 0x77  # a media byte without a name
    return bytes(image)


IMAGES = {
    "whole": images.sample,
    "truncated": truncated,
    "several_disk_a": several_disk_a,
    "damaged": damaged,
    "more_than_64": more_than_64,
    "not_disk_a": not_disk_a,
    "empty": lambda: b"",
    "png": lambda: b"\x89PNG\r\n\x1a\n" + bytes(2000),
}


@pytest.fixture(scope="module")
def image_paths(tmp_path_factory):
    folder = tmp_path_factory.mktemp("images")
    paths = {}
    for name, build in IMAGES.items():
        paths[name] = folder / (name + ".d88")
        paths[name].write_bytes(build())
    return paths


def facts_as_json(image):
    """The image's facts in the shape of d88info --json --map."""
    facts = {"fileSize": image.file_size, "moreDisks": image.more_disks, "disks": []}
    if image.not_d88 is not None:
        facts["notD88"] = image.not_d88
    for disk in image.disks:
        entry = {"index": disk.index, "offset": disk.offset, "size": disk.size, "media": disk.media,
                 "mediaName": disk.media_name, "labelBytes": disk.label.hex(),
                 "writeProtected": disk.write_protected, "readableTracks": disk.readable_tracks,
                 "truncated": disk.truncated, "diskA": disk.is_disk_a, "contentSha1": disk.content_sha1,
                 "map": disk.sector_map()}
        if disk.is_disk_a:
            entry["files"] = [{"name": f.name, "state": f.state, "bytes": f.bytes_read, "crc32": f.crc32,
                               "sha1": f.sha1} for f in disk.files.values()]
        else:
            entry["whyNotDiskA"] = disk.why_not_disk_a
        facts["disks"].append(entry)
    return facts


@pytest.mark.parametrize("name", IMAGES)
def test_facts_equal_d88info_json(image_paths, name):
    code, out, err = run("d88info", "--json", "--map", image_paths[name])
    assert code == 0, err
    expected = json.loads(out)["images"][0]
    expected.pop("path")
    for disk in expected["disks"]:
        disk.pop("label")
        disk.pop("mapFiles", None)  # the page's help in naming damaged sectors
    assert facts_as_json(d88cut.Image(image_paths[name])) == expected
    # The same facts from the image's bytes, and from a path given as bytes or os.PathLike.
    from_bytes = facts_as_json(d88cut.Image.from_bytes(image_paths[name].read_bytes()))
    assert from_bytes == expected
    assert len(d88cut.Image(os.fsencode(image_paths[name]))) == len(expected["disks"])


@pytest.mark.parametrize("name", IMAGES)
def test_cut_equals_d88cut(image_paths, name, tmp_path):
    image = d88cut.Image(image_paths[name])
    for disk in image.disks:
        folder = tmp_path / f"disk{disk.index}"
        folder.mkdir()
        code, _, err = run("d88cut", "-d", disk.index, "-C", folder, image_paths[name])
        if not disk.is_disk_a:
            assert code == 1
            with pytest.raises(d88cut.Error) as refused:
                disk.cut()
            assert str(refused.value) == refusal(err, "d88cut")
            continue
        assert code == 0, err
        native = {p.name: p.read_bytes() for p in folder.iterdir()}
        assert disk.cut() == native
        mine = tmp_path / f"mine{disk.index}"
        mine.mkdir()
        assert disk.cut_to(mine) == [n for n in ("OP", "MAIN", "SUB", "ED") if n in native]
        assert {p.name: p.read_bytes() for p in mine.iterdir()} == native


def test_cut_to_keeps_edits_with_no_clobber(tmp_path):
    (tmp_path / "d.d88").write_bytes(images.sample())
    disk = d88cut.Image(tmp_path / "d.d88").disks[0]
    out = tmp_path / "out"
    out.mkdir()
    disk.cut_to(str(out))
    (out / "MAIN").write_bytes(b"edit" * 512)
    (out / "ED").unlink()
    kept = disk.cut_to(out, no_clobber=True)
    assert kept == ["ED"]
    # What became of every file, named as d88cut --json names it.
    assert kept.outcomes == {"OP": "unchanged", "MAIN": "kept", "SUB": "unchanged", "ED": "written"}
    assert (out / "MAIN").read_bytes() == b"edit" * 512
    assert disk.cut_to(out) == ["OP", "MAIN", "SUB", "ED"]
    assert (out / "MAIN").read_bytes() == disk.cut()["MAIN"]


def patched(data, at, value):
    edited = bytearray(data)
    edited[at] ^= value
    return bytes(edited)


# (name, image, files as {NAME: (source disk, byte to change or None)}, disk)
PUTS = [
    ("one_file_into_every_agreeing_disk", "several_disk_a", {"SUB": (0, 7)}, None),
    ("differing_disks_refused", "several_disk_a", {"MAIN": (0, 1)}, None),
    ("all_disks_even_when_they_differ", "several_disk_a", {"MAIN": (0, 1), "ED": (3, 100)}, "all"),
    ("one_chosen_disk", "several_disk_a", {"OP": (2, 300)}, 3),
    ("unchanged_files", "several_disk_a", {"OP": (0, None), "ED": (3, None)}, 3),
    ("not_disk_a_refused", "several_disk_a", {"OP": (0, 5)}, 1),
    ("no_such_disk_refused", "several_disk_a", {"OP": (0, 5)}, 9),
    ("far_past_the_catalogue_refused", "several_disk_a", {"OP": (0, 5)}, 100000),
    ("missing_sector_refused", "damaged", {"MAIN": (1, 0)}, 0),
    ("write_protected_disk", "damaged", {"ED": (1, 3)}, 1),
    ("more_than_64_disks", "more_than_64", {"ED": (0, 3)}, None),
    ("no_disk_a_refused", "not_disk_a", {"OP": (None, None)}, None),
]


@pytest.mark.parametrize("case,name,files,disk", PUTS, ids=[p[0] for p in PUTS])
def test_put_equals_d88put(image_paths, tmp_path, case, name, files, disk):
    image = d88cut.Image(image_paths[name])
    given = {}
    for file, (source, at) in files.items():
        size = {"OP": 0x8800, "MAIN": 0x800, "SUB": 0x1500, "ED": 0x3F00}[file]
        data = image.disks[source].cut()[file] if source is not None else bytes(size)
        given[file] = patched(data, at, 0x5A) if at is not None else data
        (tmp_path / f"{file}.bin").write_bytes(given[file])
    args = [] if disk is None else ["-d", disk]
    names = [f"{file}={tmp_path / (file + '.bin')}" for file in files]
    code, out, err = run("d88put", "-o", tmp_path / "native.d88", *args, image_paths[name], *names)
    kwargs = {} if disk is None else {"disk": disk}
    if code != 0:
        with pytest.raises(d88cut.Error) as refused:
            image.put(given, output=tmp_path / "mine.d88", **kwargs)
        # The same words, but for how a script chooses a disk.
        words = refusal(err, "d88put").replace("-d N", "disk=N").replace("-d all", 'disk="all"')
        assert str(refused.value) == words
        assert not (tmp_path / "mine.d88").exists()
        # The same kind and fields as d88put's JSON.
        _, out, _ = run("d88put", "--json", "-o", tmp_path / "native.d88", *args, image_paths[name], *names)
        error = json.loads(out)["error"]
        assert refused.value.kind == error["kind"]
        for field in ("disk", "file", "track", "sector"):
            assert getattr(refused.value, field) == error.get(field), field
        return
    report = image.put(given, output=tmp_path / "mine.d88", **kwargs)
    assert report.text == out.replace(str(tmp_path / "native.d88"), str(tmp_path / "mine.d88"))
    assert (tmp_path / "mine.d88").read_bytes() == (tmp_path / "native.d88").read_bytes()
    assert report.warnings == [line[len("d88put: "):] for line in err.splitlines()]
    for file, put in report.files.items():
        for index in put.disks:
            assert f"disk {index}: {file} into track" in out
        for index in put.unchanged:
            assert f"{file} unchanged in disk {index}" in out
    # Bytes for the image and paths for the files give the same image.
    from_bytes = d88cut.Image.from_bytes(image_paths[name].read_bytes(), name=str(image_paths[name]))
    paths = {file: tmp_path / f"{file}.bin" for file in files}
    from_bytes.put(paths, output=str(tmp_path / "bytes.d88"), **kwargs)
    assert (tmp_path / "bytes.d88").read_bytes() == (tmp_path / "native.d88").read_bytes()


def test_put_replaces_the_image_or_leaves_it_alone(tmp_path):
    path = tmp_path / "image.d88"
    native = tmp_path / "native.d88"
    path.write_bytes(images.sample())
    native.write_bytes(path.read_bytes())
    image = d88cut.Image(path)
    main = patched(image.disks[0].cut()["MAIN"], 10, 1)
    (tmp_path / "MAIN").write_bytes(main)

    # The same file again: nothing to write, the image keeps its very bytes and times.
    before = path.stat()
    report = image.put({"MAIN": image.disks[0].cut()["MAIN"]})
    assert not report.written and report.files["MAIN"].unchanged == [0]
    assert path.stat().st_mtime_ns == before.st_mtime_ns

    dry = image.put({"MAIN": main}, dry_run=True)
    assert dry.dry_run and not dry.written and dry.text.endswith("(dry run: nothing written)\n")
    assert path.read_bytes() == native.read_bytes()

    report = image.put({"MAIN": main})
    code, out, err = run("d88put", native, tmp_path / "MAIN")
    assert code == 0, err
    assert report.text == out.replace(str(native), str(path))
    assert path.read_bytes() == native.read_bytes()
    # The image object reads what the file now holds.
    assert image.disks[0].cut()["MAIN"] == main

    # Bytes have no file to replace.
    with pytest.raises(d88cut.Error, match="has no file to replace"):
        d88cut.Image.from_bytes(path.read_bytes()).put({"MAIN": main})


def test_failures_of_the_system_raise_oserror(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        d88cut.Image(tmp_path / "absent.d88")
    assert missing.value.filename == str(tmp_path / "absent.d88")
    with pytest.raises(IsADirectoryError):
        d88cut.Image(tmp_path)

    (tmp_path / "d.d88").write_bytes(images.sample())
    image = d88cut.Image(tmp_path / "d.d88")
    with pytest.raises(FileNotFoundError) as no_folder:
        image.disks[0].cut_to(tmp_path / "nowhere")
    assert no_folder.value.filename == str(tmp_path / "nowhere")
    with pytest.raises(FileNotFoundError) as no_file:
        image.put({"MAIN": tmp_path / "MAIN"}, output=tmp_path / "o.d88")
    assert no_file.value.filename == str(tmp_path / "MAIN")
    with pytest.raises(FileNotFoundError):
        image.put({"MAIN": bytes(0x800)}, output=tmp_path / "no" / "o.d88")

    with pytest.raises(d88cut.Error, match=r"^unknown file README: it must be OP, MAIN, SUB or ED$"):
        image.put({"README": b""}, output=tmp_path / "o.d88")
    with pytest.raises(d88cut.Error, match=r"^no files to put: name OP, MAIN, SUB or ED$"):
        image.put({}, output=tmp_path / "o.d88")
    with pytest.raises(d88cut.Error, match=r"^MAIN is 3 bytes; it must be 2048$"):
        image.put({"MAIN": bytearray(3)}, output=tmp_path / "o.d88")
    image.close()
    with pytest.raises(d88cut.Error, match="closed"):
        image.disks


def test_the_gil_is_released_while_the_library_works(tmp_path):
    # One put into 64 disks is one long call: this thread keeps running Python all the while.
    data = images.sample(64)
    image = d88cut.Image.from_bytes(data)
    main = patched(image.disks[0].cut()["MAIN"], 0, 1)
    inside = threading.Event()
    result = {}

    def put():
        inside.set()
        result["report"] = image.put({"MAIN": main}, output=tmp_path / "out.d88")

    worker = threading.Thread(target=put)
    worker.start()
    inside.wait()
    turns = 0
    while worker.is_alive():
        turns += 1
    worker.join()
    assert result["report"].files["MAIN"].disks == list(range(64))
    assert turns > 10000, turns


def test_threads_cut_their_own_images_alike(tmp_path):
    paths = []
    for seed in range(2):
        paths.append(tmp_path / f"{seed}.d88")
        image = bytearray(images.sample(64))
        images.change_byte(image, 0, 24, 2, 0, seed)  # two images, two MAINs
        paths[-1].write_bytes(bytes(image))
    alone = [[disk.cut() for disk in d88cut.Image(p).disks] for p in paths]
    together = [None, None]

    def cut(at):
        together[at] = [disk.cut() for disk in d88cut.Image(paths[at]).disks]

    threads = [threading.Thread(target=cut, args=(at,)) for at in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together == alone


def test_help_shows_typed_signatures_and_reports_read_in_one_line(image_paths, tmp_path):
    assert d88cut.Image.put.__doc__.startswith("put(self, files: Mapping[str, ")
    assert d88cut.Image.__init__.__doc__.startswith("__init__(self, path: str | bytes | os.PathLike)")
    assert d88cut.Disk.cut_to.__doc__.startswith("cut_to(self, directory: ")
    image = d88cut.Image(image_paths["whole"])
    report = image.put({"MAIN": image.disks[0].cut()["MAIN"]}, output=tmp_path / "o.d88", dry_run=True)
    assert "\n" not in repr(report) and repr(report).startswith("<PutReport MAIN into ")
    # Built by an interpreter without pybind11, the package says what to install.
    setup = Path(__file__).resolve().parents[2] / "setup.py"
    built = subprocess.run(["/usr/bin/python3", "-S", str(setup), "--version"], capture_output=True, text=True)
    assert built.returncode != 0 and "apt-get install python3-pybind11" in built.stderr


def test_help_reads_well():
    assert "from_bytes" in d88cut.Image.__doc__ or "from_bytes" in d88cut.Image.from_bytes.__doc__
    for item in (d88cut.Image.put, d88cut.Disk.cut, d88cut.Disk.cut_to, d88cut.Disk.sector_map):
        assert item.__doc__ and len(item.__doc__) > 40, item
    assert issubclass(d88cut.Error, ValueError)
    package = Path(d88cut.__file__).parent
    assert (package / "py.typed").exists() and (package / "__init__.pyi").exists()


def test_the_file_table_is_the_programs(image_paths, tmp_path):
    code, out, _ = run("d88info", "--json", image_paths["whole"])
    assert code == 0
    listed = json.loads(out)["images"][0]["disks"][0]["files"]
    assert [f.name for f in d88cut.FILES] == [f["name"] for f in listed]
    code, out, _ = run("d88cut", "--json", image_paths["whole"], cwd=tmp_path)
    cut = json.loads(out)["disks"][0]["files"]
    assert [(f.name, f.size, f.track, f.sector) for f in d88cut.FILES] == [
        (f["name"], f["size"], f["track"], f["sector"]) for f in cut]
    # A refusal of the module names its kind as the programs' JSON does.
    with pytest.raises(d88cut.Error) as refused:
        d88cut.Image(image_paths["several_disk_a"]).disks[1].cut()
    assert (refused.value.kind, refused.value.disk) == ("diskNotChosen", 1)
