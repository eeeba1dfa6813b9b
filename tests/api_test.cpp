// The public API, as a program built against the installed headers uses it: small types,
// results that own their data, and refusals and failures as typed errors in the programs'
// words.
#include <gtest/gtest.h>

#include <d88cut/d88cut.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/digest.h"
#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::TempDir;

// Each fits on any thread's stack, many times over.
static_assert(sizeof(d88cut::Image) <= 1024);
static_assert(sizeof(d88cut::Result<d88cut::Image>) <= 1024);
static_assert(sizeof(d88cut::DiskLayout) <= 1024);
static_assert(sizeof(d88cut::Error) <= 1024);
static_assert(sizeof(d88cut::Warning) <= 1024);
static_assert(sizeof(d88cut::ExamineOptions) <= 1024);
static_assert(sizeof(d88cut::DiskInfo) <= 1024);
static_assert(sizeof(d88cut::Result<d88cut::DiskInfo>) <= 1024);
static_assert(sizeof(d88cut::CutFile) <= 1024);
static_assert(sizeof(d88cut::CutOptions) <= 1024);
static_assert(sizeof(d88cut::CutReport) <= 1024);
static_assert(sizeof(d88cut::CutFileReport) <= 1024);
static_assert(sizeof(d88cut::PutOptions) <= 1024);
static_assert(sizeof(d88cut::PutReport) <= 1024);
static_assert(sizeof(d88cut::Result<d88cut::PutReport>) <= 1024);

// Disk A, then a disk of another system, then disk A cut short inside MAIN's run.
Bytes threeDisks() {
    const Bytes diskA = d88test::diskA().build();
    // The same built disk A is used twice: whole as disk 0, and as disk 2 in the truncated copy,
    // where OP stays whole but MAIN's first sector is gone (ExaminesEachDisk and
    // CutsADamagedDiskAsD88CutWritesIt rely on this).
    return d88test::concat({diskA, d88test::bootDisk("OTHER SYSTEM    ").build(), d88test::truncated(diskA, 100000)});
}

// The value of a call that must succeed, or a failure with the error's words.
template <typename T>
T must(d88cut::Result<T> result) {
    // ADD_FAILURE rather than ASSERT_*, because a fatal assertion cannot be used in a function
    // that returns a value; the failure is recorded with the error's kind name and message, and
    // the test goes on.
    if (!result.ok()) ADD_FAILURE() << errorName(result.error().kind) << ": " << result.error().message;
    return std::move(result).value();
}

d88cut::Image imageOf(const Bytes& bytes) {
    // "three.d88" is the name the image goes by in messages, as in "three.d88 has no disk 3" in
    // kErrorCases.
    return must(d88cut::Image::fromBytes(bytes, "three.d88"));
}

// Flipping every bit keeps the length but changes every byte, so an inverted file is the right
// size for a put yet differs from the disk everywhere.
Bytes inverted(Bytes bytes) {
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(~byte);
    return bytes;
}

