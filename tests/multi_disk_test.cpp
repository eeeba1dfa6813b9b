// Images that hold several disk A's or more disks than are read: what d88cut cuts and says,
// its -d and -C options, what d88put refuses to guess, and the warning of every program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::DiskBuilder;
using d88test::RunResult;
using d88test::TempDir;

const std::string& kRecognised = d88test::kRecognisedMessage;
const std::string kAllCut = kRecognised + "cutting ... OP\ncutting ... MAIN\ncutting ... SUB\ncutting ... ED\n";
const char* const kNames[] = {"OP", "MAIN", "SUB", "ED"};

using d88test::runIn;

// A disk A whose MAIN (track 24, sector 2 on) starts with the given byte.
Bytes diskAWithMainByte(std::uint8_t byte) {
    DiskBuilder disk = d88test::diskA();
    disk.sector(24, 1).data[0] = byte;
    return disk.build();
}

const Bytes kDiskA = d88test::diskA().build();
const Bytes kOther = d88test::bootDisk("OTHER SYSTEM    ").build();

TEST(SeveralDiskA, LaterDifferentFileIsSaidToReplaceTheEarlierOne) {
    TempDir dir;
    // Disk 0 and disk 3 differ in MAIN only; disk 2 is a copy of disk 0; disk 1 is no disk A.
    const Bytes changed = diskAWithMainByte(0xEE);
    const std::string image = dir.image(d88test::concat({kDiskA, kOther, kDiskA, changed}));
    const RunResult result = runIn(D88CUT_PATH, dir, {image});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kAllCut + kAllCut + kAllCut);
    // Compared with the latest earlier cut, disk 2, once, for MAIN alone.
    EXPECT_EQ(result.err, "d88cut: warning: disk 3 is disk A too: its MAIN replaces the one cut from disk 2\n");
    EXPECT_EQ(d88test::readFile(dir.file("MAIN"))[0], 0xEE);

    // Merged into one stream, the warning stands right after its file's progress line.
    d88test::RunOptions merged;
    merged.workDir = dir.path();
    merged.mergeOutput = true;
    const RunResult together = d88test::runProgram(D88CUT_PATH, {"d88cut", image}, merged);
    EXPECT_EQ(together.out, kAllCut + kAllCut + kRecognised + "cutting ... OP\ncutting ... MAIN\n" +
                                "d88cut: warning: disk 3 is disk A too: its MAIN replaces the one cut from disk 2\n" +
                                "cutting ... SUB\ncutting ... ED\n");
}

TEST(SeveralDiskA, ChosenDiskAndDirectory) {
    TempDir dir;
    const std::string image = dir.image(d88test::concat({kDiskA, kOther, diskAWithMainByte(0xEE)}));
    fs::create_directory(dir.file("out"));
    struct Case {
        std::vector<std::string> args;
        std::uint8_t mainByte;
    };
    // Every spelling of the options, before or after the image.
    const std::uint8_t first = d88test::sectorPattern(24, 2)[0];
    const std::vector<Case> cases = {
        {{"-d", "2", "-C", "out", image}, 0xEE},
        {{"-d2", "-Cout", image}, 0xEE},
        {{"--disk", "0", "--directory", "out", image}, first},
        {{"--disk=2", "--directory=out/", image}, 0xEE},
        {{image, "-C", "out", "-d", "0"}, first},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir.file("out"));
        fs::create_directory(dir.file("out"));
        const RunResult result = runIn(D88CUT_PATH, dir, c.args);
        EXPECT_EQ(result.exitCode, 0) << c.args[0] << c.args[1];
        EXPECT_EQ(result.out, kAllCut);
        EXPECT_EQ(result.err, "");
        for (const char* name : kNames) EXPECT_TRUE(fs::exists(dir.file("out/") + name)) << name;
        const Bytes main = d88test::readFile(dir.file("out/MAIN"));
        ASSERT_EQ(main.size(), 2048u);
        EXPECT_EQ(main[0], c.mainByte);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"image.d88", "out"}));
}

