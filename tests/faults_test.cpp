// The programs when the file system fails them, on every platform: each call fails in its turn,
// one run for each, and every file is left whole (as it was, or as a run without the failure
// leaves it), no temporary file is left behind, and a failure is said with its reason; read
// errors at every read, a flush and a rename that fail, with the very words said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <d88cut/layout.h>
#include "tests/d88_builder.h"
#include "tests/faulty_file_system.h"
#include "tests/in_process.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::FaultyFileSystem;
using d88test::RunResult;
using d88test::TempDir;
using Call = FaultyFileSystem::Call;
using Files = d88test::Files;
using d88test::filesOf;

// A disk A, an OP that differs from the disk's, a changed MAIN, and an older output.
void fillFolder(const std::string& folder) {
    const d88cut::DiskLayout layout;
    fs::create_directories(d88test::pathOf(folder));
    d88test::writeFile(folder + "/image.d88", d88test::diskA().build());
    d88test::writeFile(folder + "/OP", Bytes(7, 0x11));
    d88test::writeFile(folder + "/MAIN", Bytes(static_cast<std::size_t>(layout.file(layout.rowOf("MAIN")).size), 0x5A));
    d88test::writeFile(folder + "/out.d88", Bytes(10, 0x42));
}

// The calls of a kind that fail in turn: all of a few, else the first few, some between and
// the last, which is where a put renames and flushes.
std::vector<int> callsToFail(int count) {
    std::set<int> chosen;
    for (int nth = 1; nth <= std::min(count, 8); ++nth) chosen.insert(nth);
    for (const int nth : {count / 4, count / 2, 3 * count / 4, count - 1, count})
        if (nth >= 1) chosen.insert(nth);
    return {chosen.begin(), chosen.end()};
}

struct FaultCase {
    const char* name;
    std::vector<std::string> arguments;
};

class FaultAnywhere : public testing::TestWithParam<FaultCase> {
protected:
    // One run in a fresh folder; files stays the file system's, for its counts.
    RunResult runFresh(const std::string& folder, FaultyFileSystem& files) {
        fs::remove_all(d88test::pathOf(folder));
        fillFolder(folder);
        d88test::RecordingConsole console;
        return d88test::runHere(folder, GetParam().arguments, console, files);
    }
};

