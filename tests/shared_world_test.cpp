// The programs where others share the image or the directory: two puts of one image at once,
// a disk whose track table points into another disk, paths too long to join, and paths that
// would move a terminal's cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::RunResult;
using d88test::TempDir;

const Bytes kDiskA = d88test::diskA().build();

using d88test::runIn;

// Cuts disk A into dir/name and changes one byte of one of its files there.
void cutAndChange(const TempDir& dir, const std::string& name, const std::string& file, std::size_t at) {
    fs::create_directory(dir.file(name));
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {"-C", name, "image.d88"}).exitCode, 0);
    Bytes bytes = d88test::readFile(dir.file(name + "/" + file));
    bytes.at(at) ^= 0xFF;
    d88test::writeFile(dir.file(name + "/" + file), bytes);
}

// Two puts of one image at once take turns: the later one works on the earlier one's result,
// so both changes are in the image, whichever came first.
TEST(ConcurrentPuts, BothChangesSurviveEveryRound) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    cutAndChange(dir, "a", "MAIN", 100);
    cutAndChange(dir, "b", "ED", 200);
    ASSERT_EQ(runIn(D88PUT_PATH, dir, {"-C", "a", "image.d88", "MAIN"}).exitCode, 0);
    ASSERT_EQ(runIn(D88PUT_PATH, dir, {"-C", "b", "image.d88", "ED"}).exitCode, 0);
    const Bytes both = d88test::readFile(image);
    ASSERT_NE(both, kDiskA);

    // A run that cannot be made is told as a failed run, from either thread.
    const auto put = [&](const char* from, const char* name) {
        try {
            return runIn(D88PUT_PATH, dir, {"-C", from, "image.d88", name});
        } catch (const std::exception& failure) {
            RunResult failed;
            failed.err = failure.what();
            return failed;
        }
    };
    for (int round = 0; round < 100; ++round) {
        d88test::writeFile(image, kDiskA);
        RunResult second;
        std::jthread other([&] { second = put("b", "ED"); });
        const RunResult first = put("a", "MAIN");
        other.join();
        ASSERT_EQ(first.exitCode, 0) << "round " << round << ": " << first.err;
        ASSERT_EQ(second.exitCode, 0) << "round " << round << ": " << second.err;
        ASSERT_TRUE(d88test::readFile(image) == both) << "round " << round << ": a change was lost";
    }
    std::vector<std::string> expected = {"a", "b", "image.d88"};
    EXPECT_EQ(dir.entries(), expected);
}

// A put that waits for another holder of the image says so once, after a second; --wait
// bounds the wait, and then nothing is written. The image is held under each name it has.
TEST(LockWait, AnotherHolderIsSaidAndBoundsTheWait) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    cutAndChange(dir, "a", "MAIN", 100);
    const std::vector<std::string> before = dir.entries();
    platform::Lock held = platform::kNoLock;
    ASSERT_EQ(platform::lockForReplacing(image.c_str(), held, nullptr), 0);
    ASSERT_NE(held, platform::kNoLock);

    const RunResult patient = runIn(D88PUT_PATH, dir, {"--wait=1.3", "-C", "a", "image.d88", "MAIN"});
    EXPECT_EQ(patient.exitCode, 1);
    EXPECT_EQ(patient.out, "");
    EXPECT_EQ(patient.err,
              "d88put: waiting for image.d88: another program holds it\n"
              "d88put: image.d88 is held by another program; nothing was written\n");
    for (const std::string& name : {std::string("image.d88"), std::string("./image.d88"), image}) {
        const RunResult hasty = runIn(D88PUT_PATH, dir, {"--wait", "0", "-C", "a", name, "MAIN"});
        EXPECT_EQ(hasty.exitCode, 1) << name;
        EXPECT_EQ(hasty.err, "d88put: " + name + " is held by another program; nothing was written\n")
            << name;
    }
    EXPECT_EQ(d88test::readFile(image), kDiskA);
    EXPECT_EQ(dir.entries(), before);

    platform::unlock(held);
    const RunResult free = runIn(D88PUT_PATH, dir, {"--wait=0", "-C", "a", "image.d88", "MAIN"});
    EXPECT_EQ(free.exitCode, 0) << free.err;
    EXPECT_NE(d88test::readFile(image), kDiskA);
}

