#!/usr/bin/python3
"""Drives the page in headless Chromium from file:// and checks it against the native programs:
the four cut files of the sample, a changed MAIN put back, a file that is no image, a cut-short
image, and an image with two disk A's. Takes the README's screenshot on the way.

usage: web_test.py PAGE NATIVE_BUILD_DIR [SCREENSHOT]"""
import base64
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PAGE, NATIVE, SCREENSHOT = None, None, None
NAMES = ["OP", "MAIN", "SUB", "ED"]


def native(program, args, cwd):
    return subprocess.run([str(Path(NATIVE) / program)] + args, cwd=cwd, capture_output=True, check=False)


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="d88web-"))
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        # As root Chromium needs --no-sandbox; the rest keeps it from reaching for the network.
        for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--no-first-run", "--window-size=1100,1000",
                     "--user-data-dir=" + str(cls.scratch / "profile")]:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.sample = cls.scratch / "sample.d88"
        subprocess.run([str(Path(NATIVE) / "d88sample"), str(cls.sample)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.driver.get(Path(PAGE).resolve().as_uri())

    def tearDown(self):
        # No uncaught error, Emscripten's exit included, and no request for anything remote.
        problems = [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(problems, [])
        self.assertNotIn("page error", self.log())
        fetched = self.driver.execute_script("return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertEqual([name for name in fetched if not name.startswith(("data:", "blob:"))], [])

    def log(self):
        return self.driver.find_element(By.ID, "log").text

    def choose_image(self, path):
        self.driver.find_element(By.ID, "image").send_keys(str(path))

    def wait_for_log(self, text, timeout=60):
        WebDriverWait(self.driver, timeout).until(lambda driver: text in self.log())

    def links(self, css="#disks a[download]"):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def download(self, link):
        """The bytes behind a link's blob: URL, read in the page."""
        data = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {"
            "  let s = ''; for (const x of new Uint8Array(b)) s += String.fromCharCode(x); done(btoa(s)); });",
            link.get_attribute("href"))
        return base64.b64decode(data)

    def native_cut(self, image, extra=()):
        work = Path(tempfile.mkdtemp(dir=self.scratch))
        result = native("d88cut", list(extra) + [str(image)], work)
        return work, result

    def test_sample_cuts_the_native_files_and_puts_back_the_native_image(self):
        self.choose_image(self.sample)
        self.wait_for_log("d88cut exited with 0")
        links = self.links()
        self.assertEqual([link.get_attribute("download") for link in links], NAMES)
        work, _ = self.native_cut(self.sample)
        for link in links:
            self.assertEqual(self.download(link), (work / link.get_attribute("download")).read_bytes())
        disks = self.driver.find_element(By.ID, "disks").text
        self.assertIn('disk 0: label "ZOREN A", disk A', disks)
        self.assertIn("files: OP whole, MAIN whole, SUB whole, ED whole", disks)
        self.assertIn("DISK Aを認識しました.", self.log())  # Shift_JIS decoded
        if SCREENSHOT:
            self.driver.save_screenshot(SCREENSHOT)

        main = bytearray((work / "MAIN").read_bytes())
        main[16] = 0x4E
        changed = self.scratch / "changed"
        changed.mkdir(exist_ok=True)
        (changed / "MAIN").write_bytes(main)
        (changed / "NOTES").write_bytes(b"x")
        self.driver.find_element(By.ID, "files").send_keys(str(changed / "MAIN") + "\n" + str(changed / "NOTES"))
        self.driver.find_element(By.ID, "put").click()
        self.wait_for_log("d88put exited with 0")
        self.assertIn("not put: NOTES", self.log())
        patched = self.links("#patched a[download]")
        self.assertEqual([link.get_attribute("download") for link in patched], ["sample.d88"])
        native("d88put", ["-o", "native.d88", str(self.sample), "MAIN"], changed)
        self.assertEqual(self.download(patched[0]), (changed / "native.d88").read_bytes())

    def test_a_file_that_is_no_image_shows_the_programs_messages(self):
        noise = self.scratch / "noise.bin"
        noise.write_bytes(bytes(random.Random(7).randrange(256) for _ in range(100)))
        self.choose_image(noise)
        self.wait_for_log("noise.bin: not a D88 image: the file holds no whole disk header")
        self.assertEqual(self.links(), [])

    def test_a_cut_short_image_says_what_is_missing(self):
        short = self.scratch / "short.d88"
        short.write_bytes(self.sample.read_bytes()[:100000])
        self.choose_image(short)
        self.wait_for_log("d88cut exited with 0")
        _, result = self.native_cut(short, ["-d", "0", "-C", "."])
        for line in result.stderr.decode("cp932").splitlines():
            self.assertIn(line, self.log())
        self.assertIn("MAIN is missing", self.log())
        self.assertEqual([link.get_attribute("download") for link in self.links()], ["OP"])

    def test_names_that_look_like_options_or_working_folders(self):
        work, _ = self.native_cut(self.sample)
        main = bytearray((work / "MAIN").read_bytes())
        main[40] ^= 0xFF
        changed = self.scratch / "changed-main"
        changed.mkdir(exist_ok=True)
        (changed / "MAIN").write_bytes(main)
        native("d88put", ["-o", "native.d88", str(self.sample), "MAIN"], changed)
        for name in ["-x.d88", "--help", "disk0", "changed", "patched"]:
            with self.subTest(name=name):
                self.driver.get(Path(PAGE).resolve().as_uri())
                folder = Path(tempfile.mkdtemp(dir=self.scratch))
                (folder / name).write_bytes(self.sample.read_bytes())
                self.choose_image(folder / name)
                self.wait_for_log("d88cut exited with 0")
                self.assertNotIn("Usage:", self.log())
                self.assertEqual([link.get_attribute("download") for link in self.links()], NAMES)
                self.assertEqual(self.download(self.links()[1]), (work / "MAIN").read_bytes())
                self.driver.find_element(By.ID, "files").send_keys(str(changed / "MAIN"))
                self.driver.find_element(By.ID, "put").click()
                self.wait_for_log("d88put exited with 0")
                patched = self.links("#patched a[download]")
                self.assertEqual([link.get_attribute("download") for link in patched], [name])
                self.assertEqual(self.download(patched[0]), (changed / "native.d88").read_bytes())

    def test_two_disk_a_give_two_sets_and_a_new_image_replaces_the_old(self):
        two = self.scratch / "two.d88"
        two.write_bytes(self.sample.read_bytes() * 2)
        self.choose_image(two)
        WebDriverWait(self.driver, 60).until(lambda driver: len(self.links()) == 8)
        self.assertEqual([link.get_attribute("download") for link in self.links()], NAMES + NAMES)
        options = [o.text for o in self.driver.find_elements(By.CSS_SELECTOR, "#disk option")]
        self.assertEqual(options, ["0", "1"])
        self.choose_image(self.sample)
        WebDriverWait(self.driver, 60).until(lambda driver: len(self.links()) == 4 and "disk 1" not in
                                             self.driver.find_element(By.ID, "disks").text)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE, NATIVE = sys.argv[1], str(Path(sys.argv[2]).resolve())
    SCREENSHOT = sys.argv[3] if len(sys.argv) > 3 else None
    unittest.main(argv=[sys.argv[0], "-v"])
