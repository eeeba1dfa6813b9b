"""The module under input a careless or hostile script may hand it: buffers of every shape,
paths with NUL bytes, numbers past any disk, files that change under an open image."""

import array
import os
import struct

import pytest

import d88cut
import images

MAIN_SIZE = 0x800


def main_of(data):
    return d88cut.Image.from_bytes(data).disks[0].cut()["MAIN"]


def shapes(data):
    """Objects with the buffer protocol whose bytes(obj) is data, each laid out otherwise."""
    reversed_view = memoryview(bytearray(data[::-1]))[::-1]
    strided = memoryview(bytearray(b"".join(bytes([b, 0xEE]) for b in data)))[::2]
    grid = memoryview(bytearray(data)).cast("B", [len(data) // 16, 16])
    words = array.array("H")
    words.frombytes(data)
    return {
        "reversed": reversed_view,
        "strided": strided,
        "two_dimensional": grid,
        "array_of_words": words,
        "bytearray": bytearray(data),
    }


@pytest.mark.parametrize("shape", list(shapes(b"\0" * 32)))
def test_a_buffer_gives_exactly_what_bytes_gives(tmp_path, shape):
    sample = images.sample()
    image = bytearray(sample)
    images.change_byte(image, 0, 24, 2, 5, 0x42)
    data = shapes(bytes(image))[shape]
    assert bytes(data) == bytes(image)
    assert main_of(data) == main_of(bytes(image))

    main = bytearray(main_of(sample))
    main[7] ^= 0x5A
    main_shaped = shapes(bytes(main))[shape]
    assert bytes(main_shaped) == bytes(main)
    d88cut.Image.from_bytes(sample).put({"MAIN": main_shaped}, output=tmp_path / "shaped.d88")
    d88cut.Image.from_bytes(sample).put({"MAIN": bytes(main)}, output=tmp_path / "plain.d88")
    assert (tmp_path / "shaped.d88").read_bytes() == (tmp_path / "plain.d88").read_bytes()
    assert main_of((tmp_path / "shaped.d88").read_bytes()) == bytes(main)


def test_objects_without_bytes_are_refused_as_python_refuses_them(tmp_path):
    with pytest.raises(TypeError):
        d88cut.Image.from_bytes("not bytes")
    with pytest.raises(TypeError):
        d88cut.Image.from_bytes(12)
    # A view whose bytes would be wrong is refused by its exporter, never read past its end.
    half = memoryview(bytearray(images.sample()))[: MAIN_SIZE // 2]
    with pytest.raises(d88cut.Error, match="MAIN is 1024 bytes; it must be 2048"):
        d88cut.Image.from_bytes(images.sample()).put({"MAIN": half}, output=tmp_path / "o.d88")
    assert not (tmp_path / "o.d88").exists()


def test_a_path_with_a_nul_is_refused_everywhere(tmp_path):
    path = tmp_path / "a.d88"
    path.write_bytes(images.sample())
    image = d88cut.Image(path)
    disk = image.disks[0]
    main = disk.cut()["MAIN"]
    attempts = {
        "image": lambda: d88cut.Image(str(path) + "\0junk"),
        "image_as_bytes": lambda: d88cut.Image(os.fsencode(path) + b"\0junk"),
        "output": lambda: image.put({"MAIN": main}, output=str(tmp_path / "o.d88") + "\0junk"),
        "file_to_put": lambda: image.put({"MAIN": str(tmp_path / "MAIN") + "\0junk"}, output=tmp_path / "o.d88"),
        "cut_to_folder": lambda: disk.cut_to(str(tmp_path) + "\0junk"),
        "name_of_bytes": lambda: d88cut.Image.from_bytes(images.sample(), name="x\0y"),
    }
    for where, attempt in attempts.items():
        with pytest.raises(ValueError, match="embedded null byte") as refused:
            attempt()
        assert not isinstance(refused.value, d88cut.Error), where
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.d88"]


def test_a_path_that_is_no_regular_file_is_an_oserror_wherever_it_is_given(tmp_path):
    image_path = tmp_path / "a.d88"
    image_path.write_bytes(images.sample())
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    image = d88cut.Image(image_path)
    main = image.disks[0].cut()["MAIN"]
    # A FIFO, a device and a directory: Image() refuses each as output= does, before any read.
    for path in (fifo, "/dev/null", tmp_path):
        with pytest.raises(OSError) as as_image:
            d88cut.Image(path)
        with pytest.raises(OSError) as as_output:
            image.put({"MAIN": main}, output=path)
        for raised in (as_image.value, as_output.value):
            assert not isinstance(raised, d88cut.Error)
            assert raised.filename == str(path)
        assert type(as_image.value) is type(as_output.value), path
        assert as_image.value.errno == as_output.value.errno, path
        assert str(as_image.value) == str(as_output.value), path
    with pytest.raises(IsADirectoryError):
        d88cut.Image(tmp_path)


@pytest.mark.parametrize("number", [2, 9, 2**31, 2**63, 2**64, -1, -(2**70)])
def test_a_disk_number_past_the_image_is_an_index_error(tmp_path, number):
    image = d88cut.Image.from_bytes(images.sample() * 2)
    main = image.disks[0].cut()["MAIN"]
    with pytest.raises(IndexError) as refused:
        image.put({"MAIN": main}, disk=number, output=tmp_path / "o.d88")
    # Scripts that catch the tools' refusals still catch it.
    assert isinstance(refused.value, d88cut.Error)
    assert str(number) in str(refused.value)
    assert not (tmp_path / "o.d88").exists()


# How the file of an image of three disks changes, and how many disks it holds then.
CHANGES = {
    "shrunk": (lambda path: path.write_bytes(path.read_bytes()[: len(images.sample())]), 1),
    "grown": (lambda path: path.write_bytes(path.read_bytes() + images.sample()), 4),
    "replaced": (lambda path: os.replace(_written(path.with_name("new"), images.sample() * 2), path), 2),
    "same_length_rewritten": (lambda path: path.write_bytes(path.read_bytes()[::-1]), 0),
}


def _written(path, data):
    path.write_bytes(data)
    return path


@pytest.mark.parametrize("change", CHANGES)
def test_an_image_whose_file_changed_says_so_before_reading_it(tmp_path, change):
    path = tmp_path / "a.d88"
    path.write_bytes(images.sample() * 3)
    image = d88cut.Image(path)
    first = image.disks[0]
    assert first.is_disk_a  # read before the change: kept
    before = os.stat(path)
    make_change, disks_now = CHANGES[change]
    make_change(path)
    # Times of a whole second or coarser file systems: make the change visible.
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns + 1_000_000_000))
    assert first.is_disk_a
    last = image.disks[2]
    reads = {
        "facts": lambda: last.is_disk_a,
        "map": last.sector_map,
        "cut": first.cut,
        "cut_to": lambda: first.cut_to(tmp_path),
        "digest": lambda: first.content_sha1,
    }
    for what, read in reads.items():
        with pytest.raises(d88cut.Error, match="changed since it was opened") as refused:
            read()
        assert type(refused.value) is d88cut.Error, what
    # Opened again, it is the new file.
    assert len(d88cut.Image(path).disks) == disks_now


def test_a_put_that_waits_for_another_holder_times_out_or_stops_at_ctrl_c(tmp_path):
    import fcntl
    import signal
    import threading
    import time

    path = tmp_path / "a.d88"
    path.write_bytes(images.sample())
    image = d88cut.Image(path)
    main = bytearray(image.disks[0].cut()["MAIN"])
    main[3] ^= 1
    with open(path, "rb") as holder:
        fcntl.flock(holder, fcntl.LOCK_EX)
        started = time.monotonic()
        with pytest.raises(TimeoutError) as held:
            image.put({"MAIN": bytes(main)}, timeout=0.3)
        assert time.monotonic() - started >= 0.3
        assert held.value.filename == str(path)

        # Were Ctrl-C not to stop the wait, the lock would be let go later and the put go through.
        let_go = threading.Timer(30, fcntl.flock, (holder, fcntl.LOCK_UN))
        let_go.start()
        # Ctrl-C as a terminal's interpreter has it, whatever the test runner ignores.
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        try:
            threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
            with pytest.raises(KeyboardInterrupt):
                image.put({"MAIN": bytes(main)})
        finally:
            signal.signal(signal.SIGINT, previous)
            let_go.cancel()
    with pytest.raises(ValueError):
        image.put({"MAIN": bytes(main)}, timeout=-1)
    assert path.read_bytes() == images.sample()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.d88"]
    # Once free, the same put goes through.
    image.put({"MAIN": bytes(main)}, timeout=0)
    assert d88cut.Image(path).disks[0].cut()["MAIN"] == bytes(main)


def test_records_of_wide_data_are_read_within_the_images_own_bytes(tmp_path):
    import subprocess
    import sys
    from pathlib import Path

    path = tmp_path / "wide.d88"
    generator = Path(__file__).resolve().parents[1] / "hostile_image.py"
    subprocess.run([sys.executable, str(generator), "--wide", str(path)], check=True)
    image = d88cut.Image(path)
    digests = [disk.content_sha1 for disk in image.disks]
    maps = [disk.sector_map() for disk in image.disks]
    # Every disk was cut short, and says so, rather than read megabytes a track.
    assert [disk.record_budget_spent for disk in image.disks] == [True] * 64
    assert len(digests) == len(maps) == 64


# A script that puts into one output again and again, in `threads` daemon threads (or the
# main thread when 0), and prints "ready" once the first put went through.
_WRITER = """
import os, signal, sys, threading, time
# Ctrl-C as an interpreter started from a terminal has it, whatever the test runner ignores.
signal.signal(signal.SIGINT, signal.default_int_handler)
import d88cut
image = d88cut.Image(sys.argv[1])
main = bytearray(image.disks[0].cut()["MAIN"])
main[0] ^= 1
folder, threads, linger = sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
def put_forever(name):
    while True:
        image.put({"MAIN": bytes(main)}, output=os.path.join(folder, name))
def cut_forever(name):
    into = os.path.join(folder, name)
    os.mkdir(into)
    while True:
        image.disks[0].cut_to(into)
image.put({"MAIN": bytes(main)}, output=os.path.join(folder, "first.d88"))
print("ready", flush=True)
if threads == 0:
    put_forever("main.d88")
for at in range(threads):
    work = put_forever if at % 2 == 0 else cut_forever
    threading.Thread(target=work, args=(f"t{at}.d88",), daemon=True).start()
time.sleep(linger)
"""


def _interrupt_rounds(tmp_path, how, rounds):
    import signal
    import subprocess
    import sys
    import time

    image = tmp_path / "sixteen.d88"
    image.write_bytes(images.sample(16))
    before = image.read_bytes()
    script = tmp_path / "writer.py"
    script.write_text(_WRITER)
    for round in range(rounds):
        folder = tmp_path / f"out{round}"
        folder.mkdir()
        threads, linger = (4, 0.02 + 0.02 * (round % 5)) if how == "exit_with_threads_inside" else (2, 60)
        if how == "sigint":
            threads = 0
        child = subprocess.Popen([sys.executable, str(script), str(image), str(folder), str(threads), str(linger)],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=os.environ)
        assert child.stdout.readline() == b"ready\n", child.stderr.read()
        if how != "exit_with_threads_inside":
            time.sleep(0.01 + 0.013 * (round % 5))
            child.send_signal(signal.SIGTERM if how == "sigterm" else signal.SIGINT)
        _, err = child.communicate(timeout=60)
        code = child.returncode
        if how == "sigterm":
            assert code == -signal.SIGTERM, err
        elif how == "sigint":
            # KeyboardInterrupt, and the interpreter ends by the signal, as shells expect.
            assert code == -signal.SIGINT and b"KeyboardInterrupt" in err, err
        else:
            # Not a word from the threads: a traceback printed while the streams close is
            # what makes Python abort.
            assert (code, err) == (0, b""), f"round {round}: {code} {err}"
        left = sorted(str(p.relative_to(folder)) for p in folder.rglob("*.tmp"))
        assert left == [], f"round {round}: {left}"
        assert image.read_bytes() == before


def test_import_and_reading_leave_the_signals_alone(tmp_path):
    import subprocess
    import sys

    image = tmp_path / "a.d88"
    image.write_bytes(images.sample())
    script = """
import signal, sys
import d88cut
def caught():
    # The kernel's own word on which signals have a handler (Python's getsignal only knows its own).
    mask = int(next(line for line in open("/proc/self/status") if line.startswith("SigCgt:")).split()[1], 16)
    return [bool(mask >> (number - 1) & 1) for number in (signal.SIGTERM, signal.SIGHUP)]
image = d88cut.Image(sys.argv[1])
main = image.disks[0].cut()["MAIN"]
image.disks[0].sector_map()
assert caught() == [False, False], caught()
image.put({"MAIN": main}, output=sys.argv[1] + ".out")
# The first write guards the process: a SIGTERM or SIGHUP then removes its temporary file.
assert caught() == [True, True], caught()
print("ok")
"""
    ran = subprocess.run([sys.executable, "-c", script, str(image)], capture_output=True, env=os.environ)
    assert (ran.returncode, ran.stdout) == (0, b"ok\n"), ran.stderr


@pytest.mark.parametrize("how", ["sigterm", "sigint", "exit_with_threads_inside"])
def test_an_interrupted_interpreter_leaves_no_temporary_file(tmp_path, how):
    _interrupt_rounds(tmp_path, how, 5)


@pytest.mark.skipif(os.environ.get("D88CUT_LONG_TESTS") != "1", reason="a hundred exits: D88CUT_LONG_TESTS=1 (CI)")
def test_a_hundred_exits_with_threads_inside_put_and_cut_to(tmp_path):
    _interrupt_rounds(tmp_path, "exit_with_threads_inside", 100)


def test_a_file_that_is_no_image_says_why(tmp_path):
    # Noise whose size field and first track entry happen to fall inside the file, as in many a
    # large file: its header bytes are none a D88 writer sets, and it holds no disk A.
    noise = bytearray((at * 2654435761 >> 13) & 0xFF for at in range(300000))
    noise[0x1A:0x24] = bytes([0x67, 0x99]) + len(noise).to_bytes(4, "little") + (0x2B0).to_bytes(4, "little")
    path = tmp_path / "archive.zip"
    path.write_bytes(noise)
    said = "no disk A, and disk 0's write-protect byte is 0x67, neither 0x00 nor 0x10"
    for image in (d88cut.Image(path), d88cut.Image.from_bytes(bytes(noise))):
        assert image.not_d88 == said
        assert image.disks == []
    # An image, with the same header bytes, beside a disk A.
    odd = bytearray(images.sample())
    odd[0x1A], odd[0x1B] = 0x67, 0x99
    assert d88cut.Image.from_bytes(bytes(odd)).not_d88 is None


def test_an_empty_image_in_memory_is_an_image_not_a_path(tmp_path):
    with pytest.raises(d88cut.Error) as refused:
        d88cut.Image.from_bytes(b"", name=str(tmp_path / "nothing.d88")).put(
            {"MAIN": bytes(MAIN_SIZE)}, output=tmp_path / "o.d88")
    assert refused.value.kind == "noDiskA"
    assert not (tmp_path / "o.d88").exists()


def test_a_call_reads_as_a_fresh_image_whatever_the_calls_before_it_read():
    # Records that announce 64 KiB of data: the map's walks over tracks 100 on spend the
    # image's budget of bytes, and ED's run crosses one such record.
    image = bytearray(images.sample())
    for track, r in [(track, 1) for track in range(100, 160)] + [(74, 13)]:
        struct.pack_into("<H", image, images.record(image, 0, track, r) + 14, 0xFFFF)
    fresh = d88cut.Image.from_bytes(bytes(image)).disks[0].cut()
    used = d88cut.Image.from_bytes(bytes(image))
    used.disks[0].sector_map()
    assert used.disks[0].cut() == fresh
    assert used.disks[0].files["ED"].sha1 == d88cut.Image.from_bytes(bytes(image)).disks[0].files["ED"].sha1
