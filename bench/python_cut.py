"""Opening and cutting the 64-disk image from Python beside the d88cut process, in the same
rounds; then two threads cutting an image each beside one thread cutting both. Prints what
it saw and asserts nothing."""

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


def main():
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
