# Builds the Python module d88cut (the package python/d88cut with its compiled part) from the
# library's sources, with Debian's setuptools and pybind11 only:
#   /usr/bin/python3 -m pip install --no-build-isolation .
#   /usr/bin/python3 -m pip wheel --no-build-isolation .
import sys
from pathlib import Path

try:
    from pybind11.setup_helpers import Pybind11Extension, build_ext
except ImportError:
    # Built offline with --no-build-isolation, pybind11 must be there already: say which.
    sys.exit("d88cut: building the module needs pybind11 for " + sys.executable + ": on Debian, "
             "apt-get install python3-pybind11 python3-dev, and use /usr/bin/python3 (or a virtual "
             "environment made with --system-site-packages)")
from setuptools import setup

ROOT = Path(__file__).resolve().parent
VERSION = (ROOT / "VERSION").read_text().strip()

# The library's sources as CMake builds them, from the one list: each line names the builds
# that compile its file.
BUILDS = {"all", "windows"} if sys.platform == "win32" else {"all", "posix", "linux"}
SOURCES = [
    path
    for build, path in (line.split(maxsplit=1) for line in (ROOT / "cmake" / "library_sources.txt").read_text().splitlines()
                        if line and not line.startswith("#"))
    if build in BUILDS
] + ["python/module.cpp"]

core = Pybind11Extension(
    "d88cut._core",
    SOURCES,
    include_dirs=[".", "include"],
    define_macros=[("D88CUT_VERSION", f'"{VERSION}"'), ("_FILE_OFFSET_BITS", "64")],
    cxx_std=20,
)

setup(
    name="d88cut",
    version=VERSION,
    description="Read ZOREN disk images in D88 files; cut OP, MAIN, SUB and ED out of disk A and put them back",
    long_description=(ROOT / "python" / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    license="MIT",
    packages=["d88cut"],
    package_dir={"": "python"},
    package_data={"d88cut": ["py.typed", "__init__.pyi"]},
    ext_modules=[core],
    cmdclass={"build_ext": build_ext},
    # setuptools' scratch files stay out of the CMake build directory.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
    python_requires=">=3.9",
    zip_safe=False,
)