TEST_P(FaultAnywhere, LeavesEveryFileWholeAndSaysWhy) {
    TempDir dir;
    const std::string folder = dir.file("work");
    fillFolder(folder);
    const Files before = filesOf(folder);
    FaultyFileSystem counted;
    const RunResult clean = runFresh(folder, counted);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const Files after = filesOf(folder);

    int runs = 0;
    for (const Call call : FaultyFileSystem::kCalls) {
        for (const int nth : callsToFail(counted.calls(call))) {
            const int error = call == Call::write ? ENOSPC : EIO;
            FaultyFileSystem files;
            files.fail(call, nth, error);
            const RunResult result = runFresh(folder, files);
            ++runs;
            const std::string where = std::string(FaultyFileSystem::nameOf(call)) + " #" + std::to_string(nth) +
                                      "\nstdout:\n" + result.out + "stderr:\n" + result.err;
            for (const auto& [name, bytes] : filesOf(folder)) {
                const bool wasThere = before.count(name) == 1 && before.at(name) == bytes;
                const bool isWritten = after.count(name) == 1 && after.at(name) == bytes;
                EXPECT_TRUE(wasThere || isWritten) << name << " is neither as it was nor as written; " << where;
            }
            // A run that ends in failure, or leaves a file other than a clean run does (an
            // existing file it could not read is kept), says why.
            if (result.exitCode != 0 || filesOf(folder) != after) {
                EXPECT_NE(result.err.find(platform::errorText(error)), std::string::npos) << where;
            }
        }
    }
    EXPECT_GT(runs, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultAnywhere,
    testing::Values(FaultCase{"cut", {"d88cut", "image.d88"}},
                    FaultCase{"cut_keeping", {"d88cut", "-n", "--json", "image.d88"}},
                    FaultCase{"info", {"d88info", "--hash", "--map", "image.d88"}},
                    FaultCase{"put_in_place", {"d88put", "image.d88", "MAIN"}},
                    FaultCase{"put_over_an_output", {"d88put", "-o", "out.d88", "image.d88", "MAIN"}},
                    FaultCase{"put_new_output", {"d88put", "-o", "new.d88", "image.d88", "MAIN"}}),
    d88test::CaseName());


const auto& kNames = d88test::kDiskAFileNames;

RunResult runFailing(const TempDir& dir, const std::vector<std::string>& arguments, Call call, int nth, int error) {
    FaultyFileSystem files;
    files.fail(call, nth, error);
    d88test::RecordingConsole console;
    return d88test::runHere(dir.path(), arguments, console, files);
}

// A read error at any read of the image is said, and never taken for the end of the file: no
// file is written from what it spoiled, older files stay, and the exit code is 1.
TEST(ReadError, AtEveryReadOfEachProgram) {
    TempDir dir;
    const std::string image = dir.image(d88test::concat({d88test::diskA().build(), d88test::diskA().build()}));
    const std::vector<Bytes> whole = d88test::diskAFiles();
    const Bytes older(7, 0x33);
    int failedRuns = 0;
    for (int nth = 1;; ++nth) {
        for (const char* name : kNames) d88test::writeFile(dir.file(name), older);
        const std::string fault = "read #" + std::to_string(nth);
        const RunResult cut = runFailing(dir, {"d88cut", image}, Call::read, nth, EIO);
        if (cut.exitCode == 0) {  // past the last read: nothing failed
            EXPECT_EQ(cut.err, "");
            break;
        }
        ++failedRuns;
        EXPECT_EQ(cut.exitCode, 1) << fault;
        EXPECT_EQ(cut.err, "d88cut: cannot read " + image + ": Input/output error\n") << fault;
        for (int row = 0; row < 4; ++row) {
            const Bytes file = d88test::readFile(dir.file(kNames[row]));
            EXPECT_TRUE(file == older || file == whole[static_cast<std::size_t>(row)]) << fault << " " << kNames[row];
        }
        EXPECT_EQ(dir.entries().size(), 5u) << fault;  // no temporary file

        const RunResult info = runFailing(dir, {"d88info", "--map", image}, Call::read, nth, EIO);
        EXPECT_EQ(info.exitCode, 1) << fault;
        EXPECT_EQ(info.err, "d88info: cannot read " + image + ": Input/output error\n") << fault;
        ASSERT_LT(nth, 200) << "the reads never end";
    }
    EXPECT_GE(failedRuns, 4);  // the catalogue, a header, a boot sector, the files' runs

    // d88put reads the image, then its own new output: any failure leaves both as they were.
    for (std::size_t row = 0; row < whole.size(); ++row) d88test::writeFile(dir.file(kNames[row]), whole[row]);
    const Bytes original = d88test::readFile(image);
    for (int nth = 1; nth < 200; ++nth) {
        const std::string fault = "read #" + std::to_string(nth);
        const RunResult put = runFailing(dir, {"d88put", "-o", "out.d88", image}, Call::read, nth, EIO);
        if (put.exitCode == 0) break;
        EXPECT_EQ(put.out, "") << fault;
        // A read of the image, or of the new output while its sectors are patched or read back.
        const bool said = put.err.rfind("d88put: cannot read ", 0) == 0 || put.err.rfind("d88put: cannot write out.d88: ", 0) == 0;
        EXPECT_TRUE(said) << fault << ": " << put.err;
        EXPECT_NE(put.err.find(": Input/output error\n"), std::string::npos) << fault;
        EXPECT_FALSE(fs::exists(d88test::pathOf(dir.file("out.d88")))) << fault;
        EXPECT_EQ(dir.entries().size(), 5u) << fault;
    }
    EXPECT_EQ(d88test::readFile(image), original);
}

// The new image is flushed before it replaces the old one, then the rename is flushed with its
// directory. A failed first flush keeps the old image; a failed directory flush is said.
TEST(Flush, BeforeAndAfterTheReplace) {
    TempDir dir;
    const Bytes original = d88test::diskA().build();
    const std::string image = dir.image(original);
    Bytes main = d88test::diskAFiles()[1];
    main[0] = 0x42;
    d88test::writeFile(dir.file("MAIN"), main);
    RunResult put = runFailing(dir, {"d88put", image, "MAIN"}, Call::sync, 1, EIO);
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err, "d88put: cannot write " + image + ": Input/output error\n");
    EXPECT_EQ(d88test::readFile(image), original);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"MAIN", "image.d88"}));

    put = runFailing(dir, {"d88put", image, "MAIN"}, Call::sync, 2, EIO);
    EXPECT_EQ(put.exitCode, 0);
    EXPECT_EQ(put.err, "d88put: warning: " + image +
                           " was replaced, but its directory could not be flushed to the disk: Input/output error\n");
    EXPECT_NE(d88test::readFile(image), original);
}

