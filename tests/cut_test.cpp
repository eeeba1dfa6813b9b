// d88cut cutting files out of disk images: messages, exit codes and the exact files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::RunResult;
using d88test::TempDir;

using d88test::kCannotOpenMessage;
const std::string& kRecognised = d88test::kRecognisedMessage;
// Each recognised disk A adds the announcement and four "cutting" lines, in the order OP, MAIN,
// SUB, ED.
const std::string kAllCut = kRecognised + "cutting ... OP\ncutting ... MAIN\ncutting ... SUB\ncutting ... ED\n";

struct CutFile {
    const char* name;
    int track;
    int sector;
    int size;
};
// Sizes are in 256-byte sectors: OP is 136 sectors, MAIN 8, SUB 21 and ED 63.
const CutFile kFiles[] = {{"OP", 1, 1, 34816}, {"MAIN", 24, 2, 2048}, {"SUB", 59, 1, 5376}, {"ED", 74, 12, 16128}};

// A file's expected bytes are the standard pattern of its run, starting at its track and sector.
Bytes expectedFile(const CutFile& file) { return d88test::standardRun(file.track, file.sector, file.size); }

RunResult cutIn(const TempDir& dir, const Bytes& image, d88test::RunOptions options = {}) {
    // The program writes its cuts into its working directory, so it is run inside the scratch
    // directory.
    options.workDir = dir.path();
    return d88test::runProgram(D88CUT_PATH, {"d88cut", dir.image(image)}, options);
}

void expectFilesOfDiskA(const TempDir& dir) {
    for (const CutFile& file : kFiles) EXPECT_EQ(d88test::readFile(dir.file(file.name)), expectedFile(file)) << file.name;
}

// dir.entries() is compared in sorted order, image included.
const std::vector<std::string> kAllEntries = {"ED", "MAIN", "OP", "SUB", "image.d88"};

TEST(Cut, CompleteDiskA) {
    TempDir dir;
    const RunResult result = cutIn(dir, d88test::diskA().build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kAllCut);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.entries(), kAllEntries);
    expectFilesOfDiskA(dir);

    // Cut files get the permissions of a plain create, not those of a temporary file.
    if (!platform::lacksPosixFiles().empty()) return;
    platform::Ownership made;
    ASSERT_EQ(platform::inspectFile(dir.file("OP"), made), 0);
    EXPECT_EQ(made.mode, platform::creationMode());
}

