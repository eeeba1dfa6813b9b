#!/usr/bin/env python3
"""The Windows programs started on their own, as Explorer starts them (a double-click, a drop,
Open with), under Wine on a headless display: `wine start /unix` gives each a console window of
its own. What the console shows is read by console_text.exe, and a key is pressed with xdotool.

usage: windows_alone_test.py WINDOWS_BUILD [unittest arguments]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

BUILD = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else None
CLOSING = "Press any key to close this window."


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def missing_tools():
    for tool in ("wine", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (apt-get install -y wine xvfb xdotool)"
    return None


class Display:
    """A headless X display of the test's own, for Wine's console windows."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                       pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as told:
            self.name = ":" + told.readline().strip()

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)


class OnItsOwn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        why = missing_tools()
        if why is not None:
            raise unittest.SkipTest(why)
        cls.display = Display()
        cls.env = dict(os.environ, WINEPREFIX=str(BUILD / "wine"), WINEDEBUG="-all", DISPLAY=cls.display.name)
        # No program of an earlier run may still wait in a console of the prefix.
        cls.end_wine()
        subprocess.run(["wineboot", "--init"], env=cls.env, capture_output=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        cls.end_wine()
        cls.display.close()

    @classmethod
    def end_wine(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, capture_output=True, check=False)
        subprocess.run(["wineserver", "-w"], env=cls.env, capture_output=True, check=False, timeout=60)

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="d88alone."))
        self.cwd = self.folder / "cwd"
        # A Japanese folder: a console shows its name as characters, whatever its code page.
        self.disks = self.folder / "ディスク"
        self.cwd.mkdir()
        self.disks.mkdir()
        self.started = []

    def tearDown(self):
        # A program a failed case left waiting would answer the next case's questions.
        if any(started.poll() is None for started in self.started):
            for started in self.started:
                started.kill()
            self.end_wine()
        shutil.rmtree(self.folder, ignore_errors=True)

    def wine(self, *args, cwd=None):
        return subprocess.run(["wine", *args], env=self.env, cwd=cwd, capture_output=True, timeout=120)

    def sample(self, name, *options):
        made = self.wine(str(BUILD / "d88sample.exe"), *options, windows_path(self.disks / name))
        self.assertEqual(made.returncode, 0, made.stderr)
        return self.disks / name

    def start(self, program, *args):
        """Starts program as Explorer does: in a console window of its own, in the folder cwd."""
        command = ["wine", "start", "/d", windows_path(self.cwd), "/wait", "/unix", str(BUILD / program), *args]
        self.started.append(subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        return self.started[-1]

    def screen(self, program, until=CLOSING, timeout=120):
        """The text of program's console, once it shows until."""
        text_file = self.folder / "screen.txt"
        deadline = time.monotonic() + timeout
        text = ""
        while time.monotonic() < deadline:
            try:
                read = subprocess.run(["wine", str(BUILD / "console_text.exe"), program, windows_path(text_file)],
                                      env=self.env, capture_output=True, timeout=20)
            except subprocess.TimeoutExpired:
                continue
            if read.returncode == 0 and text_file.exists():
                text = text_file.read_text(encoding="utf-8")
                if until in text:
                    return text
            time.sleep(0.5)
        self.fail(f"{program}'s console never showed {until!r}; it showed:\n{text}")

    def press_key(self, started):
        """Presses Return in every console window, then the program must end."""
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "conhost"], env=self.env,
                                 capture_output=True, text=True).stdout.split()
        self.assertTrue(windows, "no console window to press a key in")
        for window in windows:
            subprocess.run(["xdotool", "key", "--window", window, "Return"], env=self.env, capture_output=True)
        return started.wait(timeout=60)

    def assert_still_waiting(self, started):
        time.sleep(1)
        self.assertIsNone(started.poll(), "the program ended before a key was pressed")

    def cut_files(self, folder):
        return {name: (folder / name).read_bytes() for name in ("OP", "MAIN", "SUB", "ED")}

    def test_a_dropped_image_is_cut_into_its_own_folder_and_the_console_waits(self):
        image = self.sample("game.d88")
        started = self.start("d88cut.exe", windows_path(image))
        text = self.screen("d88cut.exe")
        self.assertIn(windows_path(image) + ":\n", text)
        self.assertIn("cutting ... ED\n", text)
        self.assertIn("The files are in " + windows_path(self.disks) + "\n", text)
        self.assert_still_waiting(started)
        self.assertEqual(self.press_key(started), 0)
        self.assertEqual(sorted(p.name for p in self.disks.iterdir()), ["ED", "MAIN", "OP", "SUB", "game.d88"])
        self.assertEqual(list(self.cwd.iterdir()), [])

    def test_images_dropped_together_never_replace_each_others_files(self):
        first = self.sample("a.d88")
        second = self.sample("b.d88", "--differ")
        # A third image of another folder is cut there.
        elsewhere = self.folder / "elsewhere"
        elsewhere.mkdir()
        shutil.copy(first, elsewhere / "c.d88")
        started = self.start("d88cut.exe", windows_path(first), windows_path(second), windows_path(elsewhere / "c.d88"))
        text = self.screen("d88cut.exe")
        # The console's rows are 80 characters wide: the long sentence is read across them.
        self.assertIn(f"d88cut: {windows_path(second)} was not cut: {windows_path(self.disks)} already holds the files "
                      f"cut from {windows_path(first)}", text.replace("\n", ""))
        self.assertIn("The files are in " + windows_path(elsewhere) + "\n", text)
        self.assertEqual(self.press_key(started), 1)
        # What the first image gave stays: the same as a cut of it in a console of its own.
        reference = self.folder / "reference"
        reference.mkdir()
        cut = self.wine(str(BUILD / "d88cut.exe"), "-C", windows_path(reference), windows_path(first))
        self.assertEqual(cut.returncode, 0, cut.stderr)
        self.assertEqual(self.cut_files(self.disks), self.cut_files(reference))
        self.assertEqual(self.cut_files(elsewhere), self.cut_files(reference))

    def test_started_without_an_image_each_program_explains_and_waits(self):
        image = self.sample("game.d88")
        before = image.read_bytes()
        cases = [
            ("d88cut.exe", [], "drop an image file onto d88cut.exe"),
            ("d88info.exe", [], "drop an image file onto d88info.exe"),
            # d88put writes into the image: dropped on it, it only explains.
            ("d88put.exe", [windows_path(image)], "runs from a command prompt only"),
        ]
        for program, args, words in cases:
            with self.subTest(program):
                started = self.start(program, *args)
                text = self.screen(program)
                self.assertIn(words, text.replace("\n", " "))
                self.assert_still_waiting(started)
                self.assertEqual(self.press_key(started), 1)
        self.assertEqual(image.read_bytes(), before)
        self.assertEqual(sorted(p.name for p in self.disks.iterdir()), ["game.d88"])

    def test_a_dropped_image_is_reported_by_d88info(self):
        image = self.sample("game.d88")
        started = self.start("d88info.exe", windows_path(image))
        text = self.screen("d88info.exe")
        self.assertIn("disk 0: offset 0, size 697008", text)
        self.assertIn("1 disk, 1 of them disk A\n", text)
        self.assertEqual(self.press_key(started), 0)

    def test_from_a_console_nothing_changes(self):
        # cmd.exe in a console window of its own shares it: d88cut cuts into the current folder
        # and ends by itself, as from a command prompt.
        image = self.sample("game.d88")
        command = ["wine", "start", "/d", windows_path(self.cwd), "/wait", "cmd.exe", "/c",
                   windows_path(BUILD / "d88cut.exe"), windows_path(image)]
        started = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(started)
        self.assertEqual(started.wait(timeout=60), 0)
        self.assertEqual(sorted(p.name for p in self.cwd.iterdir()), ["ED", "MAIN", "OP", "SUB"])
        self.assertEqual(sorted(p.name for p in self.disks.iterdir()), ["game.d88"])


if __name__ == "__main__":
    if BUILD is None:
        sys.exit(__doc__)
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]])