TEST(Api, ExaminesEachDisk) {
    d88cut::Image image = imageOf(threeDisks());
    ASSERT_EQ(image.diskCount(), 3);
    d88cut::ExamineOptions options;
    // All three extras are asked for, because the checks below read sha1, map, mapFiles and
    // tracks.
    options.hashes = options.map = options.tracks = true;
    const d88cut::Result<d88cut::DiskInfo> first = image.examine(0, options);
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_TRUE(first->diskA);
    EXPECT_EQ(first->readableTracks, d88test::kDiskATracks);
    ASSERT_EQ(first->files.size(), 4u);
    const std::vector<Bytes> cut = d88test::diskAFiles();
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(first->files[row].name, d88test::kDiskAFileNames[row]);
        EXPECT_EQ(first->files[row].state, d88cut::FileState::whole);
        EXPECT_EQ(first->files[row].bytesRead, static_cast<int>(cut[row].size()));
        // The digests are of the very bytes the cut writes.
        d88cut::Sha1 sha1;
        sha1.update(cut[row].data(), cut[row].size());
        // SHA-1 gives 20 bytes, which is 40 hex digits plus the terminating NUL: 41 chars.
        char hex[41];
        sha1.finish(hex);
        EXPECT_EQ(first->files[row].sha1, hex);
    }
    // A row of marks a track, and of file letters: MAIN's run starts on track 24 at sector 2.
    ASSERT_EQ(first->map.size(), static_cast<std::size_t>(d88test::kDiskATracks));
    ASSERT_EQ(first->mapFiles.size(), first->map.size());
    // The first mark, for sector 1, belongs to no file, and MAIN's letter follows for sectors 2
    // and 3.
    EXPECT_EQ(first->mapFiles[24].substr(0, 3), ".MM");
    ASSERT_EQ(first->tracks.size(), static_cast<std::size_t>(d88test::kDiskATracks));
    ASSERT_EQ(first->tracks[3].ids.size(), 16u);
    // The ID is cylinder, head, sector, size code. Track index 3 is cylinder 1 head 1 (3 = 1 * 2 +
    // 1), sector 16 is the last of the 16 IDs, and size code 1 means 128 << 1 = 256 bytes.
    const std::array<unsigned char, 4> id = {1, 1, 16, 1};  // track 3: cylinder 1, head 1
    EXPECT_EQ(first->tracks[3].ids[15], id);

    const d88cut::Result<d88cut::DiskInfo> other = image.examine(1);
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(other->diskA);
    // Only the system name's words are looked for, not the whole wording of the reason.
    EXPECT_NE(other->whyNotDiskA.find("OTHER SYSTEM"), std::string::npos) << other->whyNotDiskA;
    EXPECT_TRUE(other->files.empty());

    const d88cut::Result<d88cut::DiskInfo> cutShort = image.examine(2);
    ASSERT_TRUE(cutShort.ok());
    EXPECT_TRUE(cutShort->truncated);
    EXPECT_EQ(cutShort->files[0].state, d88cut::FileState::whole);
    // OP lies wholly before the point where the copy was cut, but MAIN's first sector lies after
    // it.
    EXPECT_EQ(cutShort->files[1].state, d88cut::FileState::missing);
}

TEST(Api, ResultsOwnTheirDataBeyondTheImageAndItsNextCalls) {
    std::vector<d88cut::CutFile> files;
    d88cut::DiskInfo info;
    {
        d88cut::Image image = imageOf(threeDisks());
        // The image is destroyed at the end of this block, so the checks below read only what the
        // results hold.
        files = must(image.cut(0));
        // The first three members of ExamineOptions are set and the fourth is left at its default,
        // as in the other tests.
        info = must(image.examine(0, {true, true, true, {}}));
        // Later calls of the same image answer other disks; the values taken stay as they were.
        ASSERT_TRUE(image.cut(2).ok());
        ASSERT_TRUE(image.examine(1, {true, true, true, {}}).ok());
    }
    const std::vector<Bytes> expected = d88test::diskAFiles();
    ASSERT_EQ(files.size(), expected.size());
    for (std::size_t row = 0; row < files.size(); ++row) {
        EXPECT_EQ(files[row].name, d88test::kDiskAFileNames[row]);
        EXPECT_EQ(files[row].state, d88cut::FileState::whole);
        // The four-iterator std::equal also fails on a length difference, so a cut that is too
        // short or too long is caught as well.
        EXPECT_TRUE(std::equal(files[row].bytes.begin(), files[row].bytes.end(), expected[row].begin(),
                               expected[row].end()));
    }
    EXPECT_TRUE(info.diskA);
    EXPECT_EQ(info.files[1].name, "MAIN");
}

TEST(Api, ImagesInTwoThreadsAnswerAsOneAfterTheOther) {
    const Bytes bytes = threeDisks();
    // Each call builds its own Image from the shared bytes, which the threads only read.
    const auto work = [&bytes] {
        d88cut::Image image = imageOf(bytes);
        std::vector<std::string> said;
        for (int disk = 0; disk < image.diskCount(); ++disk) {
            const d88cut::DiskInfo info = must(image.examine(disk, {true, true, true, {}}));
            // The disk's digest and its reason are joined with the file digests, so a difference
            // in either level changes the list.
            said.push_back(info.contentSha1 + info.whyNotDiskA);
            for (const d88cut::FileInfo& file : info.files) said.push_back(file.sha1);
        }
        return said;
    };
    // A run on this thread alone gives the answers that both threaded runs must equal.
    const std::vector<std::string> alone = work();
    std::vector<std::string> inThreads[2];
    std::thread first([&] { inThreads[0] = work(); });
    std::thread second([&] { inThreads[1] = work(); });
    first.join();
    second.join();
    EXPECT_EQ(inThreads[0], alone);
    EXPECT_EQ(inThreads[1], alone);
}

