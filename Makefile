# Thin wrapper over CMake: `make` builds the programs and runs d88cut on a sample image,
# `make test` builds the tests too and runs every one.
# Quiet sub-makes: no "Entering directory" lines between the build's own.
MAKEFLAGS += --no-print-directory
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
WINDOWS_BUILD ?= build-windows
WEB_BUILD ?= build-web
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
DIST ?= dist
DIST_BUILD ?= build-dist
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Tests wait on programs, locks and timers as much as on the processor: one more than the cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))

# What `make` needs: the three programs and the sample maker, no test code.
PROGRAMS = d88cut d88info d88put d88sample

.PHONY: all configure build build-all demo test test-sanitize test-tsan fuzz memcheck bench install uninstall clean \
	windows test-windows web test-web python test-python-package dist test-dist

all: demo

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Everything: the programs, the tests and the helpers of the benchmark and the memory checks.
build-all: configure
	cmake --build $(BUILD) -j $(JOBS)

# Cuts the files out of a generated sample disk A into build/demo/.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	$(BUILD)/d88sample $(BUILD)/demo/sample.d88
	cd $(BUILD)/demo && ../d88cut --encoding=utf-8 sample.d88
	ls -l $(BUILD)/demo

test: build-all
	@if [ -f $(BUILD)/tests-disabled.txt ]; then cat $(BUILD)/tests-disabled.txt >&2; exit 1; fi
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DD88CUT_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The library's objects used from two threads at once, under ThreadSanitizer.
test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DD88CUT_SANITIZE_THREAD=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target d88_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/d88_tests --gtest_brief=1 --gtest_filter='Reentrancy.*:Api.ImagesInTwoThreads*'

# The Python module into $(BUILD)/python/d88cut: PYTHONPATH=$(BUILD)/python /usr/bin/python3.
python: configure
	cmake --build $(BUILD) -j $(JOBS) --target d88cut_python

# The Python package as pip installs it and as a wheel, offline; the module's tests on the
# installed copy.
test-python-package: build
	tests/python_package_test.sh . $(BUILD)

# The Windows programs, cross-built with mingw-w64: $(WINDOWS_BUILD)/d88cut.exe and the others.
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target $(PROGRAMS)

# The test suite cross-built too, and run under Wine, headless, in a Wine prefix of its own;
# then the programs as Explorer starts them, in console windows on a display of Xvfb's.
test-windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	WINEDEBUG=-all WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wine DISPLAY= wine $(WINDOWS_BUILD)/d88_tests.exe --gtest_brief=1
	/usr/bin/python3 tests/windows_alone_test.py $(WINDOWS_BUILD)

# The page: $(WEB_BUILD)/d88cut.html, the three programs compiled with emscripten inside it.
# Debian's emscripten finds its JavaScript tools (acorn) through NODE_PATH.
web:
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DD88CUT_TESTS=OFF
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS) --target page

# The page driven in headless Chromium from file://, against the native programs.
test-web: web build
	/usr/bin/python3 tests/web_test.py $(WEB_BUILD)/d88cut.html $(BUILD) $(WEB_BUILD)/screenshot.png

# Runs each fuzzer for FUZZ_SECONDS; fails on any crash, leak, hang or sanitizer report.
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DD88CUT_FUZZ=ON -DD88CUT_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every download of this version into $(DIST)/: the sources, the Windows zip, the page, the Linux
# programs and library, the Python wheel, and their SHA256SUMS; built in $(DIST_BUILD).
dist:
	release/dist.sh $(DIST) $(DIST_BUILD)

# Makes the downloads, then uses each as its user would, outside the checkout; a second make dist
# from scratch must give the same bytes.
test-dist: dist
	release/test_dist.sh $(DIST)

# Cuts a complete disk A and damaged images under valgrind: no memory error, no leak.
memcheck: build-all
	tests/memcheck.sh $(BUILD)

# Measures wall time, system calls, instructions and memory on generated images.
bench: build-all
	bench/bench.sh $(BUILD)

# The programs and d88sample into $(DESTDIR)$(PREFIX)/bin, their manual pages into share/man/man1,
# and the library: libd88cut.a, its headers under include/d88cut, its CMake package and pkg-config
# file. The directories it makes are noted, for make uninstall to remove when they are empty.
INSTALL_DIRECTORIES = bin share/man/man1 share/d88cut/schema share/doc/d88cut include/d88cut
install: build
	@libdir=$$(sed -n 's|^libdir=$${prefix}/||p' $(BUILD)/d88cut.pc); \
	for directory in $(INSTALL_DIRECTORIES) $$libdir/cmake/d88cut $$libdir/pkgconfig; do \
		path="$(DESTDIR)$(PREFIX)/$$directory"; \
		while [ ! -e "$$path" ]; do echo "$$path"; path=$$(dirname "$$path"); done; \
	done | sort -u >>$(BUILD)/installed-directories.txt
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes exactly what make install put in place, as CMake's manifest of that install lists it
# (under the same DESTDIR), then the directories it made, if empty.
uninstall:
	@if [ ! -f $(BUILD)/install_manifest.txt ]; then \
		echo "make uninstall: nothing to remove: $(BUILD)/install_manifest.txt is missing (make install writes it)" >&2; exit 1; \
	fi
	@while IFS= read -r file || [ -n "$$file" ]; do rm -f "$(DESTDIR)$$file"; done <$(BUILD)/install_manifest.txt
	@if [ -f $(BUILD)/installed-directories.txt ]; then \
		sort -r -u $(BUILD)/installed-directories.txt | while read -r directory; do \
			case "$$directory" in "$(DESTDIR)$(PREFIX)"|"$(DESTDIR)$(PREFIX)"/*) rmdir "$$directory" 2>/dev/null || true ;; esac; \
		done; \
	fi

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(WEB_BUILD) $(DIST_BUILD) $(DIST)
