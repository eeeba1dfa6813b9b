#!/usr/bin/python3
"""Runs every example of the README (its code blocks of the programs' commands) and of the
manual pages' EXAMPLES sections, as pasted: each in a scratch directory of its own page, the
built programs first on the path. A block of "$ command" lines compares what each command
prints with the lines shown after it; any other block must end with exit status 0.

usage: examples_test.py SOURCE_DIR BUILD_DIR"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else Path(__file__).resolve().parents[1]
BUILD = Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else SOURCE / "build"
PROGRAMS = ("d88cut", "d88info", "d88put", "d88sample")


def roff_text(line):
    """A line of a manual's example as a terminal shows it."""
    line = re.sub(r"\\\[u([0-9A-F]{4})\]", lambda m: chr(int(m.group(1), 16)), line)
    for escape, text in ((r"\-", "-"), (r"\(aq", "'"), (r"\(dq", '"'), (r"\e", "\\")):
        line = line.replace(escape, text)
    return line


def manual_examples(page):
    """The .EX blocks of a manual page's EXAMPLES section."""
    text = page.read_text(encoding="utf-8")
    section = text.split("\n.SH EXAMPLES\n", 1)[1].split("\n.SH ", 1)[0]
    return [[roff_text(line) for line in block.strip("\n").splitlines()]
            for block in re.findall(r"^\.EX\n(.*?)^\.EE$", section, re.S | re.M)]


def readme_examples(readme):
    """The README's indented blocks that run the programs, but its marked round trip (which
    readme_test.sh runs)."""
    text = readme.read_text(encoding="utf-8")
    text = re.sub(r"<!-- round trip -->.*?<!-- end of round trip -->", "", text, flags=re.S)
    blocks = []
    for block in re.findall(r"(?:^    \S.*\n)+", text, re.M):
        lines = [line[4:] for line in block.splitlines()]
        first = lines[0].removeprefix("$ ").split()[0]
        if first in PROGRAMS:
            blocks.append(lines)
    return blocks


def run(command, folder):
    env = dict(os.environ, PATH=f"{BUILD}:{os.environ['PATH']}")
    result = subprocess.run(["bash", "-c", command], cwd=folder, env=env, capture_output=True)
    return result.returncode, (result.stdout + result.stderr).decode("utf-8", "replace").rstrip("\n")


class Examples(unittest.TestCase):
    def run_blocks(self, name, blocks):
        self.assertTrue(blocks, name)
        folder = tempfile.mkdtemp(prefix="d88examples-")
        for block in blocks:
            if not block[0].startswith("$ "):
                code, said = run("\n".join(block), folder)
                self.assertEqual(code, 0, f"{name}: {block} said:\n{said}")
                continue
            commands = []
            for line in block:
                if line.startswith("$ "):
                    commands.append([line[2:], []])
                else:
                    commands[-1][1].append(line)
            for command, shown in commands:
                _, said = run(command, folder)
                self.assertEqual(said, "\n".join(shown), f"{name}: {command}")

    def test_the_manuals(self):
        for page in sorted((SOURCE / "man").glob("*.1")):
            with self.subTest(page.name):
                self.run_blocks(page.name, manual_examples(page))

    def test_the_readme(self):
        self.run_blocks("README.md", readme_examples(SOURCE / "README.md"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
