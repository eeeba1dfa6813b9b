// d88put run as a child process: round trips with d88cut, the bytes it may change and those it
// may not, and every refusal leaving the image and the output untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::DiskBuilder;
using d88test::RunResult;
using d88test::Sector;
using d88test::TempDir;

const char* const kNames[] = {"OP", "MAIN", "SUB", "ED"};

using d88test::runIn;

RunResult put(const TempDir& dir, const std::vector<std::string>& args, d88test::RunOptions options = {}) {
    return runIn(D88PUT_PATH, dir, args, options);
}

// Cuts image into dir with d88cut and answers the cut files, in table order.
std::vector<Bytes> cutFiles(const TempDir& dir, const std::string& image) {
    EXPECT_EQ(runIn(D88CUT_PATH, dir, {image}).exitCode, 0);
    std::vector<Bytes> files;
    for (const char* name : kNames) files.push_back(d88test::readFile(dir.file(name)));
    return files;
}

// Every byte of every file changed, so each byte put shows in a comparison of the images.
void invertFiles(const TempDir& dir) {
    for (const char* name : kNames) {
        Bytes bytes = d88test::readFile(dir.file(name));
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(~byte);
        d88test::writeFile(dir.file(name), bytes);
    }
}

std::size_t differingBytes(const Bytes& a, const Bytes& b) {
    EXPECT_EQ(a.size(), b.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
    return count;
}

constexpr std::size_t kTableBytes = 34816 + 2048 + 5376 + 16128;

TEST(Put, RoundTripLeavesTheImageByteForByte) {
    const Bytes other = d88test::bootDisk("OTHER SYSTEM    ").build();
    const Bytes diskA = d88test::diskA().build();
    for (const Bytes& original : {diskA, d88test::concat({diskA, other, diskA, Bytes(100, 0x7E)})}) {
        TempDir dir;
        const std::string image = dir.image(original);
        cutFiles(dir, image);
        // Files equal to what the disks hold change nothing: the image is not even rewritten.
        const auto before = fs::last_write_time(d88test::pathOf(image));
        const RunResult result = put(dir, {image});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        const bool multi = original.size() > diskA.size();
        const std::string unchanged0 = "OP unchanged in disk 0\nMAIN unchanged in disk 0\nSUB unchanged in disk 0\n"
                                       "ED unchanged in disk 0\n";
        const std::string unchanged2 = "OP unchanged in disk 2\nMAIN unchanged in disk 2\nSUB unchanged in disk 2\n"
                                       "ED unchanged in disk 2\n";
        EXPECT_EQ(result.out, (multi ? unchanged0 + unchanged2 : unchanged0) + image +
                                  " unchanged: every file holds these bytes already\n");
        EXPECT_EQ(d88test::readFile(image), original);
        EXPECT_EQ(fs::last_write_time(d88test::pathOf(image)), before);
        EXPECT_EQ(dir.entries().size(), 5u);  // no temporary file
    }
}

// Interleaved and reversed sectors, a duplicate ID after the real one, a 300-byte sector and
// runs that cross tracks: only the located 256 bytes of each step change.
DiskBuilder strangeDiskA() {
    DiskBuilder disk = d88test::diskA();
    disk.removeTrack(1);
    for (int r = 16; r >= 1; --r) disk.addSector(1, Sector{0, 1, r, 1, d88test::sectorPattern(1, r), {}, {}});
    disk.removeTrack(24);
    for (int r : {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16})
        disk.addSector(24, Sector{12, 0, r, 1, d88test::sectorPattern(24, r), {}, {}});
    disk.addSector(24, Sector{12, 0, 3, 1, Bytes(256, 0x99), {}, {}});  // later duplicate: never read
    Bytes& edStart = disk.sector(74, 11).data;
    edStart.resize(300, 0x77);
    return disk;
}

TEST(Put, ChangesOnlyTheDataOfTheLocatedSectors) {
    TempDir dir;
    const Bytes original = strangeDiskA().build();
    const std::string image = dir.image(original);
    cutFiles(dir, image);
    invertFiles(dir);
    std::vector<Bytes> changed;
    for (const char* name : kNames) changed.push_back(d88test::readFile(dir.file(name)));

    const RunResult result = put(dir, {"-o", "out.d88", image});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(d88test::readFile(image), original);
    const Bytes output = d88test::readFile(dir.file("out.d88"));
    EXPECT_EQ(differingBytes(original, output), kTableBytes);
    // The duplicate and the tail of the 300-byte sector are as they were.
    const Bytes duplicate(256, 0x99);
    EXPECT_NE(std::search(output.begin(), output.end(), duplicate.begin(), duplicate.end()), output.end());
    const Bytes tail(44, 0x77);
    EXPECT_NE(std::search(output.begin(), output.end(), tail.begin(), tail.end()), output.end());

    TempDir again;
    EXPECT_EQ(cutFiles(again, dir.file("out.d88")), changed);
}

TEST(Put, OptionsChooseTheDiskAndTheOutput) {
    TempDir dir;
    const Bytes diskA = d88test::diskA().build();
    const Bytes original = d88test::concat({diskA, diskA, diskA});
    const std::string image = dir.image(original);
    cutFiles(dir, image);
    invertFiles(dir);

    RunResult result = put(dir, {"-n", image, "MAIN"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              "disk 0: MAIN into track 24 sector 2, 8 sectors\ndisk 1: MAIN into track 24 sector 2, 8 sectors\n"
              "disk 2: MAIN into track 24 sector 2, 8 sectors\n"
              "would write " + image + ": MAIN into disks 0, 1 and 2 (dry run: nothing written)\n");
    EXPECT_EQ(d88test::readFile(image), original);

    // Options may follow the image; --disk=N and --output=F are the long forms.
    result = put(dir, {image, "--disk=1", "MAIN", "SUB", "--output=out.d88"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              "disk 1: MAIN into track 24 sector 2, 8 sectors\ndisk 1: SUB into track 59 sector 1, 21 sectors\n"
              "wrote out.d88: MAIN and SUB into disk 1\n");
    EXPECT_EQ(d88test::readFile(image), original);
    const Bytes output = d88test::readFile(dir.file("out.d88"));
    EXPECT_EQ(differingBytes(original, output), 2048u + 5376u);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(diskA.size())), diskA);
}

TEST(Put, ReplacedImageKeepsItsMode) {
    if (const std::string lacks = platform::lacksPosixFiles(); !lacks.empty()) GTEST_SKIP() << lacks;
    TempDir dir;
    const std::string image = dir.image(d88test::diskA().build());
    cutFiles(dir, image);
    invertFiles(dir);
    fs::permissions(image, fs::perms(0640));
    ASSERT_EQ(put(dir, {image}).exitCode, 0);
    platform::Ownership kept;
    ASSERT_EQ(platform::inspectFile(image, kept), 0);
    EXPECT_EQ(kept.mode, 0640u);
    TempDir again;
    const std::vector<Bytes> back = cutFiles(again, image);
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], d88test::readFile(dir.file(kNames[i])));
}

