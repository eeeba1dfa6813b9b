// The patch workflow as users meet it: cut again without losing an edit, d88info on files that
// are no D88 image at all, and the help a user reaches for first.
#include <gtest/gtest.h>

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
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        fs::last_write_time(d88test::pathOf(dir.file("OP")), old);
        fs::remove(d88test::pathOf(dir.file("SUB")));

        std::vector<std::string> args = options;
        args.push_back("image.d88");
        const RunResult again = runIn(D88CUT_PATH, dir, args);
        EXPECT_EQ(again.exitCode, 0) << options[0];
        EXPECT_EQ(again.out, kAllCut);
        EXPECT_EQ(again.err, "d88cut: warning: MAIN exists and differs from disk 0's; kept\n");
        EXPECT_EQ(d88test::readFile(dir.file("MAIN")), edited);
        EXPECT_EQ(fs::last_write_time(d88test::pathOf(dir.file("OP"))), old);
        EXPECT_EQ(d88test::readFile(dir.file("SUB")), d88test::standardRun(59, 1, 5376));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ED", "MAIN", "OP", "SUB", "image.d88"}));
    }
}

}  // namespace
