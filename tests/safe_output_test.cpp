// d88cut's outputs as a careful user expects them: the image is never replaced, existing files
// are overwritten as a plain overwrite would (links, modes, owners, permissions), and failures
// of the process's environment are reported instead of crashing or passing silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::RunResult;
using d88test::TempDir;

// The report of a full cut, one line per file in the order OP, MAIN, SUB, ED; a refused OP still
// prints its line, so tests compare against this even on exit 1.
const std::string kAllCut = d88test::kRecognisedMessage +
                            "cutting ... OP\ncutting ... MAIN\ncutting ... SUB\ncutting ... ED\n";
// Built once so that each test can show the image on disk still holds exactly these bytes after
// the run.
const Bytes kDiskA = d88test::diskA().build();

// Expected file contents, each read from the track and sector that the warnings below name and of
// the file's length; MAIN begins at track 24 sector 2, as the missing-MAIN warning shows.
Bytes expectedOp() { return d88test::standardRun(1, 1, 34816); }
Bytes expectedMain() { return d88test::standardRun(24, 2, 2048); }
Bytes expectedSub() { return d88test::standardRun(59, 1, 5376); }

// The options are taken by value and their workDir is always replaced, so the cut files land
// beside the image in the temporary folder.
RunResult cutIn(const TempDir& dir, const std::string& image, d88test::RunOptions options = {}) {
    options.workDir = dir.path();
    return d88test::runProgram(D88CUT_PATH, {"d88cut", image}, options);
}

// A failed inspect is recorded as a test failure, yet the mode is still returned, so the caller's
// own check then fails too.
unsigned modeOf(const std::string& path) {
    platform::Ownership ownership;
    EXPECT_EQ(platform::inspectFile(path, ownership), 0) << path;
    return ownership.mode;
}


// The image reached under the name of a cut file, directly or through a link.
TEST(SafeOutput, TheImageBeingReadIsNeverReplaced) {
    // First the image itself is named OP, then OP is a link to disk.d88; both must be seen as the
    // image.
    for (const bool throughLink : {false, true}) {
        // Windows has no links for this; the image under the name itself still counts.
        if (throughLink && !platform::lacksPosixFiles().empty()) continue;
        TempDir dir;
        const std::string image = dir.image(kDiskA, throughLink ? "disk.d88" : "OP");
        // The relative target resolves inside the temporary folder, next to the link.
        if (throughLink) fs::create_symlink("disk.d88", dir.file("OP"));
        const RunResult result = cutIn(dir, image);
        // OP is refused, yet the other three files are still cut, so the report equals kAllCut.
        EXPECT_EQ(result.exitCode, 1) << throughLink;
        EXPECT_EQ(result.out, kAllCut);
        EXPECT_EQ(result.err, "d88cut: cannot write OP: it is the image being read\n");
        EXPECT_EQ(d88test::readFile(image), kDiskA);
        EXPECT_EQ(fs::is_symlink(dir.file("OP")), throughLink);
        EXPECT_EQ(d88test::readFile(dir.file("MAIN")), expectedMain());
        // Without a link: image OP, MAIN, SUB, ED gives 4; with one: disk.d88, link OP, MAIN, SUB,
        // ED gives 5. A stray temporary file would raise either count.
        EXPECT_EQ(dir.entries().size(), throughLink ? 5u : 4u);  // no temporary file
    }
}

TEST(SafeOutput, SymbolicLinksAreWrittenThrough) {
    if (const std::string lacks = platform::lacksPosixFiles(); !lacks.empty()) GTEST_SKIP() << lacks;
    TempDir dir;
    fs::create_directory(dir.file("work"));
    fs::create_directory(dir.file("assets"));
    const std::string image = dir.image(kDiskA);
    d88test::writeFile(dir.file("assets/SUB.bin"), Bytes(7, 0x33));
    // The relative link is resolved from work/, so it points into assets/.
    fs::create_symlink("../assets/SUB.bin", dir.file("work/SUB"));
    // The dangling link's target does not exist yet, so the cut must create assets/MAIN.new
    // through it.
    fs::create_symlink(dir.file("assets/MAIN.new"), dir.file("work/MAIN"));  // dangling, absolute
    d88test::RunOptions options;
    options.workDir = dir.file("work");
    const RunResult result = d88test::runProgram(D88CUT_PATH, {"d88cut", image}, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::is_symlink(dir.file("work/SUB")));
    EXPECT_TRUE(fs::is_symlink(dir.file("work/MAIN")));
    EXPECT_EQ(d88test::readFile(dir.file("assets/SUB.bin")), expectedSub());
    EXPECT_EQ(d88test::readFile(dir.file("assets/MAIN.new")), expectedMain());
    // The temporary files were made beside the targets and are gone.
    std::vector<std::string> assets;
    // Only the two targets may remain here; a left-over temporary file would show up in this list.
    for (const auto& entry : fs::directory_iterator(dir.file("assets"))) assets.push_back(entry.path().filename().string());
    std::sort(assets.begin(), assets.end());
    EXPECT_EQ(assets, (std::vector<std::string>{"MAIN.new", "SUB.bin"}));
}

