#!/usr/bin/python3
"""d88cut's two Japanese messages as each reader gets them: UTF-8 on a terminal whose locale
reads UTF-8, the exact Shift_JIS bytes on any other terminal and in every pipe, and either when
--encoding asks for it. The terminal is a pseudo-terminal.

usage: terminal_test.py BUILD_DIR"""
import os
import pty
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
RECOGNISED = "DISK Aを認識しました."
CANNOT_OPEN = "ファイルをオープンできません."


def on_terminal(args, locale, cwd):
    """Standard output and error together, as a terminal shows them."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(str(BUILD / "d88cut"), ["d88cut", *args], {"PATH": "/usr/bin:/bin", **locale})
    data = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    os.waitpid(pid, 0)
    os.close(fd)
    return data.replace(b"\r\n", b"\n")


def in_pipe(args, locale, cwd):
    result = subprocess.run([str(BUILD / "d88cut"), *args], cwd=cwd, capture_output=True,
                            env={"PATH": "/usr/bin:/bin", **locale})
    return result.stdout + result.stderr


class Terminal(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="d88term-"))
        subprocess.run([str(BUILD / "d88sample"), str(cls.folder / "disk.d88")], check=True, capture_output=True)

    def test_each_reader_gets_its_encoding(self):
        utf8, c = {"LANG": "C.UTF-8"}, {"LC_ALL": "C"}
        cases = [
            # (name, how, locale, options, encoding expected)
            ("utf8_terminal", on_terminal, utf8, [], "utf-8"),
            ("lc_ctype_wins_over_lang", on_terminal, {"LANG": "C", "LC_CTYPE": "C.UTF-8"}, [], "utf-8"),
            ("c_terminal", on_terminal, c, [], "cp932"),
            # A locale's name is read as text: UTF-8 whether or not the locale is generated here.
            ("utf8_locale_not_generated", on_terminal, {"LANG": "xx_YY.UTF-8"}, [], "utf-8"),
            ("utf8_spelled_short", on_terminal, {"LC_CTYPE": "yy_ZZ.utf8@euro"}, [], "utf-8"),
            ("lc_all_wins", on_terminal, {"LC_ALL": "ja_JP.SJIS", "LANG": "xx_YY.UTF-8"}, [], "cp932"),
            ("pipe_keeps_shift_jis", in_pipe, utf8, [], "cp932"),
            ("forced_utf8_in_a_pipe", in_pipe, c, ["--encoding=utf-8"], "utf-8"),
            ("forced_utf8_on_a_c_terminal", on_terminal, c, ["--encoding", "utf-8"], "utf-8"),
            ("forced_shift_jis_on_a_utf8_terminal", on_terminal, utf8, ["--encoding=shift_jis"], "cp932"),
        ]
        for name, how, locale, options, encoding in cases:
            with self.subTest(name):
                work = Path(tempfile.mkdtemp(dir=self.folder))
                said = how([*options, str(self.folder / "disk.d88")], locale, work)
                self.assertTrue(said.startswith(RECOGNISED.encode(encoding) + b"\n"), said)
                self.assertIn(b"cutting ... ED\n", said)
                absent = str(self.folder / "absent.d88")
                missing = how([*options, absent], locale, work)
                reason = f"d88cut: cannot open '{absent}': No such file or directory\n".encode()
                self.assertEqual(missing, CANNOT_OPEN.encode(encoding) + b"\n" + reason)

    def test_a_japanese_folder_reads_in_the_same_recipe(self):
        said = in_pipe(["--encoding=utf-8", "-C", "無い", str(self.folder / "disk.d88")], {"LC_ALL": "C"}, self.folder)
        self.assertEqual(said.decode("utf-8"), "d88cut: cannot write into 無い: No such file or directory\n")

    def test_a_wrong_encoding_is_a_wrong_command_line(self):
        result = subprocess.run([str(BUILD / "d88cut"), "--encoding=latin1", "disk.d88"], cwd=self.folder,
                                capture_output=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Usage: ", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
