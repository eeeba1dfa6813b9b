// The patch workflow as users meet it: cut again without losing an edit, d88info on files that
// are no D88 image at all, and the help a user reaches for first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/version.h"
#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::RunResult;
using d88test::TempDir;
using d88test::runIn;

const std::string kAllCut =
    d88test::kRecognisedMessage + "cutting ... OP\ncutting ... MAIN\ncutting ... SUB\ncutting ... ED\n";

// An edited file is kept, with a warning; an equal one is not even rewritten; a missing one is
// cut as always.
TEST(NoClobber, KeepsEditsAndLeavesEqualFilesUntouched) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-n"}, {"--no-clobber", "-C", "."}}) {
        TempDir dir;
        dir.image(d88test::diskA().build());
        ASSERT_EQ(runIn(D88CUT_PATH, dir, {"image.d88"}).exitCode, 0);
        Bytes edited = d88test::readFile(dir.file("MAIN"));
        edited[5] ^= 0x20;
        d88test::writeFile(dir.file("MAIN"), edited);
        fs::last_write_time(d88test::pathOf(dir.file("OP")),
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
        // As the file system keeps it, in its own precision.
        const auto old = fs::last_write_time(d88test::pathOf(dir.file("OP")));
        fs::remove(d88test::pathOf(dir.file("SUB")));

        std::vector<std::string> args = options;
        args.push_back("image.d88");
        const RunResult again = runIn(D88CUT_PATH, dir, args);
        EXPECT_EQ(again.exitCode, 0) << options[0];
        EXPECT_EQ(again.out, d88test::kRecognisedMessage +
                                 "unchanged ... OP\nkeeping ... MAIN\ncutting ... SUB\nunchanged ... ED\n");
        EXPECT_EQ(again.err, "d88cut: warning: MAIN exists and differs from disk 0's; kept\n");
        EXPECT_EQ(d88test::readFile(dir.file("MAIN")), edited);
        EXPECT_EQ(fs::last_write_time(d88test::pathOf(dir.file("OP"))), old);
        EXPECT_EQ(d88test::readFile(dir.file("SUB")), d88test::standardRun(59, 1, 5376));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ED", "MAIN", "OP", "SUB", "image.d88"}));
    }
}

// A file there that the user cannot read may be an edit as well: kept, with the reason, and
// the run still succeeds; the files it could compare go on as before.
TEST(NoClobber, KeepsFilesItCannotRead) {
    if (const std::string lacks = platform::lacksOrdinaryUser(); !lacks.empty()) GTEST_SKIP() << lacks;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0777));
    dir.image(d88test::diskA().build());
    const Bytes secret(2048, 0x5A);
    struct Unreadable {
        const char* name;
        unsigned mode;
    };
    for (const Unreadable& file : {Unreadable{"MAIN", 0200}, Unreadable{"SUB", 0000}}) {
        d88test::writeFile(dir.file(file.name), secret);
        if (platform::isPrivileged()) {
            ASSERT_EQ(platform::setOwner(dir.file(file.name), d88test::kNobody, d88test::kNobody), 0);
        }
        fs::permissions(dir.file(file.name), fs::perms(file.mode));
    }
    d88test::RunOptions options;
    options.unprivileged = true;
    const RunResult cut = runIn(D88CUT_PATH, dir, {"-n", "image.d88"}, options);
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(cut.out, d88test::kRecognisedMessage + "cutting ... OP\nkeeping ... MAIN\nkeeping ... SUB\ncutting ... ED\n");
    EXPECT_EQ(cut.err,
              "d88cut: warning: MAIN exists and cannot be read (Permission denied); kept\n"
              "d88cut: warning: SUB exists and cannot be read (Permission denied); kept\n");
    for (const char* name : {"MAIN", "SUB"}) {
        fs::permissions(dir.file(name), fs::perms(0600));
        EXPECT_EQ(d88test::readFile(dir.file(name)), secret) << name;
    }
    EXPECT_EQ(d88test::readFile(dir.file("ED")), d88test::standardRun(74, 12, 16128));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ED", "MAIN", "OP", "SUB", "image.d88"}));
}