TEST(SafeOutput, ReplacedFilesKeepTheirModeAndOwner) {
    if (const std::string lacks = platform::lacksPosixFiles(); !lacks.empty()) GTEST_SKIP() << lacks;
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    d88test::writeFile(dir.file("MAIN"), Bytes(3, 1));
    fs::permissions(dir.file("MAIN"), fs::perms(0600));
    // Only a privileged run can give the file to another owner; otherwise the owner kept is the
    // running user.
    const bool root = platform::isPrivileged();
    if (root) {
        ASSERT_EQ(platform::setOwner(dir.file("MAIN"), d88test::kNobody, d88test::kNobody), 0);
    }
    const RunResult result = cutIn(dir, image);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(d88test::readFile(dir.file("MAIN")), expectedMain());
    EXPECT_EQ(modeOf(dir.file("MAIN")), 0600u);
    platform::Ownership kept;
    ASSERT_EQ(platform::inspectFile(dir.file("MAIN"), kept), 0);
    // Ownership is read again after the cut, to show that replacing the file did not hand it to
    // the user who ran the cut.
    EXPECT_EQ(kept.owner, root ? d88test::kNobody : platform::effectiveUser());
    // A new file gets the mode of a plain create.
    EXPECT_EQ(modeOf(dir.file("OP")), platform::creationMode());
}

TEST(SafeOutput, ReadOnlyFileIsReplacedByRootAsByAPlainOverwrite) {
    if (!platform::isPrivileged()) GTEST_SKIP() << "needs root, who may write a read-only file";
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    d88test::writeFile(dir.file("OP"), Bytes(5, 0x44));
    // Read-only for everyone, so only a privileged run can replace it, as a plain overwrite would.
    fs::permissions(dir.file("OP"), fs::perms(0444));
    const RunResult result = cutIn(dir, image);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(d88test::readFile(dir.file("OP")), expectedOp());
    // The contents change but the read-only mode stays.
    EXPECT_EQ(modeOf(dir.file("OP")), 0444u);
}

TEST(SafeOutput, UsersOwnTemporaryLookalikeIsUntouched) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    const Bytes mine(9, 0x55);
    // A file whose name looks like one of the program's temporary files; the cut must neither
    // reuse nor delete it.
    d88test::writeFile(dir.file(".OP.d88cut-0.tmp"), mine);
    const RunResult result = cutIn(dir, image);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(d88test::readFile(dir.file(".OP.d88cut-0.tmp")), mine);
    EXPECT_EQ(d88test::readFile(dir.file("OP")), expectedOp());
    // Image, lookalike, OP, MAIN, SUB and ED: six entries, so no temporary file was left behind.
    EXPECT_EQ(dir.entries().size(), 6u);
}

TEST(SafeOutput, FailedStandardOutputIsReported) {
    const std::string full = platform::fullDevice();
    if (full.empty()) GTEST_SKIP() << "no device like /dev/full to fail standard output";
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    d88test::RunOptions options;
    options.workDir = dir.path();
    // Every write to standard output fails here, as on a full disk.
    options.stdoutPath = full;
    const RunResult cut = d88test::runProgram(D88CUT_PATH, {"d88cut", image}, options);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.err, "d88cut: cannot write standard output: No space left on device\n");
    // The cut still wrote ED, the last file, even though none of its report could be written.
    EXPECT_EQ(d88test::readFile(dir.file("ED")), d88test::standardRun(74, 12, 16128));
    const RunResult info = d88test::runProgram(D88INFO_PATH, {"d88info", image}, options);
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err, "d88info: cannot write standard output: No space left on device\n");
}

TEST(SafeOutput, MissingFileOfDiskAIsReported) {
    TempDir dir;
    const Bytes oldMain(4, 0x66);
    d88test::writeFile(dir.file("MAIN"), oldMain);
    // Without track 24 the first sector of MAIN cannot be read, so MAIN is skipped with only a
    // warning and exit 0.
    const RunResult result = cutIn(dir, dir.image(d88test::diskA().removeTrack(24).build()));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, d88test::kRecognisedMessage + "cutting ... OP\ncutting ... SUB\ncutting ... ED\n");
    EXPECT_EQ(result.err, "d88cut: warning: MAIN is missing: track 24 sector 2 cannot be read\n");
    // A skipped file keeps whatever the folder already held.
    EXPECT_EQ(d88test::readFile(dir.file("MAIN")), oldMain);
}

// Standard output is flushed before each message on standard error, so one log reads in order.
TEST(SafeOutput, MessagesKeepTheirOrderOnOneDescriptor) {
    TempDir dir;
    // Track 60 missing cuts SUB short: it begins at track 59 sector 1, and only 4096 of its 5376
    // bytes lie before track 60.
    const std::string image = dir.image(d88test::diskA().removeTrack(24).removeTrack(60).build());
    d88test::RunOptions options;
    // Both streams go to one descriptor, so the order below shows each warning after the report
    // lines written before it.
    options.mergeOutput = true;
    const RunResult result = cutIn(dir, image, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, d88test::kRecognisedMessage +
                              "cutting ... OP\n"
                              "d88cut: warning: MAIN is missing: track 24 sector 2 cannot be read\n"
                              "cutting ... SUB\n"
                              "d88cut: warning: SUB is incomplete: 4096 of 5376 bytes read\n"
                              "cutting ... ED\n");
}

}  // namespace
