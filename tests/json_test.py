#!/usr/bin/python3
"""The JSON of every program over a table of images, validated against its schema and
compared with the facts of the same run's text.

usage: json_test.py BUILD_DIR"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import jsonschema

SOURCE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE / "tests" / "python"))
BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
os.environ["D88CUT_BUILD"] = str(BUILD)
import images  # noqa: E402  (finds d88sample through D88CUT_BUILD)

SIZES = {"OP": 0x8800, "MAIN": 0x800, "SUB": 0x1500, "ED": 0x3F00}


def schema(program):
    document = json.loads((SOURCE / "schema" / f"{program}.schema.json").read_text())
    jsonschema.Draft202012Validator.check_schema(document)
    return jsonschema.Draft202012Validator(document)


def several_disk_a():
    disk = len(images.sample())
    image = bytearray(images.sample() * 4)
    images.unmake_disk_a(image, disk)
    images.change_byte(image, 3 * disk, 24, 2, 9, 0xEE)
    return bytes(image)


def damaged():
    image = bytearray(images.sample())
    images.lose_sector(image, 0, 24, 5)
    images.lose_sector(image, 0, 59, 1)
    return bytes(image)


def bare_headers(count):
    header = bytearray(0x2B0)
    header[0x1C:0x20] = (0x2B0).to_bytes(4, "little")
    return bytes(header) * count


IMAGES = {
    "whole": images.sample,
    "truncated": lambda: images.sample()[:100000],
    "several_disk_a": several_disk_a,
    "damaged": damaged,
    # Disk A, then 64 bare headers of 688 bytes: more than 64 disks, cheaply.
    "more_than_64": lambda: images.sample() + bare_headers(64),
    "not_d88": lambda: b"\x89PNG\r\n\x1a\n" + bytes(2000),
    "empty": lambda: b"",
}


def run(program, *args, cwd):
    result = subprocess.run([str(BUILD / program), *map(str, args)], cwd=cwd, capture_output=True)
    return result.returncode, result.stdout, result.stderr.decode("utf-8", "surrogateescape")


def warning_lines(stderr, program):
    prefix = program + ": warning: "
    return [line[len(prefix):] for line in stderr.splitlines() if line.startswith(prefix)]


class Json(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="d88json-"))
        cls.paths = {}
        for name, build in IMAGES.items():
            cls.paths[name] = cls.scratch / f"{name}.d88"
            cls.paths[name].write_bytes(build())
        cls.validators = {program: schema(program) for program in ("d88info", "d88cut", "d88put")}

    def folder(self):
        return Path(tempfile.mkdtemp(dir=self.scratch))

    def valid(self, program, stdout):
        self.assertTrue(stdout.isascii())
        document = json.loads(stdout)
        self.validators[program].validate(document)
        return document

    def test_d88info_over_every_image(self):
        for name, path in self.paths.items():
            with self.subTest(name):
                code, out, _ = run("d88info", "--json", "--map", "--hash", "--tracks", path, self.scratch / "absent",
                                   cwd=self.scratch)
                document = self.valid("d88info", out)
                self.assertEqual(code, 1)  # the absent image
                self.assertEqual([image["path"] for image in document["images"]], [str(path), str(self.scratch / "absent")])

    def test_d88cut_says_what_its_text_says(self):
        for name, path in self.paths.items():
            with self.subTest(name):
                text_folder, json_folder = self.folder(), self.folder()
                code, out, err = run("d88cut", path, cwd=text_folder)
                json_code, json_out, json_err = run("d88cut", "--json", path, cwd=json_folder)
                document = self.valid("d88cut", json_out)
                self.assertEqual(json_code, code)
                self.assertEqual(json_err, err)
                cut = [line[len("cutting ... "):] for line in out.decode("cp932").splitlines() if line.startswith("cutting")]
                files = [f for disk in document.get("disks", []) for f in disk.get("files", [])]
                self.assertEqual([f["name"] for f in files if f["state"] != "missing"], cut)
                said = [w["message"] for w in document.get("warnings", [])]
                said += [w["message"] for disk in document.get("disks", []) for w in disk["warnings"]]
                self.assertEqual(sorted(said), sorted(warning_lines(err, "d88cut")))
                # Each name holds what the last disk A that wrote it gave.
                last = {f["name"]: f for f in files if f["outcome"] == "written"}
                for file in last.values():
                    data = (json_folder / file["path"]).read_bytes()
                    self.assertEqual(hashlib.sha1(data).hexdigest(), file["sha1"])
                    self.assertEqual(data, (text_folder / file["name"]).read_bytes())

    def test_d88cut_outcomes_without_clobbering_and_its_refusals(self):
        folder = self.folder()
        path = self.paths["several_disk_a"]
        self.valid("d88cut", run("d88cut", "--json", path, cwd=folder)[1])
        (folder / "MAIN").write_bytes(bytes(SIZES["MAIN"]))
        code, out, err = run("d88cut", "--json", "-n", path, cwd=folder)
        document = self.valid("d88cut", out)
        self.assertEqual(code, 0, err)
        outcomes = {(disk["index"], f["name"]): f["outcome"] for disk in document["disks"] for f in disk.get("files", [])}
        self.assertEqual(outcomes[(0, "MAIN")], "kept")
        self.assertEqual(outcomes[(0, "OP")], "unchanged")
        self.assertEqual(document["disks"][1]["whyNotDiskA"], json.loads(
            run("d88info", "--json", path, cwd=folder)[1])["images"][0]["disks"][1]["whyNotDiskA"])
        refusals = {
            ("-d", "1"): "diskNotChosen",
            ("-d", "9"): "diskNotChosen",
            ("-C", folder / "absent"): "directoryUnusable",
        }
        for args, kind in refusals.items():
            code, out, err = run("d88cut", "--json", *args, path, cwd=folder)
            document = self.valid("d88cut", out)
            self.assertEqual((code, document["error"]["kind"]), (1, kind), args)
            self.assertEqual("d88cut: " + document["error"]["message"], err.splitlines()[0])
        code, out, err = run("d88cut", "--json", self.scratch / "absent.d88", cwd=folder)
        self.assertEqual((code, self.valid("d88cut", out)["error"]["kind"]), (1, "imageUnopenable"))

    def test_d88put_plans_and_refusals(self):
        folder = self.folder()
        path = self.paths["several_disk_a"]
        run("d88cut", "-d", "3", path, cwd=folder)
        main = bytearray((folder / "MAIN").read_bytes())
        main[0] ^= 1
        (folder / "MAIN").write_bytes(bytes(main))
        cases = [
            (["-d", "all", "-n"], 0, None),
            (["-d", "0", "-o", folder / "out.d88"], 0, None),
            (["-d", "9"], 1, "diskNotChosen"),
            ([], 1, "disksDiffer"),
            (["-d", "1"], 1, "diskNotChosen"),
        ]
        for args, status, kind in cases:
            with self.subTest(args=args):
                text_code, text_out, text_err = run("d88put", *args, path, "MAIN", cwd=folder)
                (folder / "out.d88").unlink(missing_ok=True)
                code, out, err = run("d88put", "--json", *args, path, "MAIN", cwd=folder)
                document = self.valid("d88put", out)
                self.assertEqual((code, text_code), (status, status), err)
                self.assertEqual(err, text_err)
                if kind is not None:
                    self.assertEqual(document["error"]["kind"], kind)
                    self.assertEqual("d88put: " + document["error"]["message"], err.splitlines()[0])
                    continue
                lines = text_out.decode().splitlines()
                for disk in document["disks"]:
                    for file in disk["files"]:
                        if file["outcome"] == "written":
                            self.assertIn(f"disk {disk['index']}: {file['name']} into track {file['track']} sector "
                                          f"{file['sector']}, {file['sectors']} sectors", lines)
                        else:
                            self.assertIn(f"{file['name']} unchanged in disk {disk['index']}", lines)
                self.assertEqual(document["written"], "-o" in args)
                self.assertEqual((folder / "out.d88").exists(), "-o" in args)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