struct Refusal {
    const char* name;
    Bytes image;
    std::vector<std::string> args;  // {image} stands for the image's path
    std::string err;                // {image} stands for the image's path
    std::function<void(const TempDir&)> prepare = {};
    std::string (*lacks)() = nullptr;  // why this platform cannot set the case up, if it cannot
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

std::string withImage(const std::string& text, const std::string& image) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, 7, "{image}") == 0) {
            out += image;
            at += 7;
        } else {
            out += text[at++];
        }
    }
    return out;
}

class PutRefusal : public testing::TestWithParam<Refusal> {};

// Each refusal: exit 1, one message, and neither the image nor the directory changed.
TEST_P(PutRefusal, LeavesEverythingAsItWas) {
    const Refusal& c = GetParam();
    if (c.lacks != nullptr && !c.lacks().empty()) GTEST_SKIP() << c.lacks();
    TempDir dir;
    const std::string image = dir.image(c.image);
    TempDir source;  // files cut from a complete disk A, so that they have their right sizes
    for (std::size_t i = 0; const Bytes& file : cutFiles(source, source.image(d88test::diskA().build())))
        d88test::writeFile(dir.file(kNames[i++]), file);
    if (c.prepare) c.prepare(dir);
    const std::vector<std::string> before = dir.entries();
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(withImage(arg, image));
    const RunResult result = put(dir, args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, withImage(c.err, image));
    EXPECT_EQ(d88test::readFile(image), c.image);
    EXPECT_EQ(dir.entries(), before);
}