// Several disk A's without clobbering: a later disk's file replaces an earlier one's only when
// it was written; kept, it is said to be kept, and never to replace anything.
TEST(NoClobber, SeveralDiskAsSayWhatBecameOfEachFile) {
    TempDir dir;
    d88test::DiskBuilder other = d88test::diskA();
    other.sector(24, 1).data[0] ^= 0xFF;  // disk 1's MAIN differs from disk 0's
    dir.image(d88test::concat({d88test::diskA().build(), other.build()}));
    const Bytes edited(2048, 0x11);
    d88test::writeFile(dir.file("MAIN"), edited);
    const RunResult cut = runIn(D88CUT_PATH, dir, {"-n", "image.d88"});
    EXPECT_EQ(cut.exitCode, 0);
    const std::string disk = d88test::kRecognisedMessage + "cutting ... OP\nkeeping ... MAIN\ncutting ... SUB\ncutting ... ED\n";
    const std::string again = d88test::kRecognisedMessage + "unchanged ... OP\nkeeping ... MAIN\nunchanged ... SUB\nunchanged ... ED\n";
    EXPECT_EQ(cut.out, disk + again);
    EXPECT_EQ(cut.err,
              "d88cut: warning: MAIN exists and differs from disk 0's; kept\n"
              "d88cut: warning: MAIN exists and differs from disk 1's; kept\n");
    EXPECT_EQ(d88test::readFile(dir.file("MAIN")), edited);

    // Without -n, disk 1's MAIN replaces disk 0's, and says so.
    const RunResult plain = runIn(D88CUT_PATH, dir, {"image.d88"});
    EXPECT_EQ(plain.err, "d88cut: warning: disk 1 is disk A too: its MAIN replaces the one cut from disk 0\n");
}

}  // namespace

