"""Opening and cutting the 64-disk image from Python beside the d88cut process, in the same
rounds; then two threads cutting an image each beside one thread cutting both. With --facts
NORMAL HOSTILE: every disk's digest and sector map of a hostile image beside a normal one.
Prints what it saw and asserts nothing."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import d88cut


def cut_all(path, folder):
    for disk in d88cut.Image(path).disks:
        if disk.is_disk_a:
            disk.cut_to(folder)


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def all_facts(path):
    for disk in d88cut.Image(path).disks:
        disk.content_sha1
        disk.sector_map()


def facts(normal, hostile):
    rounds = int(os.environ.get("ROUNDS", "15"))
    times = {normal: [], hostile: []}
    for _ in range(rounds):
        for path in times:
            times[path].append(timed(lambda: all_facts(path)))
    a, b = (statistics.median(times[path]) * 1e3 for path in (normal, hostile))
    print(f"Python, content_sha1 and sector_map() of every disk, medians (ms): {os.path.basename(normal)} "
          f"{a:.2f}, {os.path.basename(hostile)} {b:.2f}: ratio {b / a:.2f} (target <= 5)")


def main():
    if sys.argv[1] == "--facts":
        facts(os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4]))
        return
    build, image = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(os.environ.get("ROUNDS", "15"))
    scratch = tempfile.mkdtemp()
    try:
        folders = [os.path.join(scratch, name) for name in ("program", "module", "a", "b")]
        for folder in folders:
            os.mkdir(folder)
        second = os.path.join(scratch, "second.d88")
        shutil.copyfile(image, second)
        program = [os.path.join(build, "d88cut"), image]
        process, module, one, two = [], [], [], []
        for _ in range(rounds):
            process.append(timed(lambda: subprocess.run(program, cwd=folders[0], stdout=subprocess.DEVNULL,
                                                         check=True)))
            module.append(timed(lambda: cut_all(image, folders[1])))
            one.append(timed(lambda: (cut_all(image, folders[2]), cut_all(second, folders[3]))))

            def both():
                threads = [threading.Thread(target=cut_all, args=(path, folder))
                           for path, folder in ((image, folders[2]), (second, folders[3]))]
                for thread in threads:
                    thread.start()
                for thread in threads:
                    thread.join()
            two.append(timed(both))
        ms = lambda samples: statistics.median(samples) * 1e3
        print(f"Python, {os.path.basename(image)}, medians of {rounds} interleaved rounds (ms):")
        print(f"  d88cut process {ms(process):.2f}, d88cut.Image + cut_to of every disk {ms(module):.2f}: "
              f"ratio {ms(module) / ms(process):.2f} (interpreter start-up excluded)")
        print(f"  two images, one thread {ms(one):.2f}, two threads {ms(two):.2f}: "
              f"ratio {ms(two) / ms(one):.2f}")
    finally:
        shutil.rmtree(scratch)


main()