// OP's first sector holds records of MAIN's IDs, and track 24 points at them: the two runs
// share bytes, so what is put cannot read back as given.
Bytes overlappingRuns() {
    DiskBuilder disk = d88test::diskA();
    Bytes fake;
    for (int r = 2; r <= 9; ++r) {
        const Bytes record = DiskBuilder().addSector(0, Sector{12, 0, r, 1, Bytes(256, 0x10), 8, {}}).build();
        fake.insert(fake.end(), record.begin() + 0x2B0, record.end());
    }
    disk.sector(1, 0).data = fake;
    disk.trackOffset(24, 0x2B0 + 16 * 272 + 16);
    return disk.build();
}

// Track 0's table entry points into the data of OP's first sector, where a boot record with
// the system name stands: putting OP there rewrites the boot sector.
Bytes bootSectorInsideOp() {
    DiskBuilder disk = d88test::diskA();
    Bytes boot(64, 0);
    std::copy(d88test::kSystemName.begin(), d88test::kSystemName.end(), boot.begin() + 2);
    Bytes data = DiskBuilder().addSector(0, Sector{0, 0, 1, 1, boot, 1, {}}).build();
    data.erase(data.begin(), data.begin() + 0x2B0);
    data.resize(256, 0);
    disk.sector(1, 0).data = data;
    disk.trackOffset(0, 0x2B0 + 16 * 272 + 16);
    return disk.build();
}

// OP's twelfth sector announces 64 KiB of data: the walk to the thirteenth steps past a real
// track's bytes and spends the image's budget. d88cut reads the first twelve sectors of OP.
Bytes opStoppedByTheBudget() {
    DiskBuilder disk = d88test::compactDiskA();
    disk.sector(1, 11).dataLength = 0xFFFF;
    return disk.build();
}

const Bytes kDiskA = d88test::diskA().build();
const std::string kUsage =
    "Usage: d88put [-o OUTPUT] [-d N|all] [-C DIR] [-n] [--wait=SECONDS] [--json] IMAGE [NAME[=FILE]...]\n";

