// d88info run as a child process over images built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::DiskBuilder;
using d88test::RunResult;
using d88test::Sector;
using d88test::TempDir;

// Starts the built d88info as a child process in dir, with "d88info" put in front as argv[0], so
// the arguments reach it as typed after the program name.
RunResult info(const TempDir& dir, const std::vector<std::string>& args) {
    d88test::RunOptions options;
    options.workDir = dir.path();
    std::vector<std::string> argv = {"d88info"};
    argv.insert(argv.end(), args.begin(), args.end());
    return d88test::runProgram(D88INFO_PATH, argv, options);
}

// The newline is dropped from each line, and a trailing newline adds no empty last line, so
// entries compare directly with the expected strings.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A disk that is not disk A: a Shift_JIS, quote and backslash label with no NUL, an unknown
// media byte (by default: without a disk A beside it, the file is then no D88 image), track 1
// missing and track 5 pointing past the disk.
Bytes otherDisk(std::uint8_t media = 0x42) {
    // The result is 0x2B0 + 2 × 4352 = 9392 bytes, the size the reports give it and the offset of
    // a disk placed after it; with track 1 missing, the readable tracks are 0 and 2.
    return d88test::bootDisk("OTHER SYSTEM    ")
        .name("\x83\x74" "A\\B\"CDEFGHIJKL")
        .media(media)
        .addStandardTrack(2)
        .trackOffset(5, 0x7FFFFFFF)
        .build();
}

// Built once and shared as the baseline that every damaged case starts from or is compared with.
const Bytes kDiskA = d88test::diskA().build();
// Why otherDisk() is not disk A, as the disk line says it.
const std::string kOtherName = "not disk A (its system name is \"OTHER SYSTEM    \", not \"ZOREN       Sys \")";
// 697008 = 0x2B0 + 160 × 16 × 272: the bytes before track 0, then 160 tracks of 16 sectors, each a
// 16-byte header and 256 bytes of data.
const std::string kDiskALine =
    "disk 0: offset 0, size 697008, media 0x10 (2DD), 160 readable tracks, label \"ZOREN A\", disk A";
const std::string kAllWhole = "  files: OP whole, MAIN whole, SUB whole, ED whole";
// The report carries this legend once under --map, however many disks the image holds.
const std::string kLegend =
    "map: . sector of 256 bytes or more, s shorter, - not found; O M S E sectors of OP, MAIN, SUB, ED;"
    " ! such a sector short or not found";

// The second disk's offset equals the first disk's size. Backslash and quote in the label come out
// as \x5C and \x22, like the bytes outside printable ASCII, so the label stays inside one quoted
// string.
TEST(Info, ListsEveryDisk) {
    TempDir dir;
    const std::string image = dir.image(d88test::concat({kDiskA, otherDisk()}));
    const RunResult result = info(dir, {image});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, kDiskALine + "\n" + kAllWhole + "\n" +
                              "disk 1: offset 697008, size 9392, media 0x42, 2 readable tracks, "
                              "label \"\\x83tA\\x5CB\\x22CDEFGHIJKL\", " + kOtherName + "\n"
                              "2 disks, 1 of them disk A\n");
    // The report depends on the image's bytes only, not on where the file is.
    EXPECT_EQ(info(dir, {dir.image(d88test::readFile(image), "copy.d88")}).out, result.out);
}

// Sectors are added out of track order and with ids unlike their tracks. The report lists tracks
// in ascending order, each sector's four id bytes as recorded, in the order added. Size 995 =
// 0x2B0 + (16 + 3) + (16 + 0) + (16 + 256). Track 3 appears as C1 H1, that is track / 2 and track
// % 2.
TEST(Info, TracksListTheRecordIds) {
    const Bytes image = DiskBuilder()
                            .media(0x20)
                            .addSector(3, Sector{9, 8, 7, 6, Bytes(3), {}, {}})
                            .addSector(3, Sector{255, 0, 0, 2, {}, {}, {}})
                            .addSector(0, Sector{0, 0, 1, 1, Bytes(256), {}, {}})
                            .build();
    TempDir dir;
    const RunResult result = info(dir, {"--tracks", dir.image(image)});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              "disk 0: offset 0, size 995, media 0x20 (2HD), 2 readable tracks, label \"\", not disk A (its system "
              "name is \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\", not \"ZOREN       Sys \")\n"
              "  track 0 (C0 H0): 0/0/1/1\n"
              "  track 3 (C1 H1): 9/8/7/6 255/0/0/2\n"
              "1 disk, 0 of them disk A\n");
}