// Disk 1's track 24 entry points back into disk 0's track 24: a read of disk 1 finds disk 0's
// sectors there, but a put into disk 1 must never write them.
TEST(DiskBounds, PutNeverWritesIntoAnotherDisk) {
    TempDir dir;
    const auto entry24 = [](const Bytes& disk) {
        const std::size_t at = 0x20 + 4 * 24;
        return static_cast<std::int32_t>(disk[at] | disk[at + 1] << 8 | disk[at + 2] << 16 | disk[at + 3] << 24);
    };
    const std::int32_t intoDisk0 = entry24(kDiskA) - static_cast<std::int32_t>(kDiskA.size());
    const Bytes original = d88test::concat({kDiskA, d88test::diskA().trackOffset(24, intoDisk0).build()});
    const std::string image = dir.image(original);
    cutAndChange(dir, "work", "MAIN", 0);

    const RunResult put = runIn(D88PUT_PATH, dir, {"-d", "1", "-C", "work", "image.d88", "MAIN"});
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err, "d88put: disk 1's MAIN lies outside disk 1: track 24 sector 2 is not in the disk's bytes\n");
    EXPECT_EQ(put.out, "");
    EXPECT_TRUE(d88test::readFile(image) == original);
    // Disk 0's own MAIN goes where it belongs, and disk 1 reads it back from there.
    EXPECT_EQ(runIn(D88PUT_PATH, dir, {"-d", "0", "-C", "work", "image.d88", "MAIN"}).exitCode, 0);
    fs::create_directory(dir.file("again"));
    EXPECT_EQ(runIn(D88CUT_PATH, dir, {"-d", "1", "-C", "again", "image.d88"}).exitCode, 0);
    EXPECT_EQ(d88test::readFile(dir.file("again/MAIN")), d88test::readFile(dir.file("work/MAIN")));
}

// One join of a directory and a name for every program: a path too long is refused, never
// cut short to name another file. "././...": 4,091 characters that name the current directory.
TEST(LongPaths, JoinedPathTooLongIsRefused) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    cutAndChange(dir, "work", "MAIN", 0);
    std::string deep = ".";
    while (deep.size() < 4091) deep += "/.";
    ASSERT_EQ(deep.size(), 4091u);
    // Shortened by one character, the path would name MAI.
    fs::copy_file(dir.file("work/MAIN"), dir.file("MAI"));

    const RunResult put = runIn(D88PUT_PATH, dir, {"-C", deep, "image.d88", "MAIN"});
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err, "d88put: cannot read MAIN in " + deep + ": File name too long\n");
    EXPECT_TRUE(d88test::readFile(image) == kDiskA);

    const RunResult cut = runIn(D88CUT_PATH, dir, {"-C", deep, "image.d88"});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.err.find("d88cut: cannot write MAIN: File name too long\n"), std::string::npos);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"MAI", "image.d88", "work"}));
}

// Paths longer than the old limit of 260 characters are read and written (Windows included).
TEST(LongPaths, ImageAndFilesDeepInDirectories) {
    TempDir dir;
    std::string deep = dir.path();
    while (deep.size() < 320) deep += "/" + std::string(40, 'd');
    fs::create_directories(d88test::pathOf(deep));
    d88test::writeFile(deep + "/image.d88", kDiskA);
    const RunResult cut = runIn(D88CUT_PATH, dir, {"-C", deep, deep + "/image.d88"});
    EXPECT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_EQ(d88test::readFile(deep + "/MAIN"), d88test::standardRun(24, 2, 2048));
    Bytes main = d88test::readFile(deep + "/MAIN");
    main[5] ^= 0x5A;
    d88test::writeFile(deep + "/MAIN", main);
    const RunResult put = runIn(D88PUT_PATH, dir, {"-C", deep, deep + "/image.d88", "MAIN"});
    EXPECT_EQ(put.exitCode, 0) << put.err;
    EXPECT_NE(d88test::readFile(deep + "/image.d88"), kDiskA);
}

// How many disks a program said it cut short.
int warnedDisks(const std::string& err, const char* program) {
    int disks = 0;
    const std::string tail =
        ": its tracks lead further than a real disk's and the image's budget for reading them is spent; "
        "sectors further on count as missing\n";
    for (int disk = 0; disk < 64; ++disk)
        disks += err.find(std::string(program) + ": warning: disk " + std::to_string(disk) + tail) != std::string::npos;
    return disks;
}