TEST(SeveralDiskA, CutRefusalsWriteNothing) {
    TempDir dir;
    const std::string image = dir.image(d88test::concat({kDiskA, kOther}));
    const std::string usage = "Usage: d88cut [d88file]\n";
    DiskBuilder shortBoot = d88test::bootDisk(d88test::kSystemName);
    shortBoot.sector(0, 0).data.resize(10);
    const std::string noBoot = dir.image(d88test::concat({kDiskA, DiskBuilder().addStandardTrack(1).build()}), "noboot.d88");
    const std::string shortOne = dir.image(d88test::concat({kDiskA, shortBoot.build()}), "short.d88");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"-d", "1", image},
         "d88cut: disk 1 of " + image +
             " is not disk A: its system name is \"OTHER SYSTEM    \", not \"ZOREN       Sys \"\n"},
        {{"-d", "1", noBoot}, "d88cut: disk 1 of " + noBoot + " is not disk A: no boot sector: track 0 sector 1 is missing\n"},
        {{"-d", "1", shortOne},
         "d88cut: disk 1 of " + shortOne + " is not disk A: no boot sector: track 0 sector 1 holds only 10 bytes\n"},
        {{"-d", "2", image}, "d88cut: " + image + " has no disk 2: it holds 2 disks (0 and 1)\n"},
        {{"-C", "missing", image}, "d88cut: cannot write into missing: No such file or directory\n"},
        {{"-C", "image.d88", image}, "d88cut: cannot write into image.d88: Not a directory\n"},
        // Every wrong command line gets the one usage line, after the wrong option's own.
        {{"-d", "x", image}, usage},
        {{"-d", image}, usage},
        {{"-x", image}, "d88cut: unknown option '-x'\n" + usage},
        {{"--disk=0", image, image}, usage},
        {{"--json=1", image}, "d88cut: --json takes no value\n" + usage},
        {{"-C", "", image}, usage},
    };
    for (const Case& c : cases) {
        const RunResult result = runIn(D88CUT_PATH, dir, c.args);
        EXPECT_EQ(result.exitCode, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"image.d88", "noboot.d88", "short.d88"}));
}

TEST(SeveralDiskA, PutRefusesToGuessBetweenDifferentDisks) {
    // The round trip of a user: cut every disk A, put back without -d.
    TempDir dir;
    const Bytes original = d88test::concat({kDiskA, diskAWithMainByte(0xEE)});
    const std::string image = dir.image(original);
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {image}).exitCode, 0);
    RunResult result = runIn(D88PUT_PATH, dir, {image});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "d88put: " + image + " holds different files in its disk A's: MAIN differs between disks 0 "
                          "and 1; choose one with -d N, or all of them with -d all\n");
    EXPECT_EQ(d88test::readFile(image), original);

    // Files the disks agree on are put into both (here they change nothing); -d chooses one
    // for the others.
    result = runIn(D88PUT_PATH, dir, {"-n", image, "OP", "SUB"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("SUB unchanged in disk 1\n" + image + " unchanged: every file holds these bytes already "
                              "(dry run: nothing written)\n"),
              std::string::npos)
        << result.out;
    result = runIn(D88PUT_PATH, dir, {"-d1", image});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(d88test::readFile(image), original);
}

TEST(SeveralDiskA, PutReadsFilesFromADirectoryOrByPath) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    fs::create_directory(dir.file("work"));
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {"-C", "work", image}).exitCode, 0);
    Bytes main = d88test::readFile(dir.file("work/MAIN"));
    main[0] = 0x4E;
    d88test::writeFile(dir.file("work/MAIN"), main);

    RunResult result = runIn(D88PUT_PATH, dir, {"-o", "a.d88", image, "work/MAIN"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "disk 0: MAIN into track 24 sector 2, 8 sectors\nwrote a.d88: MAIN into disk 0\n");
    result = runIn(D88PUT_PATH, dir, {"-C", "work", "-o", "b.d88", image});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(d88test::readFile(dir.file("a.d88")), d88test::readFile(dir.file("b.d88")));
    fs::create_directory(dir.file("check"));
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {"-C", "check", "a.d88"}).exitCode, 0);
    EXPECT_EQ(d88test::readFile(dir.file("check/MAIN")), main);

    fs::create_directory(dir.file("empty"));
    result = runIn(D88PUT_PATH, dir, {"-C", "empty", image});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "d88put: none of OP, MAIN, SUB, ED is in empty\n");
    result = runIn(D88PUT_PATH, dir, {image, "work/BOOT"});
    EXPECT_EQ(result.err, "d88put: unknown file work/BOOT: it must be OP, MAIN, SUB or ED\n");
}