// Each case: the lines that must stand in the report of one image under --map.
struct DamageCase {
    // Also the test's name, through CaseName, and what a failure prints, through PrintTo.
    const char* name;
    Bytes image;
    // Each line must appear somewhere in the output; other lines are not checked.
    std::vector<std::string> lines;
};

// googletest calls this to print a parameter, so a failure names the case instead of dumping the
// image bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class InfoMap : public testing::TestWithParam<DamageCase> {};

TEST_P(InfoMap, ShowsWhatD88cutWouldGet) {
    TempDir dir;
    const RunResult result = info(dir, {dir.image(GetParam().image), "--map"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = linesOf(result.out);
    for (const std::string& line : GetParam().lines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing line: " << line << "\n" << result.out;
    // The legend must appear exactly once, even for an image of two disks.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kLegend), 1);
}

// resize pads with 0x66 when the sector grows and drops bytes when it shrinks.
DiskBuilder withShortSector(int track, int index, std::size_t length) {
    DiskBuilder disk = d88test::diskA();
    disk.sector(track, index).data.resize(length, 0x66);
    return disk;
}

// Track 24 is rebuilt with its sectors in the order 1, 9, 2, 10, …, yet the expected map is that
// of the plain disk. The map is therefore laid out by sector number R rather than by position on
// the track, since positions 1 to 8 hold R 9, 2, 10, 3, 11, 4, 12 and 5.
DiskBuilder withInterleavedMain() {
    DiskBuilder disk = d88test::diskA();
    disk.removeTrack(24);
    for (int r : {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16})
        disk.addSector(24, Sector{12, 0, r, 1, d88test::sectorPattern(24, r), {}, {}});
    return disk;
}

// Track t of a complete disk A starts at 0x2B0 + t * 16 * (16 + 256).
constexpr std::size_t trackStart(int track) { return 0x2B0 + static_cast<std::size_t>(track) * 16 * 272; }

// In cut_at_100000_bytes, 100000 − 0x2B0 = 99312 bytes of tracks remain: 22 whole tracks of 4352
// bytes (0 to 21) and 3568 bytes of track 22. Those are 13 whole sectors and 32 bytes of the
// fourteenth, hence 23 readable tracks and ".............s--". In short_sector_in_sub, SUB counts
// only the 14 sectors before the 100-byte one: 14 × 256 = 3584.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoMap,
    testing::Values(
        DamageCase{"complete_disk_a", kDiskA,
                   {kDiskALine, kAllWhole, "  track   0  ................", "  track   1  OOOOOOOOOOOOOOOO",
                    "  track   9  OOOOOOOO........", "  track  24  .MMMMMMMM.......", "  track  59  SSSSSSSSSSSSSSSS",
                    "  track  60  SSSSS...........", "  track  74  ...........EEEEE", "  track  78  EEEEEEEEEE......",
                    "  track 159  ................", "1 disk, 1 of them disk A"}},
        DamageCase{"cut_at_100000_bytes", d88test::truncated(kDiskA, 100000),
                   {"disk 0: offset 0, size 697008, media 0x10 (2DD), 23 readable tracks, label \"ZOREN A\", disk A, "
                    "file ends inside this disk (100000 of 697008 bytes present)",
                    "  files: OP whole, MAIN missing, SUB missing, ED missing", "  track  22  .............s--",
                    "  track  23  ----------------", "  track  24  -!!!!!!!!-------", "  track  79  ----------------"}},
        DamageCase{"cut_inside_sub", d88test::truncated(kDiskA, trackStart(60) + 2 * 272 + 16 + 10),
                   {"  files: OP whole, MAIN whole, SUB incomplete (4608 of 5376 bytes), ED missing",
                    "  track  60  SS!!!-----------", "  track  74  -----------!!!!!"}},
        DamageCase{"main_track_absent", d88test::diskA().removeTrack(24).build(),
                   {"disk 0: offset 0, size 692656, media 0x10 (2DD), 159 readable tracks, label \"ZOREN A\", disk A",
                    "  files: OP whole, MAIN missing, SUB whole, ED whole", "  track  24  -!!!!!!!!-------"}},
        DamageCase{"interleaved_main", withInterleavedMain().build(), {kAllWhole, "  track  24  .MMMMMMMM......."}},
        DamageCase{"sector_of_300_bytes", withShortSector(74, 11, 300).build(),
                   {kAllWhole, "  track  74  ...........EEEEE"}},
        DamageCase{"short_sector_in_sub", withShortSector(59, 14, 100).build(),
                   {"  files: OP whole, MAIN whole, SUB incomplete (3584 of 5376 bytes), ED whole",
                    "  track  59  SSSSSSSSSSSSSS!S"}},
        DamageCase{"short_sector_outside_runs", withShortSector(30, 3, 0).build(), {kAllWhole, "  track  30  ...s............"}},
        DamageCase{"one_disk_a_among_others", d88test::concat({otherDisk(), kDiskA}),
                   {"disk 1: offset 9392, size 697008, media 0x10 (2DD), 160 readable tracks, label \"ZOREN A\", disk A",
                    kAllWhole, "  track   2  ................", "  track   3  ----------------", "2 disks, 1 of them disk A"}}),
    d88test::CaseName());

// A missing image sets exit code 1 without stopping the rest. Each image's report is headed by its
// path and a colon, and reports are separated by a blank line. The closing total counts only the
// images that opened.
TEST(Info, SeveralImagesOneMissing) {
    TempDir dir;
    const std::string a = dir.image(kDiskA, "a.d88");
    const std::string b = dir.image(d88test::concat({otherDisk(0x30), otherDisk(0x30)}), "b.d88");
    const std::string missing = dir.file("missing.d88");
    const RunResult result = info(dir, {a, missing, b});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "d88info: cannot open " + missing + ": No such file or directory\n");
    const std::string other = "offset 0, size 9392, media 0x30 (1D), 2 readable tracks, label \"\\x83tA\\x5CB\\x22CDEFGHIJKL\", " + kOtherName + "\n";
    EXPECT_EQ(result.out, a + ":\n" + kDiskALine + "\n" + kAllWhole + "\n1 disk, 1 of them disk A\n\n" + b + ":\n" +
                              "disk 0: " + other + "disk 1: " +
                              "offset 9392, size 9392, media 0x30 (1D), 2 readable tracks, label \"\\x83tA\\x5CB\\x22CDEFGHIJKL\", " + kOtherName + "\n" +
                              "2 disks, 0 of them disk A\n\n2 images, 3 disks, 1 of them disk A\n");
}

TEST(Info, OptionsAfterImagesAndAfterTheirEnd) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    // These files exist so that the run after -- can open them by these names in dir, the working
    // directory.
    dir.image(kDiskA, "-odd.d88");
    dir.image(kDiskA, "-");
    // --map placed after the image still applies to it.
    const RunResult mapped = info(dir, {image, "--map"});
    EXPECT_EQ(mapped.exitCode, 0);
    EXPECT_NE(mapped.out.find("  track   1  OOOOOOOOOOOOOOOO\n"), std::string::npos);
    // After --, an argument that looks like an option is an image; a lone - is always one.
    const RunResult odd = info(dir, {"--", "-odd.d88", "-"});
    EXPECT_EQ(odd.exitCode, 0) << odd.err;
    EXPECT_EQ(odd.out, "-odd.d88:\n" + kDiskALine + "\n" + kAllWhole + "\n1 disk, 1 of them disk A\n\n-:\n" + kDiskALine +
                           "\n" + kAllWhole + "\n1 disk, 1 of them disk A\n\n2 images, 2 disks, 2 of them disk A\n");
}