// An image's budget of bytes is spent by the map's and the digests' walks past a record that
// announces 64 KiB, which ED's run crosses: a later call must not find ED's sectors missing.
TEST(Api, EachCallReadsAsAFreshImageWhateverCameBefore) {
    d88test::DiskBuilder disk = d88test::compactDiskA();
    // Only the announced length is changed: the record now claims 0xFFFF = 65535 bytes, whatever
    // its data holds.
    disk.sector(74, 11).dataLength = 0xFFFF;
    const Bytes bytes = disk.build();
    // A fresh image cut once gives the baseline, in which ED comes out incomplete.
    const std::vector<d88cut::CutFile> fresh = must(imageOf(bytes).cut(0));
    ASSERT_EQ(fresh[3].state, d88cut::FileState::incomplete);
    // The second image is examined first with every extra, so its later cut follows those walks.
    d88cut::Image image = imageOf(bytes);
    const d88cut::DiskInfo first = must(image.examine(0, {true, true, true, {}}));
    const std::vector<d88cut::CutFile> later = must(image.cut(0));
    for (std::size_t row = 0; row < fresh.size(); ++row) {
        EXPECT_EQ(later[row].bytesRead, fresh[row].bytesRead) << fresh[row].name;
        EXPECT_EQ(later[row].bytes, fresh[row].bytes) << fresh[row].name;
    }
    // A second examine must give the same ED digest as the first, so the digests do not depend on
    // the calls before them.
    EXPECT_EQ(must(image.examine(0, {true, true, true, {}})).files[3].sha1, first.files[3].sha1);
}

TEST(Api, CutsADamagedDiskAsD88CutWritesIt) {
    d88cut::Image image = imageOf(threeDisks());
    // Disk 2 is the truncated copy of disk A.
    const std::vector<d88cut::CutFile> files = must(image.cut(2));
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].bytes.size(), d88test::diskAFiles()[0].size());
    // A file whose first sector is gone is not written: no bytes at all, not zeros.
    for (std::size_t row = 1; row < 4; ++row) {
        EXPECT_EQ(files[row].state, d88cut::FileState::missing);
        EXPECT_TRUE(files[row].bytes.empty());
    }
}

struct ErrorCase {
    std::string name;
    std::function<d88cut::Error(const TempDir&)> call;
    d88cut::ErrorKind kind;
    // A message holds at most one "$", and the test replaces only the first one.
    std::string message;  // "$" stands for the scratch directory
    std::errc cause;      // std::errc{} for a refusal of the library's own
};

// On an unexpected success a default Error is returned, so the case fails on its kind and words
// instead of reading error() from a success.
d88cut::Error errorOf(const auto& result) {
    EXPECT_FALSE(result.ok());
    return result.ok() ? d88cut::Error() : result.error();
}

d88cut::Error putError(const TempDir& dir, std::vector<d88cut::PutFile> files, bool fromBytes = false) {
    // The image file is written into the scratch directory each time, so cases that need no file
    // still read the same disk.
    const std::string path = dir.image(d88test::diskA().build());
    d88cut::Image image = fromBytes ? imageOf(d88test::diskA().build()) : must(d88cut::Image::open(path));
    d88cut::PutOptions options;
    options.files = std::move(files);
    // A PutFile with an empty path and no bytes is read from this directory by its name. The
    // file_unreadable case shows this: SUB comes from "$/SUB".
    options.directory = dir.path();
    return errorOf(image.put(options));
}

