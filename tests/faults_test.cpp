// Each call the programs make on the file system fails in its turn, one run for each: whatever
// fails, every file is left whole (as it was, or as a run without the failure leaves it), no
// temporary file is left behind, and a failure that ends the run is said with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/disk_layout.h"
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
using Files = std::map<std::string, Bytes>;

// A disk A, an OP that differs from the disk's, a changed MAIN, and an older output.
void fillFolder(const std::string& folder) {
    const d88cut::DiskLayout layout;
    fs::create_directories(d88test::pathOf(folder));
    d88test::writeFile(folder + "/image.d88", d88test::diskA().build());
    d88test::writeFile(folder + "/OP", Bytes(7, 0x11));
    d88test::writeFile(folder + "/MAIN", Bytes(static_cast<std::size_t>(layout.file(layout.rowOf("MAIN")).size), 0x5A));
    d88test::writeFile(folder + "/out.d88", Bytes(10, 0x42));
}

Files filesOf(const std::string& folder) {
    Files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(d88test::pathOf(folder)))
        files[d88test::textOf(entry.path().filename())] = d88test::readFile(d88test::textOf(entry.path()));
    return files;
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

}  // namespace