TEST(Info, CommandLine) {
    TempDir dir;
    const std::string image = dir.image(otherDisk());
    const std::string usage = "Usage: d88info [--tracks] [--map] [--hash] [--json] IMAGE...\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // After --, even --help names an image, so only the open error shows and no usage follows.
    // Options with no image give the usage alone.
    const std::vector<Case> cases = {
        {{}, 1, usage},
        {{"--verbose", image}, 1, "d88info: unknown option '--verbose'\n" + usage},
        {{image, "-x"}, 1, "d88info: unknown option '-x'\n" + usage},
        {{"--map=yes", image}, 1, "d88info: --map takes no value\n" + usage},
        {{"--", "--help"}, 1, "d88info: cannot open --help: No such file or directory\n"},
        {{"--tracks"}, 1, usage},
    };
    for (const Case& c : cases) {
        const RunResult result = info(dir, c.args);
        // Each failure is labelled with its first argument, or with "(none)" when there is none.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(result.exitCode, c.exitCode) << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(result.err, c.err) << shown;
    }
    // --help and --version win wherever they stand before --, even after a wrong option.
    for (const std::string answer : {"--help", "--version"}) {
        const RunResult answered = info(dir, {image, "--bogus", answer});
        EXPECT_EQ(answered.exitCode, 0) << answer;
        // Only the first 8 characters are compared: the start of the usage line, or the program
        // name and a space.
        EXPECT_EQ(answered.out.substr(0, 8), answer == "--help" ? usage.substr(0, 8) : "d88info ") << answer;
        EXPECT_EQ(answered.err, "") << answer;
    }
}