// An image whose every track leads into one chain of 62,900 records: every program finishes
// after a bounded number of records, says of each disk that it was cut short, and lists at
// most 64 IDs of a track.
TEST(HostileLayout, EveryProgramSaysWhichDisksItCutShort) {
    if (const std::string why = platform::lacksUnixTools(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string image = dir.file("hostile.d88");
    ASSERT_EQ(d88test::runProgram("/usr/bin/env", {"env", "python3", D88CUT_SOURCE_DIR "/tests/hostile_image.py", image})
                  .exitCode,
              0);
    const RunResult cut = runIn(D88CUT_PATH, dir, {"hostile.d88"});
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(warnedDisks(cut.err, "d88cut"), 64);
    const RunResult info = runIn(D88INFO_PATH, dir, {"--json", "--tracks", "hostile.d88"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(warnedDisks(info.err, "d88info"), 64);
    EXPECT_NE(info.out.find("\"recordBudgetSpent\": true"), std::string::npos);
    // No track lists more than 64 IDs, and the long ones list exactly 64.
    int longest = 0;
    for (std::size_t at = info.out.find("\"ids\": ["); at != std::string::npos; at = info.out.find("\"ids\": [", at + 1)) {
        int depth = 1;
        int ids = 0;
        for (std::size_t position = at + 8; depth > 0 && position < info.out.size(); ++position) {
            if (info.out[position] == '[' && ++depth == 2) ++ids;
            if (info.out[position] == ']') --depth;
        }
        longest = std::max(longest, ids);
    }
    EXPECT_EQ(longest, 64);
    d88test::writeFile(dir.file("MAIN"), d88test::standardRun(24, 2, 2048));
    const RunResult put = runIn(D88PUT_PATH, dir, {"-n", "hostile.d88", "MAIN"});
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_GE(warnedDisks(put.err, "d88put"), 1);
}

// An image whose every track leads to one chain of 64 records of 65,535 bytes each: few enough
// records for any budget of records, yet each walk would step over 4 MB and each digest read
// it. Every program and option finishes within the budget of bytes, and says so of each disk.
TEST(HostileLayout, WideRecordsAreBoundedByTheImagesBytes) {
    if (const std::string why = platform::lacksUnixTools(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string image = dir.file("wide.d88");
    ASSERT_EQ(d88test::runProgram("/usr/bin/env",
                                  {"env", "python3", D88CUT_SOURCE_DIR "/tests/hostile_image.py", "--wide", image})
                  .exitCode,
              0);
    d88test::writeFile(dir.file("MAIN"), d88test::standardRun(24, 2, 2048));
    // A look at each boot sector walks the whole chain of the first two disks within the
    // budget; the many walks of d88info spend it on disk 0 already.
    struct Run {
        const char* program;
        const char* name;
        std::vector<std::string> args;
        int cutShort;
    };
    const Run runs[] = {
        {D88CUT_PATH, "d88cut", {"wide.d88"}, 62},
        {D88INFO_PATH, "d88info", {"--json", "--map", "--hash", "--tracks", "wide.d88"}, 64},
        {D88INFO_PATH, "d88info", {"--map", "--hash", "wide.d88"}, 64},
        {D88PUT_PATH, "d88put", {"-n", "wide.d88", "MAIN"}, 62},
    };
    for (const Run& run : runs) {
        const RunResult result = runIn(run.program, dir, run.args);
        EXPECT_EQ(warnedDisks(result.err, run.name), run.cutShort) << run.args[0] << "\n" << result.err;
    }
}

// A track of 70 records lists its first 64 IDs and counts the rest, in text and in JSON.
TEST(HostileLayout, LongTrackListsSixtyFourIds) {
    TempDir dir;
    d88test::DiskBuilder disk = d88test::diskA();
    for (int r = 17; r <= 70; ++r) disk.addSector(3, {1, 1, r, 1, Bytes(16, 0x11), {}, {}});
    dir.image(disk.build());
    const RunResult text = runIn(D88INFO_PATH, dir, {"--tracks", "image.d88"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find(" 1/1/64/1 ... 6 more\n"), std::string::npos);
    EXPECT_EQ(text.out.find("1/1/65/1"), std::string::npos);
    const RunResult json = runIn(D88INFO_PATH, dir, {"--json", "--tracks", "image.d88"});
    EXPECT_NE(json.out.find("[1, 1, 64, 1]], \"moreIds\": 6}"), std::string::npos);
    EXPECT_EQ(text.err + json.err, "");
}

// A path's control bytes never reach the terminal as themselves.
TEST(PathsInMessages, ControlBytesAreShownEscaped) {
    TempDir dir;
    const auto raw = [](const std::string& text) {
        return std::any_of(text.begin(), text.end() - 1, [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; });
    };
    // Windows refuses such names where POSIX finds no such file: the path is shown alike.
    const std::string missing = "a\x1b[31mb\n\x7f.d88";
    const RunResult info = runIn(D88INFO_PATH, dir, {missing});
    EXPECT_EQ(info.err.rfind("d88info: cannot open a\\x1B[31mb\\x0A\\x7F.d88: ", 0), 0u) << info.err;
    EXPECT_FALSE(raw(info.err)) << info.err;
    const RunResult put = runIn(D88PUT_PATH, dir, {"-C", "x\ty", dir.image(kDiskA)});
    EXPECT_NE(put.err.find(" x\\x09y"), std::string::npos) << put.err;
    EXPECT_FALSE(raw(put.err)) << put.err;
    if (const std::string why = platform::lacksPosixFiles(); !why.empty()) GTEST_SKIP() << why;
    // A name with control bytes is a valid name on POSIX: its report line stays one line.
    const std::string named = "c\rd\x1b]0;title\x07.d88";
    dir.image(kDiskA, named);
    dir.image(kDiskA, "plain.d88");
    const RunResult both = runIn(D88INFO_PATH, dir, {named, "plain.d88"});
    EXPECT_EQ(both.exitCode, 0);
    EXPECT_EQ(both.out.rfind("c\\x0Dd\\x1B]0;title\\x07.d88:\n", 0), 0u) << both.out;
}

}  // namespace

namespace {

// The platform's path syntax, which every program uses: the same rules everywhere, and on a
// platform where a backslash separates names, drives and servers too.
TEST(PlatformPaths, JoinLastComponentAndAbsolute) {
    char out[platform::kLongestPath + 1];
    const auto join = [&](const char* directory, const char* name) {
        return platform::joinPath(directory, name, out, sizeof out) == 0 ? std::string(out) : std::string("refused");
    };
    EXPECT_EQ(join("dir", "MAIN"), "dir/MAIN");
    EXPECT_EQ(join("dir/", "MAIN"), "dir/MAIN");
    EXPECT_EQ(join(nullptr, "MAIN"), "MAIN");
    EXPECT_EQ(join("dir", "/abs/MAIN"), "/abs/MAIN");
    EXPECT_EQ(join(std::string(4091, 'd').c_str(), "MAIN"), "refused");
    EXPECT_EQ(join(std::string(4091, 'd').c_str(), "ED"), std::string(4091, 'd') + "/ED");
    EXPECT_STREQ(platform::lastComponent("a/b/MAIN"), "MAIN");
    EXPECT_STREQ(platform::lastComponent("MAIN"), "MAIN");
    EXPECT_TRUE(platform::isAbsolutePath("/x"));
    EXPECT_FALSE(platform::isAbsolutePath("x/y"));
    if (std::string(platform::lastComponent("work\\MAIN")) != "MAIN") {
        EXPECT_FALSE(platform::isAbsolutePath("C:\\x"));
        GTEST_SKIP() << "a backslash is part of a name on this platform";
    }
    EXPECT_TRUE(platform::isAbsolutePath("C:\\x"));
    EXPECT_TRUE(platform::isAbsolutePath("c:/x"));
    EXPECT_TRUE(platform::isAbsolutePath("\\\\server\\share\\x"));
    EXPECT_FALSE(platform::isAbsolutePath("C:x"));
    EXPECT_STREQ(platform::lastComponent("C:MAIN"), "MAIN");
    EXPECT_STREQ(platform::lastComponent("Z:\\tmp\\MAIN"), "MAIN");
    EXPECT_EQ(join("dir\\", "MAIN"), "dir\\MAIN");
    EXPECT_EQ(join("dir", "C:\\x\\MAIN"), "C:\\x\\MAIN");
}

// d88put takes a NAME with the platform's own separators: work\MAIN, or a drive's full path.
TEST(PlatformPaths, PutTakesBackslashPathsWhereTheyAreSeparators) {
    if (std::string(platform::lastComponent("work\\MAIN")) != "MAIN")
        GTEST_SKIP() << "a backslash is part of a name on this platform";
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    cutAndChange(dir, "work", "MAIN", 3);
    const RunResult relative = runIn(D88PUT_PATH, dir, {"image.d88", "work\\MAIN"});
    EXPECT_EQ(relative.exitCode, 0) << relative.err;
    const Bytes once = d88test::readFile(image);
    EXPECT_NE(once, kDiskA);
    d88test::writeFile(image, kDiskA);
    const std::string absolute = d88test::textOf(fs::absolute(d88test::pathOf(dir.file("work/MAIN"))).make_preferred());
    ASSERT_TRUE(platform::isAbsolutePath(absolute.c_str())) << absolute;
    const RunResult full = runIn(D88PUT_PATH, dir, {"-C", "elsewhere", "image.d88", absolute});
    EXPECT_EQ(full.exitCode, 0) << full.err;
    EXPECT_EQ(d88test::readFile(image), once);
}

}  // namespace