// A rename refused once the report is out: the refusal that follows takes the report's "wrote"
// back, and the image and its directory are as they were.
TEST(Replace, RefusedAfterTheReportIsSaidAndLeavesNothing) {
    TempDir dir;
    const Bytes original = d88test::diskA().build();
    dir.image(original);
    Bytes main = d88test::diskAFiles()[1];
    main[0] = 0x42;
    d88test::writeFile(dir.file("MAIN"), main);
    const RunResult put = runFailing(dir, {"d88put", "image.d88", "MAIN"}, Call::rename, 1, EACCES);
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.out, "disk 0: MAIN into track 24 sector 2, 8 sectors\nwrote image.d88: MAIN into disk 0\n");
    EXPECT_EQ(put.err, "d88put: image.d88 was not replaced: Permission denied; nothing was written\n");
    EXPECT_EQ(d88test::readFile(dir.file("image.d88")), original);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"MAIN", "image.d88"}));
}

// Another program edits the image in place while a put writes its new image: nothing is
// replaced, and the edit stays.
TEST(ImageChange, InPlaceDuringAPutIsRefused) {
    TempDir dir;
    const Bytes original = d88test::diskA().build();
    const std::string image = dir.image(original);
    Bytes main = d88test::diskAFiles()[1];
    main[9] ^= 0x01;
    d88test::writeFile(dir.file("MAIN"), main);
    Bytes edited = original;
    ++edited[0];
    FaultyFileSystem files;
    files.before(Call::sync, 1, [&] { d88test::writeFile(image, edited); });
    d88test::RecordingConsole console;
    const RunResult put = d88test::runHere(dir.path(), {"d88put", image, "MAIN"}, console, files);
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err, "d88put: " + image + " changed while it was being put; nothing was written\n");
    EXPECT_EQ(put.out, "");
    EXPECT_TRUE(d88test::readFile(image) == edited);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"MAIN", "image.d88"}));
}

// A file that another program creates just before a cut's file lands under its name is kept
// with -n, and replaced without it, as a plain overwrite would.
TEST(NoClobber, AFileCreatedJustBeforeTheLandingIsKept) {
    const Bytes planted{'p', 'l', 'a', 'n', 't', 'e', 'd'};
    for (const bool keep : {true, false}) {
        TempDir dir;
        dir.image(d88test::diskA().build());
        FaultyFileSystem files;
        // OP lands first, then MAIN.
        files.before(Call::rename, 2, [&] { d88test::writeFile(dir.file("MAIN"), planted); });
        d88test::RecordingConsole console;
        const std::vector<std::string> arguments =
            keep ? std::vector<std::string>{"d88cut", "-n", "image.d88"} : std::vector<std::string>{"d88cut", "image.d88"};
        const RunResult cut = d88test::runHere(dir.path(), arguments, console, files);
        EXPECT_EQ(cut.exitCode, 0) << keep;
        EXPECT_EQ(cut.err, keep ? "d88cut: warning: MAIN exists and differs from disk 0's; kept\n" : "");
        EXPECT_EQ(d88test::readFile(dir.file("MAIN")), keep ? planted : d88test::diskAFiles()[1]);
        EXPECT_EQ(d88test::readFile(dir.file("ED")), d88test::diskAFiles()[3]);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ED", "MAIN", "OP", "SUB", "image.d88"}));
    }
}