DiskBuilder diskAWithMain(Sector fifth) {
    DiskBuilder disk = d88test::diskA();
    disk.sector(24, 4) = fifth;
    return disk;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PutRefusal,
    testing::Values(
        Refusal{"no_image", kDiskA, {}, kUsage},
        Refusal{"unknown_option", kDiskA, {"-x", "{image}"}, "d88put: unknown option '-x'\n" + kUsage},
        Refusal{"disk_not_a_number", kDiskA, {"-d", "one", "{image}"}, "d88put: -d needs a disk number or all, not 'one'\n" + kUsage},
        Refusal{"disk_value_missing", kDiskA, {"{image}", "--disk"}, "d88put: --disk needs a disk number or all\n" + kUsage},
        Refusal{"flag_with_a_value", kDiskA, {"--dry-run=yes", "{image}"}, "d88put: --dry-run takes no value\n" + kUsage},
        Refusal{"one_file_named_twice", kDiskA, {"{image}", "MAIN", "./MAIN"}, "d88put: MAIN is named twice: MAIN and ./MAIN\n"},
        Refusal{"unknown_name", kDiskA, {"{image}", "MAIN", "BOOT"}, "d88put: unknown file BOOT: it must be OP, MAIN, SUB or ED\n"},
        // A name that looks like a version of a table file says how to put it all the same.
        Refusal{"lookalike_name", kDiskA, {"{image}", "work/MAIN.edited"},
                "d88put: unknown file work/MAIN.edited: it must be OP, MAIN, SUB or ED; to put it as MAIN, name it "
                "MAIN=work/MAIN.edited\n"},
        // A missing image is said before the files, which may be missing too.
        Refusal{"missing_image_before_the_files", kDiskA, {"absent.d88", "SUB"},
                "d88put: cannot open absent.d88: No such file or directory\n"},
        Refusal{"wrong_size", kDiskA, {"{image}", "MAIN"}, "d88put: MAIN is 2000 bytes; it must be 2048\n",
                [](const TempDir& dir) { d88test::writeFile(dir.file("MAIN"), Bytes(2000, 1)); }},
        Refusal{"named_file_absent", kDiskA, {"{image}", "SUB"}, "d88put: cannot read SUB: No such file or directory\n",
                [](const TempDir& dir) { fs::remove(dir.file("SUB")); }},
        Refusal{"no_file_present", kDiskA, {"{image}"}, "d88put: none of OP, MAIN, SUB, ED is in the current directory\n",
                [](const TempDir& dir) {
                    for (const char* name : kNames) fs::remove(dir.file(name));
                }},
        Refusal{"no_disk_a", d88test::bootDisk("OTHER SYSTEM    ").build(), {"{image}"}, "d88put: {image} holds no disk A\n"},
        Refusal{"disk_out_of_range", kDiskA, {"-d", "1", "{image}"}, "d88put: {image} has no disk 1: it holds 1 disk (0)\n"},
        Refusal{"disk_not_disk_a", d88test::concat({kDiskA, d88test::bootDisk("OTHER SYSTEM    ").build()}),
                {"--disk", "1", "{image}"},
                "d88put: disk 1 of {image} is not disk A: its system name is \"OTHER SYSTEM    \", not \"ZOREN       Sys \"\n"},
        Refusal{"sector_missing", diskAWithMain(Sector{12, 0, 99, 1, Bytes(256), {}, {}}).build(), {"{image}", "MAIN"},
                "d88put: disk 0: MAIN does not fit: track 24 sector 5 is missing\n"},
        Refusal{"sector_short", diskAWithMain(Sector{12, 0, 5, 1, Bytes(128), {}, {}}).build(), {"{image}", "MAIN"},
                "d88put: disk 0: MAIN does not fit: track 24 sector 5 holds only 128 bytes\n"},
        Refusal{"sector_data_cut_short", d88test::truncated(kDiskA, 0x2B0 + 78 * 16 * 272 + 9 * 272 + 16 + 200), {"{image}", "ED"},
                "d88put: disk 0: ED does not fit: track 78 sector 10 holds only 200 bytes\n"},
        // The sector named is the first one d88cut cannot read, not one read already and
        // then sought again on the spent budget.
        Refusal{"budget_spent_where_the_cut_stops", opStoppedByTheBudget(), {"{image}", "OP"},
                "d88put: warning: disk 0: its tracks lead further than a real disk's and the image's budget for "
                "reading them is spent; sectors further on count as missing\n"
                "d88put: disk 0: OP does not fit: track 1 sector 13 is missing\n"},
        Refusal{"output_is_an_input", kDiskA, {"-o", "SUB", "{image}"}, "d88put: cannot write SUB: it is one of the files being put\n"},
        Refusal{"output_is_a_directory", kDiskA, {"-o", "out", "{image}"}, "d88put: cannot write out: Is a directory\n",
                [](const TempDir& dir) { fs::create_directory(dir.file("out")); }},
        Refusal{"runs_share_bytes", overlappingRuns(), {"{image}", "OP", "MAIN"},
                "d88put: {image} would not read back OP as given: disk 0 differs at byte 16\n"},
        // OP as the disk holds it is not written, but MAIN's sectors lie inside OP's: it is
        // read back all the same.
        Refusal{"unchanged_file_reached_by_a_write", overlappingRuns(), {"{image}", "OP", "MAIN"},
                "d88put: {image} would not read back OP as given: disk 0 differs at byte 16\n",
                [](const TempDir& dir) {
                    const std::string cut = dir.file("cut");
                    fs::create_directory(cut);
                    ASSERT_EQ(d88test::runIn(D88CUT_PATH, dir, {"-C", cut, "image.d88"}).exitCode, 0);
                    d88test::writeFile(dir.file("OP"), d88test::readFile(cut + "/OP"));
                    fs::remove_all(cut);
                }},
        Refusal{"put_unmakes_disk_a", bootSectorInsideOp(), {"{image}", "OP"},
                "d88put: the new OP would change disk 0's boot sector so that it is no longer disk A\n"},
        // -o naming the image by another path, or through links, would replace the image.
        Refusal{"output_is_the_image_by_another_name", kDiskA, {"-o", "./image.d88", "{image}"},
                "d88put: cannot write ./image.d88: it is the image being read (leave out -o to replace the image)\n"},
        Refusal{"output_is_the_image_by_its_name", kDiskA, {"-o", "{image}", "{image}"},
                "d88put: cannot write {image}: it is the image being read (leave out -o to replace the image)\n"},
        Refusal{"output_is_the_image_through_links", kDiskA, {"--output=link1", "{image}"},
                "d88put: cannot write link1: it is the image being read (leave out -o to replace the image)\n",
                [](const TempDir& dir) {
                    fs::create_symlink("link2", dir.file("link1"));
                    fs::create_symlink("image.d88", dir.file("link2"));
                },
                platform::lacksPosixFiles},
        Refusal{"name_is_a_fifo", kDiskA, {"{image}", "MAIN"}, "d88put: cannot read MAIN: it is not a regular file\n",
                [](const TempDir& dir) {
                    fs::remove(dir.file("MAIN"));
                    ASSERT_EQ(platform::makeFifo(dir.file("MAIN")), 0);
                },
                platform::lacksPosixFiles}),
    d88test::CaseName());