TEST(Cut, DiskAAmongOtherDisks) {
    TempDir dir;
    const Bytes other = d88test::bootDisk("ZOREN       Sys2").build();
    const RunResult result = cutIn(dir, d88test::concat({other, d88test::diskA().build(), other}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kAllCut);
    EXPECT_EQ(dir.entries(), kAllEntries);
    expectFilesOfDiskA(dir);
}

TEST(Cut, SecondDiskAReplacesTheFirstCuts) {
    d88test::DiskBuilder second = d88test::diskA();
    // Index 0 of track 1 is sector 1, where OP's run starts.
    second.sector(1, 0).data.assign(256, 0x5A);  // first sector of OP
    TempDir dir;
    const RunResult result = cutIn(dir, d88test::concat({d88test::diskA().build(), second.build()}));
    EXPECT_EQ(result.exitCode, 0);
    // Both disks are announced and cut, and the second one's files take the place of the first's.
    EXPECT_EQ(result.out, kAllCut + kAllCut);
    EXPECT_EQ(dir.entries(), kAllEntries);
    Bytes op = expectedFile(kFiles[0]);
    std::fill(op.begin(), op.begin() + 256, 0x5A);
    EXPECT_EQ(d88test::readFile(dir.file("OP")), op);
}

struct NameCase {
    const char* name;
    std::string systemName;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NotDiskA : public testing::TestWithParam<NameCase> {};

TEST_P(NotDiskA, IsNeitherAnnouncedNorCut) {
    d88test::DiskBuilder disk = d88test::diskA();
    Bytes& boot = disk.sector(0, 0).data;
    // The system name lies at offset 2 of the boot sector. Each case differs from disk A's name in
    // one byte, so a near match must count as no disk A at all.
    std::copy(GetParam().systemName.begin(), GetParam().systemName.end(), boot.begin() + 2);
    TempDir dir;
    const RunResult result = cutIn(dir, disk.build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"image.d88"});
}

INSTANTIATE_TEST_SUITE_P(OneByteOff, NotDiskA,
                         testing::Values(NameCase{"lowercase_letter", "ZOREn       Sys "},
                                         NameCase{"six_spaces", "ZOREN      Sys  "},
                                         NameCase{"no_final_space", "ZOREN       Sys_"},
                                         NameCase{"first_byte", "_OREN       Sys "},
                                         NameCase{"nul_for_final_space", std::string("ZOREN       Sys\0", 16)}),
                         d88test::CaseName());

TEST(Cut, DiskAWithoutTheFilesSectorsIsOnlyAnnounced) {
    TempDir dir;
    // The boot sector names disk A, but no track holds the files' sectors.
    const RunResult result = cutIn(dir, d88test::bootDisk(d88test::kSystemName).build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kRecognised);
    EXPECT_EQ(result.err,
              "d88cut: warning: OP is missing: track 1 sector 1 cannot be read\n"
              "d88cut: warning: MAIN is missing: track 24 sector 2 cannot be read\n"
              "d88cut: warning: SUB is missing: track 59 sector 1 cannot be read\n"
              "d88cut: warning: ED is missing: track 74 sector 12 cannot be read\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"image.d88"});
}

TEST(Cut, UnreadableBootSectorAfterDiskAIsNotDiskA) {
    // The last bytes read before the next boot sector are ED's first sector; here they carry
    // the system name, so a boot read that fills nothing must not count them.
    d88test::DiskBuilder diskA = d88test::diskA();
    // Index 11 of track 74 is sector 12, where ED's run starts.
    Bytes& edStart = diskA.sector(74, 11).data;
    std::copy(d88test::kSystemName.begin(), d88test::kSystemName.end(), edStart.begin() + 2);
    // This disk has no track 0, so its boot sector cannot be read at all.
    const Bytes noBootTrack = d88test::DiskBuilder().addStandardTrack(1).build();
    d88test::DiskBuilder shortBoot = d88test::bootDisk(d88test::kSystemName);
    // Seventeen bytes are one short of the 18 needed to hold a 16-byte name at offset 2.
    shortBoot.sector(0, 0).data.resize(17);
    TempDir dir;
    const RunResult result = cutIn(dir, d88test::concat({diskA.build(), noBootTrack, shortBoot.build()}));
    EXPECT_EQ(result.exitCode, 0);
    // Only the first disk is announced and cut.
    EXPECT_EQ(result.out, kAllCut);
}

TEST(Cut, RunStoppingEarlyIsPaddedWithZerosNotEarlierBytes) {
    // The first disk fills the buffer with OP; the second lacks track 9, so its OP stops short.
    const Bytes full = d88test::diskA().build();
    // OP runs from track 1 sector 1 over 136 sectors. Without track 9 only tracks 1 to 8 are read:
    // 128 * 256 = 32768 bytes.
    const Bytes lacking = d88test::diskA().removeTrack(9).build();
    TempDir dir;
    const RunResult result = cutIn(dir, d88test::concat({full, lacking}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kAllCut + kAllCut);
    EXPECT_EQ(result.err,
              "d88cut: warning: OP is incomplete: 32768 of 34816 bytes read\n"
              "d88cut: warning: disk 1 is disk A too: its OP replaces the one cut from disk 0\n");
    Bytes op = d88test::standardRun(1, 1, 32768);
    op.resize(34816, 0);
    EXPECT_EQ(d88test::readFile(dir.file("OP")), op);
}

TEST(Cut, ImageCutShortInsideSectorData) {
    // Track t of a complete disk A starts at 0x2B0 + t * 16 * (16 + 256); cut 100 bytes into
    // the data of track 76 sector 3, the 24th sector of ED.
    const std::size_t cutAt = 0x2B0 + 76 * 16 * 272 + 2 * 272 + 16 + 100;
    TempDir dir;
    const RunResult result = cutIn(dir, d88test::truncated(d88test::diskA().build(), cutAt));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kAllCut);
    EXPECT_EQ(result.err, "d88cut: warning: ED is incomplete: 5888 of 16128 bytes read\n");
    // ED starts at track 74 sector 12. It reads 5 sectors there, 16 on track 75 and 2 on track 76:
    // 23 * 256 = 5888 bytes, before the 100 bytes of the 24th sector.
    Bytes ed = d88test::standardRun(74, 12, 5888);
    const Bytes partial = d88test::sectorPattern(76, 3);
    ed.insert(ed.end(), partial.begin(), partial.begin() + 100);
    ed.resize(16128, 0);
    EXPECT_EQ(d88test::readFile(dir.file("ED")), ed);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d88test::readFile(dir.file(kFiles[i].name)), expectedFile(kFiles[i]));
}

// A file that cannot be written: the others are written all the same, every older file stays
// as it was, no temporary file is left, and the run ends with 1.
struct WriteRefusal {
    const char* name;
    std::function<void(const TempDir&)> fault;  // after the image and an older OP were made
    // The program is run without privileges, so permission checks apply to it.
    bool unprivileged;                          // run as an ordinary user
    // With a limit of 10000 bytes, OP (34816) and ED (16128) exceed it, while MAIN (2048) and SUB
    // (5376) fit.
    std::optional<long> fileSizeLimit;
    std::string err;
    // Only these files are checked byte for byte after the run.
    std::vector<std::string> written;  // the cut files that still appear
    std::string (*lacks)() = nullptr;  // why this platform cannot set the fault up, if it cannot
};

void PrintTo(const WriteRefusal& c, std::ostream* os) { *os << c.name; }

class CutWriteRefusal : public testing::TestWithParam<WriteRefusal> {};

TEST_P(CutWriteRefusal, KeepsOlderFilesAndGoesOn) {
    const WriteRefusal& c = GetParam();
    if (c.lacks != nullptr && !c.lacks().empty()) GTEST_SKIP() << c.lacks();
    TempDir dir;
    // The scratch directory is opened to everyone, so the unprivileged run can reach it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0777));
    const std::string image = dir.image(d88test::diskA().build());
    const Bytes oldOp(100, 0x01);
    d88test::writeFile(dir.file("OP"), oldOp);
    c.fault(dir);
    // The entries expected after the run are those present before it plus the written files,
    // sorted to match dir.entries().
    std::vector<std::string> expected = dir.entries();
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    std::sort(expected.begin(), expected.end());

    d88test::RunOptions options;
    options.workDir = dir.path();
    options.unprivileged = c.unprivileged;
    options.fileSizeLimit = c.fileSizeLimit;
    const RunResult result = d88test::runProgram(D88CUT_PATH, {"d88cut", image}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, kAllCut);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.entries(), expected);
    // OP may be a directory in some cases, so its old bytes are checked only when it is a regular
    // file.
    if (std::filesystem::is_regular_file(dir.file("OP"))) {
        EXPECT_EQ(d88test::readFile(dir.file("OP")), oldOp);
    }
    for (const CutFile& file : kFiles) {
        if (std::find(c.written.begin(), c.written.end(), file.name) != c.written.end()) {
            EXPECT_EQ(d88test::readFile(dir.file(file.name)), expectedFile(file)) << file.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutWriteRefusal,
    testing::Values(
        WriteRefusal{"name_taken_by_a_directory",
                     [](const TempDir& dir) {
                         std::filesystem::remove(dir.file("OP"));
                         // A directory in OP's place makes any write of OP fail.
                         std::filesystem::create_directory(dir.file("OP"));
                     },
                     false, {}, "d88cut: cannot write OP: Is a directory\n", {"MAIN", "SUB", "ED"}},
        // The limit is met with SIGXFSZ at its default action: the tool must not be killed by it.
        WriteRefusal{"file_size_limit", [](const TempDir&) {}, false, 10000,
                     "d88cut: cannot write OP: File too large\nd88cut: cannot write ED: File too large\n",
                     {"MAIN", "SUB"}, platform::lacksFileSizeLimits},
        // Refused to its ordinary owner, as a plain overwrite would refuse it.
        WriteRefusal{"read_only_file_of_an_ordinary_user",
                     [](const TempDir& dir) {
                         std::filesystem::permissions(dir.file("OP"), std::filesystem::perms(0444));
                         // When the tests run privileged, OP is handed to kNobody so that it
                         // belongs to an ordinary user, as the case requires.
                         if (platform::isPrivileged()) {
                             ASSERT_EQ(platform::setOwner(dir.file("OP"), d88test::kNobody, d88test::kNobody), 0);
                         }
                     },
                     true, {}, "d88cut: cannot write OP: Permission denied\n", {"MAIN", "SUB", "ED"},
                     platform::lacksOrdinaryUser},
        WriteRefusal{"unwritable_directory",
                     [](const TempDir& dir) { std::filesystem::permissions(dir.path(), std::filesystem::perms(0555)); },
                     true, {},
                     "d88cut: cannot write OP: Permission denied\nd88cut: cannot write MAIN: Permission denied\n"
                     "d88cut: cannot write SUB: Permission denied\nd88cut: cannot write ED: Permission denied\n",
                     {}, platform::lacksOrdinaryUser}),
    d88test::CaseName());

}  // namespace