TEST(MoreThan64Disks, EveryProgramSaysSoOnce) {
    TempDir dir;
    const Bytes small = d88test::bootDisk(d88test::kSystemName).build();
    const std::string image = dir.image(d88test::repeat(small, 65));
    const std::string exactly = dir.image(d88test::repeat(small, 64), "sixty-four.d88");
    const std::string warning = "warning: " + image + " holds more than 64 disks; only the first 64 are read\n";

    const RunResult cut = runIn(D88CUT_PATH, dir, {image});
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(cut.err.rfind("d88cut: " + warning, 0), 0u) << cut.err.substr(0, 200);
    EXPECT_EQ(cut.err.find("holds more", 100), std::string::npos);

    const RunResult info = runIn(D88INFO_PATH, dir, {image});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.err, "d88info: " + warning);
    EXPECT_NE(info.out.find("\n64 disks, 64 of them disk A; the file holds more than 64 disks, only the first 64 are read\n"),
              std::string::npos);
    const RunResult json = runIn(D88INFO_PATH, dir, {"--json", image, exactly});
    EXPECT_NE(json.out.find("\"moreDisks\": true"), std::string::npos);
    EXPECT_NE(json.out.find("\"moreDisks\": false"), std::string::npos);
    EXPECT_EQ(json.err, "d88info: " + warning);

    d88test::writeFile(dir.file("MAIN"), Bytes(2048));
    const RunResult put = runIn(D88PUT_PATH, dir, {"-n", image, "MAIN"});
    EXPECT_EQ(put.err.rfind("d88put: " + warning, 0), 0u);

    // Exactly 64 disks, or bytes too few for a 65th header after them: nothing to say.
    EXPECT_EQ(runIn(D88INFO_PATH, dir, {exactly}).err, "");
    // A size field of 0 fills the catalogue with one disk, and the file holds no other.
    const std::string zero = dir.image(d88test::bootDisk(d88test::kSystemName).diskSize(0).build(), "zero.d88");
    EXPECT_EQ(runIn(D88CUT_PATH, dir, {zero}).err.find("holds more"), std::string::npos);
}

// Paths reach the JSON document as JSON strings a script can open again.
TEST(InfoJson, PathsAreJsonStrings) {
    // Python's own JSON parser opens each path again; the names hold a quote, a backslash and a tab.
    if (const std::string lacks = platform::lacksUnixTools(); !lacks.empty()) GTEST_SKIP() << lacks;
    TempDir dir;
    const std::vector<std::string> names = {"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 disk \"1\"\\.d88", "bad\xFF\xE3\x82.d88",
                                            "tab\there.d88"};
    std::vector<std::string> args = {"--json"};
    for (const std::string& name : names) args.push_back(dir.image(kOther, name));
    d88test::RunOptions options;
    options.workDir = dir.path();
    options.stdoutPath = dir.file("report.json");
    std::vector<std::string> argv = {"d88info"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(d88test::runProgram(D88INFO_PATH, argv, options).exitCode, 0);
    const char script[] = R"(
import json, os, sys
for image in json.load(open(sys.argv[1], encoding="utf-8"))["images"]:
    path = bytes.fromhex(image["pathBytes"]) if "pathBytes" in image else image["path"].encode()
    print(ascii(image["path"]), os.path.exists(path))
)";
    d88test::writeFile(dir.file("paths.py"), Bytes(std::begin(script), std::end(script) - 1));
    const RunResult facts =
        d88test::runProgram("/usr/bin/env", {"env", "python3", dir.file("paths.py"), dir.file("report.json")});
    ASSERT_EQ(facts.exitCode, 0) << facts.err;
    const std::string root = dir.path();
    // Each byte that is not UTF-8 is one U+FFFD: FF, then E3 82 cut short by the dot.
    EXPECT_EQ(facts.out, "'" + root + "/\\u30b2\\u30fc\\u30e0 disk \"1\"\\\\.d88' True\n'" + root +
                             "/bad\\ufffd\\ufffd\\ufffd.d88' True\n'" + root + "/tab\\there.d88' True\n");
}

}  // namespace