const ErrorCase kErrorCases[] = {
    {"missing_image", [](const TempDir& dir) { return errorOf(d88cut::Image::open(dir.file("none.d88"))); },
     d88cut::ErrorKind::imageUnopenable, "cannot open $/none.d88: No such file or directory",
     std::errc::no_such_file_or_directory},
    {"no_such_disk", [](const TempDir&) { return errorOf(imageOf(threeDisks()).examine(3)); },
     d88cut::ErrorKind::diskNotChosen, "three.d88 has no disk 3: it holds 3 disks (0 to 2)", std::errc{}},
    {"not_disk_a", [](const TempDir&) { return errorOf(imageOf(threeDisks()).cut(1)); },
     d88cut::ErrorKind::diskNotChosen,
     "disk 1 of three.d88 is not disk A: its system name is \"OTHER SYSTEM    \", not \"ZOREN       Sys \"",
     std::errc{}},
    {"missing_directory",
     [](const TempDir& dir) { return errorOf(imageOf(threeDisks()).cutTo(dir.file("nowhere"))); },
     d88cut::ErrorKind::directoryUnusable, "cannot write into $/nowhere: No such file or directory",
     std::errc::no_such_file_or_directory},
    {"unknown_file", [](const TempDir& dir) { return putError(dir, {{"MAIN.edited", "", {}}}); },
     d88cut::ErrorKind::unknownFile,
     "unknown file MAIN.edited: it must be OP, MAIN, SUB or ED; to put it as MAIN, name it MAIN=MAIN.edited",
     std::errc{}},
    {"named_twice", [](const TempDir& dir) { return putError(dir, {{"MAIN", "a", {}}, {"MAIN", "b", {}}}); },
     d88cut::ErrorKind::namedTwice, "MAIN is named twice: a and b", std::errc{}},
    {"wrong_size", [](const TempDir& dir) { return putError(dir, {{"MAIN", "", Bytes(5)}}); },
     d88cut::ErrorKind::fileWrongSize, "MAIN is 5 bytes; it must be 2048", std::errc{}},
    {"file_unreadable", [](const TempDir& dir) { return putError(dir, {{"SUB", "", {}}}); },
     d88cut::ErrorKind::fileUnreadable, "cannot read $/SUB: No such file or directory",
     std::errc::no_such_file_or_directory},
    {"changed_since_opened",
     [](const TempDir& dir) {
         const std::string path = dir.image(d88test::diskA().build());
         d88cut::Image image = must(d88cut::Image::open(path));
         // The file is rewritten after the Image was opened, so the next call on that Image finds
         // it changed and refuses.
         d88test::writeFile(path, threeDisks());
         return errorOf(image.examine(0));
     },
     d88cut::ErrorKind::imageChanged, "$/image.d88 changed since it was opened; open it again", std::errc{}},
    {"no_file_to_replace",
     [](const TempDir& dir) { return putError(dir, {{"MAIN", "", inverted(d88test::diskAFiles()[1])}}, true); },
     d88cut::ErrorKind::noImageFile, "three.d88 was given as bytes and has no file to replace; give an output",
     std::errc{}},
};

// Gives each parameter its case name in gtest's output instead of a byte dump.
void PrintTo(const ErrorCase& tested, std::ostream* out) { *out << tested.name; }

class ApiErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ApiErrors, SayTheirKindCauseAndWords) {
    const TempDir dir;
    const ErrorCase& tested = GetParam();
    const d88cut::Error error = tested.call(dir);
    EXPECT_STREQ(d88cut::errorName(error.kind), d88cut::errorName(tested.kind));
    std::string message = tested.message;
    if (const auto at = message.find('$'); at != std::string::npos) message.replace(at, 1, dir.path());
    EXPECT_EQ(error.message, message);
    // A zero std::errc means the refusal must carry no cause, so the error_code must test false.
    if (tested.cause == std::errc{}) {
        EXPECT_FALSE(error.cause) << error.cause.message();
    } else {
        EXPECT_EQ(error.cause, tested.cause) << error.cause.message();
        // The errc comparison above only checks equivalence to the generic condition. This pins
        // the cause to the library's own category object.
        EXPECT_EQ(&error.cause.category(), &d88cut::systemCategory());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApiErrors, testing::ValuesIn(kErrorCases), d88test::CaseName());

TEST(Api, ARefusalIsWordedAsTheProgramSaysIt) {
    const TempDir dir;
    const std::string path = dir.image(d88test::diskA().build());
    d88test::writeFile(dir.file("MAIN"), Bytes(7));
    // The program is run on the same image and file before the API call, so both refusals are for
    // the same 7-byte MAIN.
    const d88test::RunResult said = d88test::runIn(D88PUT_PATH, dir, {path, dir.file("MAIN")});
    d88cut::Image image = must(d88cut::Image::open(path));
    d88cut::PutOptions options;
    options.files = {{"MAIN", dir.file("MAIN"), {}}};
    const d88cut::Error error = errorOf(image.put(options));
    // The program's stderr is its name, the API's message and a newline, nothing more.
    EXPECT_EQ(said.err, "d88put: " + error.message + "\n");
}

TEST(Api, CutsIntoADirectoryAndKeepsAnEditedFile) {
    const TempDir dir;
    d88cut::Image image = imageOf(threeDisks());
    d88cut::CutOptions options;
    // Choosing disk 0 limits the report to one disk.
    options.disk = 0;
    const d88cut::CutReport first = must(image.cutTo(dir.path(), options));
    ASSERT_EQ(first.disks.size(), 1u);
    for (std::size_t row = 0; row < 4; ++row) {
        const d88cut::CutFileReport& file = first.disks[0].files[row];
        EXPECT_EQ(file.outcome, d88cut::CutOutcome::written) << file.name;
        EXPECT_EQ(d88test::readFile(file.path), d88test::diskAFiles()[row]);
    }
    const Bytes edited = inverted(d88test::diskAFiles()[1]);
    d88test::writeFile(dir.file("MAIN"), edited);
    // With noClobber set, an existing file that differs is kept, not overwritten.
    options.noClobber = true;
    const d88cut::CutReport again = must(image.cutTo(dir.path(), options));
    const d88cut::CutFileReport& main = again.disks[0].files[1];
    EXPECT_EQ(main.outcome, d88cut::CutOutcome::kept);
    ASSERT_EQ(main.warnings.size(), 1u);
    EXPECT_EQ(main.warnings[0].kind, d88cut::WarningKind::kept);
    EXPECT_EQ(main.warnings[0].message, "MAIN exists and differs from disk 0's; kept");
    // OP on disk already matches the cut, so it is neither rewritten nor kept.
    EXPECT_EQ(again.disks[0].files[0].outcome, d88cut::CutOutcome::unchanged);
    EXPECT_EQ(d88test::readFile(dir.file("MAIN")), edited);
    // A kept file counts as a warning, not as a failure.
    EXPECT_FALSE(again.anyFailed());
}

TEST(Api, CutsEveryDiskAWithTheWarningsOfTheWalk) {
    const TempDir dir;
    d88cut::Image image = imageOf(threeDisks());
    // With no options every disk A is cut: disks 0 and 2, while disk 1 is of another system.
    const d88cut::CutReport report = must(image.cutTo(dir.path()));
    ASSERT_EQ(report.disks.size(), 2u);
    EXPECT_EQ(report.disks[1].disk, 2);
    const d88cut::CutFileReport& main = report.disks[1].files[1];
    // MAIN of disk 2 is missing, so nothing is written for it.
    EXPECT_EQ(main.outcome, d88cut::CutOutcome::skipped);
    ASSERT_FALSE(main.warnings.empty());
    EXPECT_EQ(main.warnings[0].kind, d88cut::WarningKind::missing);
    EXPECT_EQ(main.warnings[0].disk, 2);
    // Disk 0's MAIN stays: the later disk A gave none.
    EXPECT_EQ(d88test::readFile(dir.file("MAIN")), d88test::diskAFiles()[1]);
}

TEST(Api, PutsIntoTheImageAndReadsWhatItHoldsThen) {
    const TempDir dir;
    const std::string path = dir.image(d88test::diskA().build());
    d88cut::Image image = must(d88cut::Image::open(path));
    const Bytes changed = inverted(d88test::diskAFiles()[1]);
    d88cut::PutOptions options;
    options.files = {{"MAIN", "", changed}};
    // A dry run reports the put but must leave the image file byte for byte as it was.
    options.dryRun = true;
    const d88cut::PutReport dry = must(image.put(options));
    EXPECT_FALSE(dry.written);
    EXPECT_EQ(d88test::readFile(path), d88test::diskA().build());

    options.dryRun = false;
    // With an output named, the changes go into that copy and the image file stays as it was.
    options.output = dir.file("patched.d88");
    const d88cut::PutReport copied = must(image.put(options));
    EXPECT_TRUE(copied.written);
    EXPECT_EQ(copied.output, dir.file("patched.d88"));
    EXPECT_EQ(d88test::readFile(path), d88test::diskA().build());
    EXPECT_EQ(must(must(d88cut::Image::open(copied.output)).cut(0))[1].bytes, changed);

    // With no output, the put replaces the image's own file.
    options.output.clear();
    const d88cut::PutReport report = must(image.put(options));
    EXPECT_TRUE(report.written);
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].name, "MAIN");
    EXPECT_EQ(report.files[0].disks, std::vector<int>{0});
    // MAIN's 2048 bytes are 8 sectors of 256, starting at track 24 sector 2.
    EXPECT_EQ(report.text, "disk 0: MAIN into track 24 sector 2, 8 sectors\nwrote " + path + ": MAIN into disk 0\n");
    // The same Image object, cut after the put, reads the bytes now in its file.
    EXPECT_EQ(must(image.cut(0))[1].bytes, changed);
}

}  // namespace
