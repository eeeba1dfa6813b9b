#!/usr/bin/python3
"""Drives the page in headless Chromium from file:// and checks it against the native programs:
what the status says, the folded log, each disk A's files and zip, the map, a put from files of
any name with its changes, refusals, a clean state for a new image, odd image names, a hostile
image while the page keeps ticking, a new image that drops the work on the one before, a 64-disk
image cut by the worker's one instance of the programs (its time printed beside native d88cut's),
and axe-core's accessibility rules. Takes the README's
screenshot after a put.

usage: web_test.py PAGE NATIVE_BUILD_DIR [SCREENSHOT] [-- TEST...]
(TEST as unittest names them, such as Page.test_the_page_is_one_small_file)"""
import base64
import hashlib
import io
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

PAGE, NATIVE, SCREENSHOT = None, None, None
SOURCE = Path(__file__).resolve().parents[1]
AXE = SOURCE / "web" / "node_modules" / "axe-core" / "axe.min.js"
NAMES = ["OP", "MAIN", "SUB", "ED"]


def native(program, args, cwd):
    return subprocess.run([str(Path(NATIVE) / program)] + [str(a) for a in args], cwd=cwd, capture_output=True,
                          check=False)


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="d88web-"))
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        # As root Chromium needs --no-sandbox; the rest keeps it from reaching for the network.
        for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--no-first-run", "--window-size=1100,1300",
                     "--user-data-dir=" + str(cls.scratch / "profile")]:
            options.add_argument(flag)
        options.add_experimental_option("prefs", {"download.default_directory": str(cls.scratch / "downloads")})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.sample = cls.scratch / "sample.d88"
        subprocess.run([str(Path(NATIVE) / "d88sample"), str(cls.sample)], check=True)
        cls.cut = cls.scratch / "native-cut"
        cls.cut.mkdir()
        native("d88cut", [cls.sample], cls.cut)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.driver.set_window_size(1100, 1300)
        self.driver.get(Path(PAGE).resolve().as_uri())

    def tearDown(self):
        # No uncaught error, Emscripten's exit included, and no request for anything remote.
        problems = [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(problems, [])
        self.assertNotIn("page error", self.log())
        fetched = self.driver.execute_script("return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertEqual([name for name in fetched if not name.startswith(("data:", "blob:"))], [])

    # ---- Helpers

    def element(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def log(self):
        # The log is folded away: its text is there, though not shown.
        return self.element("#log").get_attribute("textContent")

    def status(self):
        status = self.element("#status")
        return status.text, "error" in (status.get_attribute("class") or "").split()

    def file(self, name, data):
        folder = Path(tempfile.mkdtemp(dir=self.scratch))
        (folder / name).write_bytes(data)
        return folder / name

    def act(self, action, timeout=60):
        """Does something and waits until the page has done all it queued."""
        self.driver.execute_script("document.documentElement.dataset.idle = 'waiting'")
        action()
        WebDriverWait(self.driver, timeout).until(
            lambda driver: driver.execute_script("return document.documentElement.dataset.idle === 'true'")
            and self.element("#busy").get_attribute("hidden") is not None)

    def choose_image(self, path, timeout=60):
        self.act(lambda: self.element("#image").send_keys(str(path)), timeout)

    def put(self, disk=None, **files):
        for name, path in files.items():
            self.element("#put-" + name).send_keys(str(path))
        if disk is not None:
            Select(self.element("#disk")).select_by_value(disk)
        self.act(lambda: self.element("#put").click())

    def links(self, css="#disks a[download]:not(.zip)"):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def download(self, link):
        """The bytes behind a link's blob: URL, read in the page."""
        data = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {"
            "  let s = ''; for (const x of new Uint8Array(b)) s += String.fromCharCode(x); done(btoa(s)); });",
            link.get_attribute("href"))
        return base64.b64decode(data)

    def assert_accessible(self):
        """axe-core finds nothing serious or critical on the page as it stands."""
        self.driver.execute_script(AXE.read_text(encoding="utf-8"))
        found = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations.map("
            "  v => ({id: v.id, impact: v.impact, nodes: v.nodes.map(n => n.target.join(' ')).slice(0, 3)}))));")
        self.assertEqual([v for v in found if v["impact"] in ("serious", "critical")], [])

    def assert_native_files(self, links, folder):
        self.assertEqual([link.get_attribute("download") for link in links], NAMES)
        for link in links:
            self.assertEqual(self.download(link), (folder / link.get_attribute("download")).read_bytes())

    # ---- The cases

    def test_an_image_gives_its_files_a_zip_and_a_map_with_the_log_folded(self):
        self.choose_image(self.sample)
        self.assertEqual(self.status(), ("Disk 0 is disk A: 4 files ready", False))
        self.assert_native_files(self.links(), self.cut)
        zipped = self.links("#disks a.zip[download]")
        self.assertEqual([link.get_attribute("download") for link in zipped], ["sample-disk0.zip"])
        with zipfile.ZipFile(io.BytesIO(self.download(zipped[0]))) as archive:
            self.assertEqual(sorted(archive.namelist()), sorted(NAMES))
            for name in NAMES:
                self.assertEqual(archive.read(name), (self.cut / name).read_bytes())

        # The log is closed, holds the commands and their text, decoded, and not the JSON read.
        self.assertIsNone(self.element("#messages").get_attribute("open"))
        log = self.log()
        self.assertIn("$ d88cut -d 0 -C /work/cut/disk0 -- sample.d88", log)
        self.assertIn("DISK Aを認識しました.", log)
        self.assertIn("1 disk, 1 of them disk A", log)
        self.assertNotIn('"images"', log)
        self.assertNotIn("--json", log)

        # The map: axis titles, a legend in words, a tooltip per cell.
        disks = self.element("#disks").text
        self.assertIn("track 0 to 159", disks)
        self.assertIn("sector 1 (top) to 16", disks)
        self.assertIn("a sector of a file, short or not found", disks)
        cells = self.driver.find_elements(By.CSS_SELECTOR, "#disks table.map td")
        self.assertEqual(len(cells), 160 * 16)
        titles = self.driver.execute_script("return [...document.querySelectorAll('table.map td')].map(c => c.title)")
        for title in ["track 24, sector 3: MAIN, read whole", "track 0, sector 1: read whole", "track 9, sector 8: OP, read whole",
                      "track 9, sector 9: read whole"]:
            self.assertTrue(title in titles, title)
        self.assert_accessible()

        # The README's picture: the page after a put.
        main = bytearray((self.cut / "MAIN").read_bytes())
        main[16] = 0x4E
        self.put(MAIN=self.file("main-translated.bin", bytes(main)))
        self.assertEqual(self.status(), ("Put MAIN into disk 0; sample-patched.d88 is downloading", False))
        if SCREENSHOT:
            self.driver.set_window_size(1100, 1700)
            self.driver.execute_script("window.scrollTo(0, 0)")
            self.driver.save_screenshot(SCREENSHOT)

    def test_a_put_from_any_name_into_all_disks_shows_its_changes(self):
        two = self.file("two.d88", self.sample.read_bytes() * 2)
        self.choose_image(two)
        self.assertEqual(self.status(), ("Disks 0 and 1 are disk A: 8 files ready", False))
        options = [(o.text, o.get_attribute("value")) for o in self.driver.find_elements(By.CSS_SELECTOR, "#disk option")]
        # As the programs choose: every disk A, since they hold the same files.
        self.assertEqual(options, [("every disk A (they hold the same files)", ""), ("disk 0", "0"), ("disk 1", "1"),
                                   ("all disk A's", "all")])

        main = bytearray((self.cut / "MAIN").read_bytes())
        main[16] = 0x4E
        main[0x7FF] ^= 0xFF
        changed = self.file("MAIN (1)", bytes(main))
        # ED by its exact name through the several-files input: it fills ED's own input.
        self.act(lambda: self.element("#files").send_keys(str(self.cut / "ED")))
        self.assertEqual(self.status(), ("Ready to put ED", False))
        self.driver.execute_script(
            "window.patchedClicks = 0; document.addEventListener('click', (e) => {"
            "  if (e.target.id === 'patched') window.patchedClicks++; }, true)")
        self.put(disk="all", MAIN=changed)

        native_dir = changed.parent
        result = native("d88put", ["-d", "all", "-o", "native.d88", two, "MAIN=MAIN (1)", self.cut / "ED"], native_dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        patched = self.driver.find_elements(By.CSS_SELECTOR, "a#patched[download]")
        self.assertEqual([link.get_attribute("download") for link in patched], ["two-patched.d88"])
        self.assertEqual(self.download(patched[0]), (native_dir / "native.d88").read_bytes())
        self.assertEqual(self.driver.execute_script("return window.patchedClicks"), 1)
        self.assertEqual(self.status(), ("Put MAIN into disks 0 and 1; two-patched.d88 is downloading", False))

        before = hashlib.sha1((self.cut / "MAIN").read_bytes()).hexdigest()
        after = hashlib.sha1(main).hexdigest()
        ed = hashlib.sha1((self.cut / "ED").read_bytes()).hexdigest()
        rows = [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
                for row in self.driver.find_elements(By.CSS_SELECTOR, "#changes tbody tr")]
        old = (self.cut / "MAIN").read_bytes()
        change = f"2 bytes changed: 0x0010: {old[16]:02x} → 4e, 0x07ff: {old[0x7FF]:02x} → {main[0x7FF]:02x}"
        self.assertEqual(rows, [["0", "MAIN", change, before, after], ["0", "ED", "unchanged", ed, ed],
                                ["1", "MAIN", change, before, after], ["1", "ED", "unchanged", ed, ed]])
        self.assert_accessible()

        # A new image starts clean: inputs, changes, links and status.
        self.choose_image(self.sample)
        for name in NAMES:
            self.assertEqual(self.element("#put-" + name).get_attribute("value"), "")
        self.assertEqual(self.element("#files").get_attribute("value"), "")
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#changes tr"), [])
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "a#patched"), [])
        self.assertEqual(len(self.links()), 4)
        self.assertEqual(self.status(), ("Disk 0 is disk A: 4 files ready", False))

    def test_refusals_are_said_in_the_status(self):
        png = self.file("picture.png", b"\x89PNG\r\n\x1a\n" + bytes(3000))
        empty = self.file("empty.d88", b"")
        for path in (png, empty):
            with self.subTest(image=path.name):
                self.choose_image(path)
                result = native("d88info", ["--json", path], path.parent)
                reason = __import__("json").loads(result.stdout)["images"][0]["notD88"]
                self.assertEqual(self.status(), ("This is not a D88 image: " + reason, True))
                self.assertEqual(self.links(), [])
        self.assert_accessible()

        self.choose_image(self.sample)
        self.put(MAIN=self.file("main.bin", bytes(2000)))
        self.assertEqual(self.status(), ("MAIN is 2000 bytes; it must be 2048", True))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "a#patched"), [])
        self.assert_accessible()

        # Not disk A: the reason keeps its spaces.
        data = bytearray(self.sample.read_bytes())
        name_at = data.index(b"ZOREN       Sys ")
        data[name_at + 15] = ord("2")
        self.choose_image(self.file("other.d88", bytes(data)))
        reason = 'its system name is "ZOREN       Sys2", not "ZOREN       Sys "'
        self.assertEqual(self.status(), ("This image holds 1 disk, none of them disk A: " + reason, True))
        self.assertIn(reason, self.element("#disks").text)

    def in_viewport(self, css):
        return self.driver.execute_script(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight + 1;", css)

    def test_people_see_each_answer_where_they_acted(self):
        self.driver.set_window_size(1100, 700)
        # A refusal of a put is said beside its button, in view after the click.
        self.choose_image(self.sample)
        self.driver.execute_script("window.scrollTo(0, 0)")
        self.put(MAIN=self.file("main.bin", bytes(2000)))
        self.assertEqual(self.element("#put-status").text, "MAIN is 2000 bytes; it must be 2048")
        self.assertTrue(self.in_viewport("#put-status"))
        # A put that changes nothing says so and offers nothing to download.
        self.put(MAIN=self.file("MAIN", (self.cut / "MAIN").read_bytes()))
        self.assertEqual(self.element("#put-status").text, "Nothing to put: the disk already holds these very files")
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "a#patched"), [])
        # The log names the file as the user did, not by the page's own folders.
        self.assertIn("MAIN=MAIN", self.log())
        self.assertNotIn("/work/changed", self.log())
        # Offsets and the media byte are folded away; what people need is in words.
        details = self.element("#disks section.disk details")
        self.assertIsNone(details.get_attribute("open"))
        self.assertIn("media 0x", details.get_attribute("textContent"))
        self.assertNotIn("media 0x", self.element("#disks").text)

        # Disk A's that differ: no disk is chosen for the user, and the reason is there first.
        data = bytearray(self.sample.read_bytes() * 2)
        second_main = len(self.sample.read_bytes()) + data[:len(self.sample.read_bytes())].index((self.cut / "MAIN").read_bytes()[:64])
        data[second_main] ^= 0xFF
        self.choose_image(self.file("differ.d88", bytes(data)))
        chosen = self.driver.execute_script("const s = document.querySelector('#disk'); return [s.value, s.options[s.selectedIndex].disabled]")
        self.assertEqual(chosen, ["", True])
        self.assertEqual(self.element("#put-status").text,
                         "Disks 0 and 1 hold different MAIN: choose one disk, or all of them, before putting")

        # A file that is no D88 image: the disks section says so in plain words.
        self.choose_image(self.file("picture.png", b"\x89PNG\r\n\x1a\n" + bytes(300)))
        self.assertIn("picture.png holds no disks: it is not a D88 image.", self.element("#disks").text)
        self.assert_accessible()

    def test_a_cut_short_image_says_what_is_missing(self):
        short = self.file("short.d88", self.sample.read_bytes()[:100000])
        self.choose_image(short)
        self.assertEqual(self.status(), ("Disk 0 is disk A: 1 file ready; MAIN, SUB and ED cannot be read", False))
        result = native("d88cut", ["-d", "0", "-C", ".", short], short.parent)
        for line in result.stderr.decode("cp932").splitlines():
            self.assertIn(line, self.log())
        self.assertEqual([link.get_attribute("download") for link in self.links()], ["OP"])
        titles = self.driver.execute_script("return [...document.querySelectorAll('table.map td')].map(c => c.title)")
        for title in ["track 24, sector 3: MAIN, short or not found", "track 6, sector 3: OP, read whole",
                      "track 30, sector 1: not found"]:
            self.assertTrue(title in titles, title)

    def test_names_that_look_like_options_or_working_folders(self):
        main = bytearray((self.cut / "MAIN").read_bytes())
        main[40] ^= 0xFF
        changed = self.file("MAIN", bytes(main))
        native("d88put", ["-o", "native.d88", self.sample, "MAIN"], changed.parent)
        for name in ["-x.d88", "--help", "disk0", "changed", "patched"]:
            with self.subTest(name=name):
                self.driver.get(Path(PAGE).resolve().as_uri())
                self.choose_image(self.file(name, self.sample.read_bytes()))
                self.assertNotIn("Usage:", self.log())
                self.assert_native_files(self.links(), self.cut)
                self.put(MAIN=changed)
                patched = self.driver.find_elements(By.CSS_SELECTOR, "a#patched[download]")
                stem = name[:-4] if name.endswith(".d88") else name
                self.assertEqual([link.get_attribute("download") for link in patched], [stem + "-patched.d88"])
                self.assertEqual(self.download(patched[0]), (changed.parent / "native.d88").read_bytes())

    def test_a_hostile_image_leaves_the_page_responsive(self):
        hostile = self.scratch / "hostile.d88"
        subprocess.run([sys.executable, str(SOURCE / "tests" / "hostile_image.py"), str(hostile)], check=True)
        # A timer ticks on the page; an observer notes when the programs start and stop running.
        self.driver.execute_script(
            "window.ticks = []; setInterval(() => ticks.push(performance.now()), 20);"
            "window.busy = []; new MutationObserver(() => busy.push([performance.now(),"
            "  document.querySelector('#busy').hidden])).observe(document.querySelector('#busy'),"
            "  {attributes: true});")
        self.choose_image(hostile, timeout=600)
        # Its one disk A's files lie past the reader's budget of records: none can be read.
        self.assertEqual(self.status(), ("Disk 0 is disk A, but none of its files can be read", True))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#disks section.disk")), 64)
        ticks, busy = self.driver.execute_script("return [ticks, busy]")
        # Each run of a program, from #busy shown to hidden: the page ticked all through the
        # longest one (the JSON report with the map, reading the hostile chain).
        runs = [(at, busy[index + 1][0]) for index, (at, hidden) in enumerate(busy[:-1])
                if not hidden and busy[index + 1][1]]
        start, end = max(runs, key=lambda run: run[1] - run[0])
        during = [at for at in ticks if start <= at <= end]
        print("longest run", round(end - start), "ms,", len(during), "ticks in it", file=sys.stderr)
        self.assertGreaterEqual(len(during), (end - start) // 20 // 3, (start, end, during))
        self.assertGreater(len(during), 0)

    def test_a_new_image_drops_the_work_on_the_one_before(self):
        many = self.scratch / "sixtyfour.d88"
        subprocess.run([str(Path(NATIVE) / "d88sample"), str(many), "64"], check=True)
        self.driver.execute_script("document.documentElement.dataset.idle = 'waiting'")
        self.element("#image").send_keys(str(many))
        # Well inside its 64 cuts, choose the sample.
        WebDriverWait(self.driver, 120).until(lambda driver: "-d 1 -C" in self.log())
        dropped_at = time.monotonic()
        self.choose_image(self.sample)
        print("the new image's status", round(time.monotonic() - dropped_at, 2), "s after the old work was dropped",
              file=sys.stderr)
        self.assertEqual(self.status(), ("Disk 0 is disk A: 4 files ready", False))
        self.assertIn("stopped the work on the previous image", self.log())
        # Nothing of the old image's work went on: its later disks were never cut, nor shown.
        self.assertNotIn("-d 63 -C", self.log())
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#disks section.disk")), 1)
        self.assert_native_files(self.links(), self.cut)

    def test_one_instance_of_the_programs_cuts_a_64_disk_image(self):
        many = self.scratch / "sixtyfour-differ.d88"
        subprocess.run([str(Path(NATIVE) / "d88sample"), "--differ", str(many), "64"], check=True)
        started = time.monotonic()
        self.choose_image(many, timeout=300)
        page_seconds = time.monotonic() - started
        self.assertFalse(self.status()[1], self.status()[0])
        links = self.links()
        self.assertEqual(len(links), 64 * len(NAMES))
        last = self.scratch / "native-disk63"
        last.mkdir()
        native_started = time.monotonic()
        native("d88cut", [many], last)
        native_seconds = time.monotonic() - native_started
        native("d88cut", ["-d", "63", many], last)
        self.assert_native_files(links[-len(NAMES):], last)
        # Every run of the three programs, 130 of them here, went to the worker's one instance.
        self.assertEqual(self.element("#log").get_attribute("data-instances"), "1")
        print(f"64 disk A's, {many.stat().st_size} bytes: the page loaded and cut them in {page_seconds:.2f} s, "
              f"native d88cut in {native_seconds * 1000:.1f} ms", file=sys.stderr)

    def test_the_page_is_one_small_file(self):
        self.assertLess(Path(PAGE).stat().st_size, 600 * 1024)

    def test_the_footer_names_the_version_and_carries_the_licence(self):
        version = native("d88cut", ["--version"], self.scratch).stdout.decode().splitlines()[0]
        license_text = (SOURCE / "LICENSE").read_text(encoding="utf-8")
        holder = license_text.splitlines()[2]
        self.assertEqual(self.element("#about").text, f"{version} \u00b7 {holder} \u00b7 MIT License")
        self.assertEqual(self.element("footer pre").get_attribute("textContent"), license_text)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    arguments, tests = sys.argv[1:], []
    if "--" in arguments:
        arguments, tests = arguments[:arguments.index("--")], arguments[arguments.index("--") + 1:]
    PAGE, NATIVE = arguments[0], str(Path(arguments[1]).resolve())
    SCREENSHOT = arguments[2] if len(arguments) > 2 else None
    unittest.main(argv=[sys.argv[0], "-v"] + tests)
