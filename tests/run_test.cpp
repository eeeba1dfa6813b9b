// The programs run as functions in this process, on a console that records what they write:
// byte for byte what the programs say as processes, run after run with nothing carried over,
// and the paths a real console seldom reaches (a standard output that fails, a program
// started on its own).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <d88cut/layout.h>
#include "tests/d88_builder.h"
#include "tests/test_support.h"
#include "tests/in_process.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::RecordingConsole;
using d88test::filesOf;
using d88test::RunResult;
using d88test::runHere;
using d88test::TempDir;

const d88cut::DiskLayout kLayout;

int sizeOf(const char* name) { return kLayout.file(kLayout.rowOf(name)).size; }

// The folder every case starts from: a disk A beside a damaged one, something that is no
// image, a changed MAIN, and an OP that differs from the disk's.
void fillFolder(const std::string& folder) {
    fs::create_directories(d88test::pathOf(folder));
    d88test::writeFile(folder + "/image.d88",
                       d88test::concat({d88test::diskA().build(), d88test::diskA().removeTrack(24).build()}));
    d88test::writeFile(folder + "/note.txt", Bytes{'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e', '\n'});
    d88test::writeFile(folder + "/MAIN", Bytes(static_cast<std::size_t>(sizeOf("MAIN")), 0x5A));
    d88test::writeFile(folder + "/OP", Bytes(7, 0x11));
}

struct SameAsProcessCase {
    const char* name;
    std::vector<std::string> arguments;
};

class SameAsProcess : public testing::TestWithParam<SameAsProcessCase> {};

// The run as a function says and writes, byte for byte, what the program does as a process.
// The cases follow each other in one process, so what one run leaves behind shows in the next.
TEST_P(SameAsProcess, ToTheByte) {
    const SameAsProcessCase& tested = GetParam();
    TempDir dir;
    const std::string folder = dir.file("work");
    fillFolder(folder);
    d88test::RunOptions options;
    options.workDir = folder;
    const RunResult child = d88test::runProgram(d88test::programPath(tested.arguments[0]), tested.arguments, options);
    const std::map<std::string, Bytes> childFiles = filesOf(folder);

    fs::remove_all(d88test::pathOf(folder));
    fillFolder(folder);
    const RunResult here = runHere(folder, tested.arguments);
    EXPECT_EQ(here.exitCode, child.exitCode);
    EXPECT_EQ(here.out, child.out);
    EXPECT_EQ(here.err, child.err);
    EXPECT_TRUE(filesOf(folder) == childFiles) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SameAsProcess,
    testing::Values(
        SameAsProcessCase{"cut_utf8_first", {"d88cut", "--encoding=utf-8", "image.d88"}},
        SameAsProcessCase{"cut", {"d88cut", "image.d88"}},
        SameAsProcessCase{"cut_json_keeping", {"d88cut", "-n", "--json", "image.d88"}},
        SameAsProcessCase{"cut_not_disk_a", {"d88cut", "-d", "1", "image.d88"}},
        SameAsProcessCase{"cut_missing", {"d88cut", "missing.d88"}},
        SameAsProcessCase{"cut_no_image", {"d88cut", "note.txt"}},
        SameAsProcessCase{"cut_unknown_option", {"d88cut", "-x", "image.d88"}},
        SameAsProcessCase{"cut_help", {"d88cut", "--help"}},
        SameAsProcessCase{"info_map_tracks", {"d88info", "--map", "--tracks", "image.d88", "note.txt"}},
        SameAsProcessCase{"info_json", {"d88info", "--json", "--hash", "--map", "image.d88", "missing.d88"}},
        SameAsProcessCase{"info_version", {"d88info", "--version"}},
        SameAsProcessCase{"put_dry_json", {"d88put", "-n", "--json", "-d", "0", "image.d88", "MAIN"}},
        SameAsProcessCase{"put_output", {"d88put", "-o", "out.d88", "-d", "0", "image.d88", "MAIN"}},
        SameAsProcessCase{"put_in_place", {"d88put", "-d", "0", "image.d88", "MAIN"}},
        SameAsProcessCase{"put_unknown_file", {"d88put", "image.d88", "NOPE"}},
        SameAsProcessCase{"put_usage", {"d88put"}}),
    d88test::CaseName());

// A standard output that fails: said on standard error, exit 1; d88put replaces nothing unless
// its report was written whole.
struct FailingOutputCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* error;
    bool imageKept;
};

class FailingOutput : public testing::TestWithParam<FailingOutputCase> {};

TEST_P(FailingOutput, IsSaidAndFailsTheRun) {
    const FailingOutputCase& tested = GetParam();
    TempDir dir;
    const std::string folder = dir.file("work");
    fillFolder(folder);
    const Bytes image = d88test::readFile(folder + "/image.d88");
    RecordingConsole console;
    console.failOutputWith = ENOSPC;
    const RunResult result = runHere(folder, tested.arguments, console);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(tested.error), std::string::npos) << result.err;
    EXPECT_EQ(d88test::readFile(folder + "/image.d88") == image, tested.imageKept);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailingOutput,
    testing::Values(
        FailingOutputCase{"cut", {"d88cut", "image.d88"},
                          "d88cut: cannot write standard output: No space left on device\n", true},
        FailingOutputCase{"info_json", {"d88info", "--json", "image.d88"},
                          "d88info: cannot write standard output: No space left on device\n", true},
        FailingOutputCase{"put_in_place", {"d88put", "-d", "0", "image.d88", "MAIN"},
                          "d88put: cannot write standard output: No space left on device\n", true},
        // The JSON document tells what was written, so it comes after the put.
        FailingOutputCase{"put_json_in_place", {"d88put", "--json", "-d", "0", "image.d88", "MAIN"},
                          "d88put: cannot write standard output: No space left on device\n", false}),
    d88test::CaseName());

// Started on its own: with no image, each program says how it is used and waits for a key;
// d88cut cuts each image into the image's own folder, and not twice into one folder.
TEST(Runs, StartedOnItsOwn) {
    TempDir dir;
    const std::string folder = dir.file("work");
    fillFolder(folder);
    for (const char* program : {"d88cut", "d88info", "d88put"}) {
        RecordingConsole console;
        console.alone = true;
        const RunResult result = runHere(dir.path(), {program}, console);
        EXPECT_EQ(result.exitCode, 1) << program;
        EXPECT_NE(result.out.find("Explorer"), std::string::npos) << program << ": " << result.out;
        EXPECT_EQ(console.keysAwaited, 1) << program;
    }

    fs::remove(d88test::pathOf(folder + "/OP"));
    d88test::writeFile(folder + "/again.d88", d88test::diskA().build());
    RecordingConsole console;
    console.alone = true;
    const RunResult result = runHere(dir.path(), {"d88cut", folder + "/image.d88", folder + "/again.d88"}, console);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("The files are in "), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("again.d88 was not cut: "), std::string::npos) << result.err;
    EXPECT_EQ(console.keysAwaited, 1);
    EXPECT_EQ(d88test::readFile(folder + "/OP"), d88test::standardRun(1, 1, sizeOf("OP")));
}

}  // namespace