// A put locates its sectors in the image it opened: another file renamed over the name just
// before the put opens it is refused; one renamed over it while the put writes makes the put
// write nothing, for the image it was asked to patch is no longer there.
TEST(ImageChange, UnderAPutIsRefused) {
    TempDir dir;
    const Bytes disk = d88test::diskA().build();
    const std::string image = dir.image(disk);
    const std::string other = dir.image(d88test::concat({disk, disk}), "other.d88");
    Bytes main = d88test::diskAFiles()[1];
    main[3] ^= 0x01;
    d88test::writeFile(dir.file("MAIN"), main);
    bool swapped = false;
    const auto swap = [&] {
        std::error_code error;  // where an open image cannot be renamed over, it stays
        fs::rename(d88test::pathOf(other), d88test::pathOf(image), error);
        swapped = !error;
    };
    FaultyFileSystem files;
    files.before(Call::open, 2, swap);  // MAIN's open, then the image's
    d88test::RecordingConsole console;
    const RunResult put = d88test::runHere(dir.path(), {"d88put", image, "MAIN"}, console, files);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err, "d88put: " + image + " changed while it was read\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"MAIN", "image.d88"}));
    EXPECT_EQ(d88test::readFile(image).size(), 2 * disk.size());

    d88test::writeFile(image, disk);
    dir.image(d88test::concat({disk, disk}), "other.d88");
    swapped = false;
    FaultyFileSystem later;
    later.before(Call::create, 1, swap);  // the new output's temporary file
    d88test::RecordingConsole copyConsole;
    const RunResult copy =
        d88test::runHere(dir.path(), {"d88put", "-o", "out.d88", image, "MAIN"}, copyConsole, later);
    if (swapped) {
        EXPECT_EQ(copy.exitCode, 1);
        EXPECT_EQ(copy.err, "d88put: " + image + " changed while it was being put; nothing was written\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"MAIN", "image.d88"}));
    } else {
        EXPECT_EQ(copy.exitCode, 0) << copy.err;
        EXPECT_EQ(d88test::readFile(dir.file("out.d88")).size(), disk.size());
    }
}

// A put reads each byte of the image once while it plans (each disk's 4-byte size field aside,
// which the catalogue reads before the disk's header), in few reads, and reads back of the new
// output only each disk's start and the tracks of the file it wrote: MAIN, the one file changed,
// among four given.
TEST(Reads, APutReadsTheImageOnceAndReadsBackOnlyWhatItWrote) {
    constexpr int kDisks = 16;
    const Bytes disk = d88test::diskA().build();
    for (const bool inPlace : {false, true}) {
        TempDir dir;
        Bytes image;
        for (int at = 0; at < kDisks; ++at) image.insert(image.end(), disk.begin(), disk.end());
        const std::string path = dir.image(image);
        std::vector<Bytes> files = d88test::diskAFiles();
        files[1][7] ^= 0x5A;
        for (int row = 0; row < 4; ++row) d88test::writeFile(dir.file(kNames[row]), files[row]);
        const std::string output = inPlace ? path : dir.file("out.d88");
        std::vector<std::string> arguments = {"d88put", path};
        if (!inPlace) arguments = {"d88put", "-o", output, path};
        FaultyFileSystem counted;
        d88test::RecordingConsole console;
        const RunResult put = d88test::runHere(dir.path(), arguments, console, counted);
        ASSERT_EQ(put.exitCode, 0) << put.err;

        std::vector<int> times(image.size());
        std::size_t planned = 0;
        std::size_t readBack = 0;
        std::int64_t readBackBytes = 0;
        for (const FaultyFileSystem::Read& read : counted.reads()) {
            if (read.path == path) {
                ++planned;
                for (std::int64_t at = read.offset; at < read.offset + static_cast<std::int64_t>(read.length); ++at)
                    if (at < static_cast<std::int64_t>(image.size())) ++times[static_cast<std::size_t>(at)];
            } else if (std::find(std::begin(kNames), std::end(kNames), read.path) == std::end(kNames)) {
                ++readBack;  // the new output, under its temporary name
                readBackBytes += static_cast<std::int64_t>(read.length);
            }
        }
        const auto readAgain = std::count_if(times.begin(), times.end(), [](int count) { return count > 1; });
        EXPECT_LE(readAgain, 4 * kDisks) << "in place: " << inPlace;
        EXPECT_LE(planned, image.size() / 65536 + kDisks * 16) << "in place: " << inPlace;
        EXPECT_GT(readBack, 0u) << "in place: " << inPlace;
        EXPECT_LE(readBack, static_cast<std::size_t>(4 * kDisks)) << "in place: " << inPlace;
        EXPECT_LE(readBackBytes, kDisks * (64 * 1024 + 16 * 1024)) << "in place: " << inPlace;
        // And each disk of what it wrote cuts as the files given.
        ASSERT_EQ(d88test::readFile(output).size(), image.size());
        for (const int cut : {0, kDisks - 1}) {
            const std::string into = dir.file("cut" + std::to_string(cut));
            fs::create_directory(d88test::pathOf(into));
            ASSERT_EQ(d88test::runHere(dir.path(), {"d88cut", "-d", std::to_string(cut), "-C", into, output}).exitCode, 0);
            for (int row = 0; row < 4; ++row)
                EXPECT_EQ(d88test::readFile(into + "/" + kNames[row]), files[static_cast<std::size_t>(row)]) << kNames[row];
        }
    }
}

}  // namespace