// The report is written before the image is replaced: when it cannot be, nothing is replaced.
TEST(Put, FailedReportReplacesNothing) {
    const std::string full = platform::fullDevice();
    if (full.empty()) GTEST_SKIP() << "no device like /dev/full to fail standard output";
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    cutFiles(dir, image);
    invertFiles(dir);
    d88test::RunOptions options;
    options.stdoutPath = full;
    const RunResult result = put(dir, {image}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "d88put: cannot write standard output: No space left on device\n");
    EXPECT_EQ(d88test::readFile(image), kDiskA);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ED", "MAIN", "OP", "SUB", "image.d88"}));
}

// An output name too long for ".NAME.d88put-N.tmp" gets a short temporary name beside it.
TEST(Put, LongestOutputNameIsWritten) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    cutFiles(dir, image);
    const std::string name(255, 'o');
    const RunResult result = put(dir, {"-o", name, image, "MAIN"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(d88test::readFile(dir.file(name)), kDiskA);
    EXPECT_EQ(dir.entries().size(), 6u);  // the four files, the image, the output: no temporary file
}

TEST(Put, DiskFullKeepsTheOlderOutput) {
    if (const std::string lacks = platform::lacksFileSizeLimits(); !lacks.empty()) GTEST_SKIP() << lacks;
    TempDir dir;
    const std::string image = dir.image(d88test::diskA().build());
    cutFiles(dir, image);
    const Bytes older(10, 0x42);
    d88test::writeFile(dir.file("out.d88"), older);
    d88test::RunOptions options;
    options.fileSizeLimit = 100000;
    const RunResult result = put(dir, {"-o", "out.d88", image}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "d88put: cannot write out.d88: File too large\n");
    EXPECT_EQ(d88test::readFile(dir.file("out.d88")), older);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ED", "MAIN", "OP", "SUB", "image.d88", "out.d88"}));
}

}  // namespace