// Files that open but are no D88 image are reported on standard output and leave exit code 0,
// unlike an image that cannot be opened.
TEST(Info, OddFilesAreReportedNotFatal) {
    TempDir dir;
    Bytes noise(5000);
    // A fixed, repeatable byte pattern, so every run sees the same file.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    const std::string noisePath = dir.image(noise);
    const RunResult random = info(dir, {"--map", "--tracks", noisePath});
    EXPECT_EQ(random.exitCode, 0);
    // rfind(prefix, 0) == 0 tests for a prefix only, so the reason given after it is not pinned
    // down.
    EXPECT_EQ(random.out.rfind(noisePath + ": not a D88 image: ", 0), 0u) << random.out;
    // 100 bytes is far short of the 0x2B0 bytes that come before disk A's first track.
    const std::string shortPath = dir.image(Bytes(100, 0x41));
    const RunResult short_ = info(dir, {shortPath});
    EXPECT_EQ(short_.exitCode, 0);
    EXPECT_EQ(short_.out, shortPath + ": not a D88 image: the file holds no whole disk header\n");
}

// The JSON document goes through Python's json module; this script prints its facts one per
// line, so that the test compares them with what the builder put into the images.
const char kJsonFacts[] = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
for image in doc["images"]:
    if "error" in image:
        print("image", image["path"], "error", image["error"], sorted(image))
        continue
    print("image", image["path"], image["fileSize"], len(image["disks"]), sorted(image))
    for d in image["disks"]:
        print("disk", d["index"], d["offset"], d["size"], d["media"], d["mediaName"], d["label"],
              bytes.fromhex(d["labelBytes"]).hex(), d["readableTracks"], d["truncated"], d["diskA"])
        for f in d.get("files", []):
            print("file", f["name"], f["state"], f["bytes"])
        tracks = d["tracks"]
        print("tracks", len(tracks), tracks[0]["track"], tracks[0]["ids"][:2], len(tracks[0]["ids"]))
        print("map", len(d["map"]), d["map"][24], d["map"][60])
        if "mapFiles" in d:
            print("files", len(d["mapFiles"]), d["mapFiles"][24], d["mapFiles"][60])
)";

