// The Windows side's hold on an image being put: one lock for the file under every name it has,
// and a rename that another program's open handle refuses for a moment is tried again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::RunResult;
using d88test::TempDir;

const char* const kNames[] = {"OP", "MAIN", "SUB", "ED"};

// "p3": built by appending, which keeps GCC 12's -Wrestrict false alarm on "p" + string away.
std::string numbered(const char* prefix, std::size_t at) {
    std::string name = prefix;
    name += std::to_string(at);
    return name;
}

std::wstring wide(const std::string& path) { return d88test::pathOf(path).wstring(); }

std::string backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// dir through another drive letter: under Wine, Z: maps the Unix root, so the folder's Unix
// path under Z:; on Windows a letter that subst defines. Empty when there is none.
std::string otherDrive(const TempDir& dir, bool& defined) {
    defined = false;
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName != nullptr) {
        char* name = unixName(wide(backslashed(dir.path())).c_str());
        if (name == nullptr) return "";
        const std::string path = backslashed(name);
        HeapFree(GetProcessHeap(), 0, name);
        return "Z:" + path;
    }
    for (char letter = 'P'; letter <= 'W'; ++letter) {
        const std::wstring drive = {static_cast<wchar_t>(letter), L':'};
        if (DefineDosDeviceW(0, drive.c_str(), wide(backslashed(dir.path())).c_str()) != 0) {
            defined = true;
            return std::string(1, letter) + ":";
        }
    }
    return "";
}

void removeDrive(const std::string& drive, bool defined) {
    if (defined) DefineDosDeviceW(DDD_REMOVE_DEFINITION, wide(drive).c_str(), nullptr);
}

// The names one image has: relative to the directory, full, full in another case, in its
// \\?\ form, and through another drive letter when one could be made.
std::vector<std::string> namesOf(const TempDir& dir, const std::string& drive) {
    const std::string full = backslashed(dir.file("image.d88"));
    std::string upper = full;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    std::vector<std::string> names = {"image.d88", full, upper, "\\\\?\\" + full};
    if (!drive.empty()) names.push_back(drive + "\\image.d88");
    return names;
}

// Whoever holds the image under one name holds it under all: a put through any other name waits.
TEST(WindowsLock, EveryNameOfTheImageTakesOneLock) {
    TempDir dir;
    const std::string image = dir.image(d88test::diskA().build());
    d88test::writeFile(dir.file("MAIN"), d88test::standardRun(24, 2, 2048));
    bool defined = false;
    const std::string drive = otherDrive(dir, defined);
    platform::Lock held = platform::kNoLock;
    ASSERT_EQ(platform::lockForReplacing(image.c_str(), held, nullptr), 0);
    for (const std::string& name : namesOf(dir, drive)) {
        const RunResult put = d88test::runIn(D88PUT_PATH, dir, {"--wait=0", name, "MAIN"});
        EXPECT_EQ(put.exitCode, 1) << name;
        EXPECT_EQ(put.err, "d88put: " + name + " is held by another program; nothing was written\n") << name;
    }
    platform::unlock(held);
    removeDrive(drive, defined);
    if (drive.empty()) GTEST_SKIP() << "no drive letter could be mapped to the test's folder";
}

// Puts at once through every name, each into a file and disk of its own: every change is kept.
TEST(WindowsLock, PutsAtOnceThroughEveryNameKeepEveryChange) {
    TempDir dir;
    const Bytes two = d88test::concat({d88test::diskA().build(), d88test::diskA().build()});
    bool defined = false;
    const std::string drive = otherDrive(dir, defined);
    const std::vector<std::string> names = namesOf(dir, drive);
    for (std::size_t at = 0; at < names.size(); ++at) {
        const std::string folder = numbered("p", at);
        CreateDirectoryW(wide(dir.file(folder)).c_str(), nullptr);
        d88test::writeFile(dir.file("image.d88"), two);
        ASSERT_EQ(d88test::runIn(D88CUT_PATH, dir, {"-C", folder, "image.d88"}).exitCode, 0);
        Bytes file = d88test::readFile(dir.file(folder + "/" + kNames[at % 4]));
        file[at] ^= 0xFF;
        d88test::writeFile(dir.file(folder + "/" + kNames[at % 4]), file);
    }
    for (int round = 0; round < 3; ++round) {
        d88test::writeFile(dir.file("image.d88"), two);
        std::vector<RunResult> results(names.size());
        {
            std::vector<std::jthread> puts;
            for (std::size_t at = 0; at < names.size(); ++at)
                puts.emplace_back([&, at] {
                    results[at] = d88test::runIn(D88PUT_PATH, dir,
                                                 {"-d", std::to_string(at / 4), "-C", numbered("p", at),
                                                  names[at], kNames[at % 4]});
                });
        }
        for (std::size_t at = 0; at < names.size(); ++at) EXPECT_EQ(results[at].exitCode, 0) << names[at] << results[at].err;
        TempDir check;
        const std::string copy = check.image(d88test::readFile(dir.file("image.d88")));
        for (std::size_t at = 0; at < names.size(); ++at) {
            const std::string folder = numbered("c", at);
            CreateDirectoryW(wide(check.file(folder)).c_str(), nullptr);
            ASSERT_EQ(d88test::runIn(D88CUT_PATH, check, {"-d", std::to_string(at / 4), "-C", folder, "image.d88"})
                          .exitCode,
                      0);
            EXPECT_EQ(d88test::readFile(check.file(folder + "/" + kNames[at % 4])),
                      d88test::readFile(dir.file(numbered("p", at) + "/" + kNames[at % 4])))
                << "round " << round << ": the change through " << names[at] << " was lost";
        }
    }
    removeDrive(drive, defined);
}

// Another program that has the image open without sharing its deletion refuses the rename for
// longer than the retries wait: said after the report, and nothing is replaced.
TEST(WindowsReplace, ASharingViolationIsSaidAfterTheReport) {
    TempDir dir;
    const std::string image = dir.image(d88test::diskA().build());
    Bytes main = d88test::standardRun(24, 2, 2048);
    main[0] ^= 0xFF;
    d88test::writeFile(dir.file("MAIN"), main);
    const HANDLE other = CreateFileW(wide(image).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const RunResult put = d88test::runIn(D88PUT_PATH, dir, {"image.d88", "MAIN"});
    CloseHandle(other);
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.out, "disk 0: MAIN into track 24 sector 2, 8 sectors\nwrote image.d88: MAIN into disk 0\n");
    EXPECT_EQ(put.err, "d88put: image.d88 was not replaced: Permission denied; nothing was written\n");
    EXPECT_EQ(d88test::readFile(image), d88test::diskA().build());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"MAIN", "image.d88"}));
}

}  // namespace