namespace {

// A disk A whose file of table row row has its first byte changed to value.
Bytes diskAWith(int track, int index, std::uint8_t value) {
    DiskBuilder disk = d88test::diskA();
    disk.sector(track, index).data[0] = value;
    return disk.build();
}

// What d88put says and writes when some files change nothing, when FILE is put as NAME, when
// the disk A's differ (the refusal names the files and disks) and with -d all.
TEST(PutForms, UnchangedNameEqualsFileAndAllDisks) {
    TempDir dir;
    const Bytes base = d88test::diskA().build();
    const Bytes differing = d88test::concat({base, diskAWith(24, 1, 0xEE)});
    const std::string image = dir.image(differing);
    fs::create_directory(dir.file("a"));
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {"-d", "0", "-C", "a", "image.d88"}).exitCode, 0);
    Bytes translated = d88test::readFile(dir.file("a/MAIN"));
    translated[20] = 0x54;
    d88test::writeFile(dir.file("main-translated.bin"), translated);

    struct Case {
        std::string name;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    const std::string main0 = "disk 0: MAIN into track 24 sector 2, 8 sectors\n";
    const std::string main1 = "disk 1: MAIN into track 24 sector 2, 8 sectors\n";
    const std::vector<Case> cases = {
        {"unchanged_with_output_still_writes", {"-d", "0", "-o", "out.d88", "image.d88", "MAIN=a/MAIN"}, 0,
         "MAIN unchanged in disk 0\nwrote out.d88: a copy of the image, every file unchanged\n", ""},
        {"dry_run_says_the_same", {"-n", "-d", "all", "image.d88", "MAIN=a/MAIN"}, 0,
         "MAIN unchanged in disk 0\n" + main1 + "would write image.d88: MAIN into disk 1 (dry run: nothing written)\n", ""},
        {"differences_are_named", {"image.d88", "MAIN=main-translated.bin"}, 1, "",
         "d88put: image.d88 holds different files in its disk A's: MAIN differs between disks 0 and 1; choose one with "
         "-d N, or all of them with -d all\n"},
        {"unknown_name_before_equals", {"image.d88", "MAINX=main-translated.bin"}, 1, "",
         "d88put: unknown file MAINX=main-translated.bin: it must be OP, MAIN, SUB or ED\n"},
        {"all_disks_even_when_they_differ", {"-d", "all", "image.d88", "MAIN=main-translated.bin"}, 0,
         main0 + main1 + "wrote image.d88: MAIN into disks 0 and 1\n", ""},
        // Now both disks hold the translation: nothing to write, and the disks agree.
        {"agreeing_and_unchanged", {"image.d88", "MAIN=main-translated.bin"}, 0,
         "MAIN unchanged in disk 0\nMAIN unchanged in disk 1\nimage.d88 unchanged: every file holds these bytes already\n",
         ""},
    };
    for (const Case& c : cases) {
        const Bytes before = d88test::readFile(image);
        const RunResult result = runIn(D88PUT_PATH, dir, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.out, c.out) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        if (c.name != "all_disks_even_when_they_differ") {
            EXPECT_TRUE(d88test::readFile(image) == before) << c.name;
        }
    }
    EXPECT_TRUE(d88test::readFile(dir.file("out.d88")) == differing);
    for (const char* disk : {"0", "1"}) {
        fs::create_directory(dir.file(std::string("check") + disk));
        ASSERT_EQ(runIn(D88CUT_PATH, dir, {"-d", disk, "-C", std::string("check") + disk, "image.d88"}).exitCode, 0);
        EXPECT_EQ(d88test::readFile(dir.file(std::string("check") + disk + "/MAIN")), translated) << disk;
    }
}

// Several files differing between several disks are each named with their disks.
TEST(PutForms, EveryDifferingFileIsNamed) {
    TempDir dir;
    const Bytes base = d88test::diskA().build();
    dir.image(d88test::concat({base, diskAWith(24, 1, 0xEE), diskAWith(74, 11, 0xEE)}));
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {"-d", "0", "image.d88"}).exitCode, 0);
    const RunResult result = runIn(D88PUT_PATH, dir, {"image.d88", "MAIN", "ED", "SUB"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "d88put: image.d88 holds different files in its disk A's: MAIN differs between disks 0 and 1, "
                          "ED between disks 0 and 2; choose one with -d N, or all of them with -d all\n");
}

// A put plans every disk in one pass, yet says that the disks differ before it says that a
// sector of one of them cannot take the file, whichever disk comes first; with -d all the
// sector is what stops it.
TEST(PutForms, DisksThatDifferAreSaidBeforeASectorThatCannotTakeAFile) {
    const Bytes base = d88test::diskA().build();
    const Bytes broken = diskAWithMain(Sector{12, 0, 99, 1, Bytes(256), {}, {}}).build();
    for (const bool brokenFirst : {true, false}) {
        TempDir dir;
        dir.image(brokenFirst ? d88test::concat({broken, base}) : d88test::concat({base, broken}));
        Bytes main = d88test::standardRun(24, 2, 2048);
        main[3] ^= 0xFF;
        d88test::writeFile(dir.file("MAIN"), main);
        const RunResult guessed = runIn(D88PUT_PATH, dir, {"image.d88", "MAIN"});
        EXPECT_EQ(guessed.exitCode, 1);
        EXPECT_EQ(guessed.err, "d88put: image.d88 holds different files in its disk A's: MAIN differs between disks 0 "
                               "and 1; choose one with -d N, or all of them with -d all\n");
        const RunResult all = runIn(D88PUT_PATH, dir, {"-d", "all", "image.d88", "MAIN"});
        EXPECT_EQ(all.exitCode, 1);
        EXPECT_EQ(all.err, std::string("d88put: disk ") + (brokenFirst ? "0" : "1") +
                               ": MAIN does not fit: track 24 sector 5 is missing\n");
    }
}

}  // namespace