TEST(Info, JsonCarriesTheFactsOfEveryImage) {
    TempDir dir;
    const std::string good = dir.image(d88test::concat({otherDisk(), kDiskA}), "good.d88");
    // trackStart(60) = 0x2B0 + 60 × 4352 = 261808. Adding two sectors (544), a sector header (16)
    // and 10 bytes gives 262378, the fileSize the facts show. The cut falls 10 bytes into the data
    // of track 60's third sector, which leaves SUB 16 + 2 sectors, 4608 bytes.
    const std::string cut = dir.image(d88test::truncated(kDiskA, trackStart(60) + 2 * 272 + 16 + 10), "cut.d88");
    const std::string missing = dir.file("missing.d88");
    d88test::RunOptions options;
    options.workDir = dir.path();
    options.stdoutPath = dir.file("report.json");
    // --tracks and --map come after images, yet apply to the whole run; stdoutPath sends the
    // document to report.json.
    const RunResult result =
        d88test::runProgram(D88INFO_PATH, {"d88info", "--json", good, "--tracks", missing, cut, "--map"}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "d88info: cannot open " + missing + ": No such file or directory\n");
    const Bytes document = d88test::readFile(dir.file("report.json"));
    // The document must be plain ASCII, so label bytes of 0x80 and above appear only in escaped
    // form.
    EXPECT_TRUE(std::all_of(document.begin(), document.end(), [](std::uint8_t byte) { return byte < 0x80; }));

    // end − 1 leaves the array's terminating NUL out of the script. The script is written before
    // the skip check below.
    d88test::writeFile(dir.file("facts.py"), Bytes(std::begin(kJsonFacts), std::end(kJsonFacts) - 1));
    // The document is read back by Python's own JSON parser, where there is one to run.
    if (const std::string lacks = platform::lacksUnixTools(); !lacks.empty()) GTEST_SKIP() << lacks;
    // env finds python3 on the PATH and runs the script on the report.
    const RunResult facts = d88test::runProgram("/usr/bin/env", {"env", "python3", dir.file("facts.py"), dir.file("report.json")});
    ASSERT_EQ(facts.exitCode, 0) << facts.err;
    const std::string wholeA = "file OP whole 34816\nfile MAIN whole 2048\nfile SUB whole 5376\nfile ED whole 16128\n";
    // The non-disk-A disk has mediaName None and prints no file or mapFiles lines. For the cut
    // image, map shows the damage while mapFiles still shows the whole extents. The missing
    // image's object holds only error and path.
    EXPECT_EQ(facts.out,
              "image " + good + " 706400 2 ['disks', 'fileSize', 'moreDisks', 'path']\n"
              "disk 0 0 9392 66 None \\x83tA\\x5CB\\x22CDEFGHIJKL 8374415c4222434445464748494a4b4c 2 False False\n"
              "tracks 2 0 [[0, 0, 1, 1], [0, 0, 2, 1]] 16\n"
              "map 80 ---------------- ----------------\n"
              "disk 1 9392 697008 16 2DD ZOREN A 5a4f52454e2041 160 False True\n" + wholeA +
              "tracks 160 0 [[0, 0, 1, 1], [0, 0, 2, 1]] 16\n"
              "map 160 .MMMMMMMM....... SSSSS...........\n"
              "files 160 .MMMMMMMM....... SSSSS...........\n"
              "image " + missing + " error No such file or directory ['error', 'path']\n"
              "image " + cut + " 262378 1 ['disks', 'fileSize', 'moreDisks', 'path']\n"
              "disk 0 0 697008 16 2DD ZOREN A 5a4f52454e2041 61 True True\n"
              "file OP whole 34816\nfile MAIN whole 2048\nfile SUB incomplete 4608\nfile ED missing 0\n"
              "tracks 61 0 [[0, 0, 1, 1], [0, 0, 2, 1]] 16\n"
              "map 80 .MMMMMMMM....... SS!!!-----------\n"
              // The extent of a file names the file of every damaged sector.
              "files 80 .MMMMMMMM....... SSSSS...........\n");
}

}  // namespace