namespace {

// A header whose size field is size and whose every track entry is entry, and nothing else.
Bytes bareHeader(std::uint32_t size, std::int32_t entry, std::size_t fileLength) {
    d88test::DiskBuilder disk;
    disk.diskSize(static_cast<std::int32_t>(size));
    for (int track = 0; track < 164; ++track) disk.trackOffset(track, entry);
    Bytes bytes = disk.build();
    bytes.resize(fileLength, 0);
    return bytes;
}

// Bytes that look like nothing: the same for a seed on every run.
Bytes noise(std::size_t length, std::uint32_t seed) {
    Bytes bytes(length);
    for (std::uint8_t& byte : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// A disk's header bytes as a writer might leave them: write-protect (0x1A) and media (0x1B).
Bytes withHeaderBytes(Bytes disk, std::uint8_t protect, std::uint8_t media) {
    disk[0x1A] = protect;
    disk[0x1B] = media;
    return disk;
}

// A file that is no D88 image at all is said to be none, with the reason: one plain line from
// d88info (and "notD88" in JSON), one line on standard error from d88cut, exit 0 from both.
// A file with a disk A anywhere is an image whatever its headers say; without one, a readable
// track and the header bytes D88 writers set make it one, truncated or not.
TEST(NotD88, SaysSoAndWhy) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string reason;  // empty: an image; "*": not one, for a reason the bytes decide
    };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.resize(3000, 0x5A);
    const std::string text = "# d88cut\n\nThe ZOREN disk set came on floppy disks; its users keep them as D88 files.\n";
    Bytes readme;
    for (int line = 0; line < 40; ++line) readme.insert(readme.end(), text.begin(), text.end());
    // A zip archive of one stored file of noise: local header, data, central directory, end.
    Bytes zip = {'P', 'K', 3, 4, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0xD0, 0x07, 0, 0,
                 0xD0, 0x07, 0, 0, 8, 0, 0, 0, 'n', 'o', 'i', 's', 'e', '.', 'b', 'n'};
    const Bytes zipData = noise(2000, 7);
    zip.insert(zip.end(), zipData.begin(), zipData.end());
    const Bytes zipEnd = {'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0, 0x2E, 0, 0, 0, 0x04, 0x08, 0, 0, 0, 0};
    zip.insert(zip.end(), zipEnd.begin(), zipEnd.end());
    const Bytes diskA = d88test::diskA().build();
    const Bytes other = d88test::bootDisk("SOMETHING ELSE  ").build();
    const std::vector<Case> cases = {
        {"empty", {}, "the file holds no whole disk header"},
        {"text", readme, "*"},
        {"png", png, "disk 0's size field, 1515870810, runs past the end of the file (3000 bytes)"},
        {"zip", zip, "*"},
        {"zeros", Bytes(100000, 0), "disk 0's size field is 0"},
        {"noise_1k", noise(1000, 1), "*"},
        {"noise_64k", noise(65536, 2), "*"},
        {"noise_3m", noise(3 << 20, 3), "*"},
        {"size_zero", bareHeader(0, 0x2B0, 2000), "disk 0's size field is 0"},
        {"size_before_header", bareHeader(100, 0x2B0, 700), "disk 0's size field, 100, ends before its 688-byte header does"},
        {"size_unsigned", bareHeader(0xF0000000u, 0x2B0, 2000),
         "disk 0's size field, 4026531840, runs past the end of the file (2000 bytes)"},
        {"tracks_outside", bareHeader(2000, 5000, 2000), "none of disk 0's track entries points at a record inside the file"},
        {"truncated_image", d88test::truncated(diskA, 5000), ""},
        {"disk_a_odd_header", withHeaderBytes(diskA, 0x42, 0x99), ""},
        {"disk_a_after_odd_disk", d88test::concat({withHeaderBytes(other, 0x42, 0x99), diskA}), ""},
        {"no_disk_a_written_by_a_writer", withHeaderBytes(other, 0x10, 0x40), ""},
        {"no_disk_a_odd_protect", withHeaderBytes(other, 0x01, 0x10),
         "no disk A, and disk 0's write-protect byte is 0x01, neither 0x00 nor 0x10"},
        {"no_disk_a_odd_media", withHeaderBytes(other, 0x00, 0x11),
         "no disk A, and disk 0's media byte is 0x11, none of 0x00, 0x10, 0x20, 0x30 and 0x40"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.image(c.bytes, c.name);
        const RunResult info = runIn(D88INFO_PATH, dir, {c.name});
        EXPECT_EQ(info.exitCode, 0) << c.name;
        const RunResult json = runIn(D88INFO_PATH, dir, {"--json", c.name});
        const RunResult cut = runIn(D88CUT_PATH, dir, {c.name});
        EXPECT_EQ(cut.exitCode, 0) << c.name;
        if (c.reason.empty()) {
            EXPECT_EQ(info.out.find("not a D88 image"), std::string::npos) << c.name << info.out;
            EXPECT_EQ(json.out.find("notD88"), std::string::npos) << c.name;
            EXPECT_EQ(cut.err.find("not a D88 image"), std::string::npos) << c.name;
            continue;
        }
        const std::string prefix = c.name + ": not a D88 image: ";
        ASSERT_EQ(info.out.rfind(prefix, 0), 0u) << c.name << info.out;
        const std::string reason = info.out.substr(prefix.size(), info.out.size() - prefix.size() - 1);
        if (c.reason != "*") {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
        EXPECT_EQ(info.out, prefix + reason + "\n") << c.name;
        EXPECT_NE(json.out.find("\"notD88\": \"" + reason + "\", \"moreDisks\": false, \"disks\": []"), std::string::npos)
            << json.out;
        // d88cut cuts nothing and says the same in one line (after the warning of more than
        // 64 disks where a size of 0 chains the one header again and again).
        EXPECT_EQ(cut.out, "") << c.name;
        const std::string line = "d88cut: " + c.name + ": not a D88 image (" + reason + ")\n";
        ASSERT_GE(cut.err.size(), line.size()) << c.name;
        EXPECT_EQ(cut.err.substr(cut.err.size() - line.size()), line) << c.name;
    }
}

}  // namespace

namespace {

// d88sample never replaces a file unless given --force: an existing OUTPUT is kept, byte for
// byte, and named in the refusal.
TEST(Sample, ReplacesAnExistingOutputOnlyWithForce) {
    TempDir dir;
    const Bytes mine = {'m', 'i', 'n', 'e'};
    d88test::writeFile(dir.file("game.d88"), mine);
    const RunResult refused = runIn(D88SAMPLE_PATH, dir, {"game.d88"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "d88sample: game.d88 exists; give --force to replace it\n");
    EXPECT_EQ(d88test::readFile(dir.file("game.d88")), mine);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"game.d88"});  // no temporary file left
    const RunResult forced = runIn(D88SAMPLE_PATH, dir, {"--force", "game.d88", "2"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(d88test::readFile(dir.file("game.d88")), d88test::repeat(d88test::diskA().build(), 2));
    const RunResult fresh = runIn(D88SAMPLE_PATH, dir, {"new.d88"});
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_EQ(d88test::readFile(dir.file("new.d88")), d88test::diskA().build());
}

// The benchmark's images: disks of 80 tracks, and disk A's whose four files all differ.
TEST(Sample, ShorterDisksAndDisksThatDifferInEveryFile) {
    TempDir dir;
    ASSERT_EQ(runIn(D88SAMPLE_PATH, dir, {"--tracks", "80", "--differ=all", "short.d88", "3"}).exitCode, 0);
    const Bytes image = d88test::readFile(dir.file("short.d88"));
    ASSERT_EQ(image.size(), 3u * (0x2B0 + 80 * 16 * (16 + 256)));
    const RunResult cut = runIn(D88CUT_PATH, dir, {"--json", "short.d88"});
    EXPECT_EQ(cut.exitCode, 0) << cut.err;
    // Each later disk's four files replace the earlier ones, so each is said to.
    for (const char* name : {"OP", "MAIN", "SUB", "ED"})
        EXPECT_NE(cut.err.find(std::string("disk 2 is disk A too: its ") + name + " replaces"), std::string::npos)
            << name;
    const RunResult refused = runIn(D88SAMPLE_PATH, dir, {"--tracks", "79", "bad.d88"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.rfind("d88sample: --tracks must be 80 to 160, not '79'\n", 0), 0u) << refused.err;
}

// -h answers as --help where the first argument is never an image; d88sample tells its version
// and writes a Japanese name (on Windows through the wide-character entry).
TEST(Help, ShortFormAndTheSampleMaker) {
    TempDir dir;
    for (const char* program : {D88INFO_PATH, D88PUT_PATH, D88SAMPLE_PATH}) {
        const RunResult help = runIn(program, dir, {"-h"});
        EXPECT_EQ(help.exitCode, 0) << program;
        EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u) << program;
        EXPECT_EQ(help.out, runIn(program, dir, {"--help"}).out) << program;
    }
    EXPECT_EQ(runIn(D88SAMPLE_PATH, dir, {"--version"}).out, std::string("d88sample " D88CUT_VERSION "\n") + d88cut::licenseNotice());
    // For d88cut -h asks for help when no file has that name (d88cut's own table of cases
    // is in tool_test.cpp).
    EXPECT_EQ(runIn(D88CUT_PATH, dir, {"-h"}).out, runIn(D88CUT_PATH, dir, {"--help"}).out);
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.d88";  // 日本語.d88 in UTF-8
    ASSERT_EQ(runIn(D88SAMPLE_PATH, dir, {japanese}).exitCode, 0);
    EXPECT_EQ(d88test::readFile(dir.file(japanese)), d88test::diskA().build());
}

}  // namespace
