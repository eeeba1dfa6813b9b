// The cut and the safe write in-process: guards of cutFile, the counts it reports, and the
// temporary names of the safe write.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tests/d88_builder.h"
#include "tests/test_support.h"
#include "platform/platform.h"
#include "core/cut.h"
#include "core/safe_write.h"

namespace {

using d88cut::FileCut;
using d88test::Bytes;
using d88test::TempDir;

// Runs the test body inside a directory of its own, since cut files land in the current one.
class InScratchDirectory : public testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    TempDir dir;
    std::filesystem::path previous;
};

using CutFileGuards = InScratchDirectory;

TEST_F(CutFileGuards, NameThatIsNotAPlainFileNameIsRefusedBeforeAnythingIsRead) {
    struct Case {
        std::string name;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "Invalid argument"},
        {"sub/OP", "Invalid argument"},
        {"/tmp/OP", "Invalid argument"},
        {std::string(256, 'N'), "File name too long"},  // longer than a directory entry
    };
    d88::D88Image image;  // no file: a read would answer nothing and warn of a missing file
    const auto cutter = std::make_unique<d88cut::Cutter>();
    for (const Case& c : cases) {
        const FileCut file = cutter->cutFile(image, c.name.c_str(), 1, 0, 1, 1, 1, 0, 256);
        EXPECT_EQ(file.outcome, d88cut::CutOutcome::failed) << c.name;
        EXPECT_EQ(file.path, c.name);
        EXPECT_EQ(d88cut::describeWriteFailure(file.failure.error, file.failure.detail).text, c.reason) << c.name;
        EXPECT_EQ(file.read, d88cut::FileState::missing) << c.name;
    }
    EXPECT_TRUE(dir.entries().empty());
}

// The longest name leaves no room for .NAME.d88cut-N.tmp: the temporary file gets a short name.
TEST_F(CutFileGuards, LongestNameIsWritten) {
    d88::D88Image image;
    ASSERT_TRUE(image.open(dir.image(d88test::DiskBuilder().addStandardTrack(0).build()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    const std::string name(255, 'L');
    const auto cutter = std::make_unique<d88cut::Cutter>();
    const FileCut file = cutter->cutFile(image, name.c_str(), 0, 0, 0, 1, 1, 0, 512);
    EXPECT_EQ(file.outcome, d88cut::CutOutcome::written);
    EXPECT_EQ(file.read, d88cut::FileState::whole);
    EXPECT_EQ(d88test::readFile(dir.file(name)), d88test::standardRun(0, 1, 512));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{name, "image.d88"}));  // no temporary file left
}

// With a skipped start, both counts are of the written part.
TEST_F(CutFileGuards, IncompleteCountsTheWrittenPart) {
    d88::D88Image image;
    ASSERT_TRUE(image.open(dir.image(d88test::DiskBuilder().addStandardTrack(0).addStandardTrack(1).build()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    const auto cutter = std::make_unique<d88cut::Cutter>();
    const FileCut file = cutter->cutFile(image, "PART", 0, 0, 0, 1, 1, 512, 8192);
    EXPECT_EQ(file.outcome, d88cut::CutOutcome::written);
    EXPECT_EQ(file.read, d88cut::FileState::incomplete);
    EXPECT_EQ(file.bytesRead, 7680);
    EXPECT_EQ(file.size, 8192);
    Bytes expected = d88test::standardRun(0, 3, 7680);
    expected.resize(8192, 0);
    EXPECT_EQ(d88test::readFile(dir.file("PART")), expected);
}

// The temporary name this process would take first is taken: the file there stays as it was,
// and the output is written through the next name.
TEST_F(CutFileGuards, TakenTemporaryNameIsLeftAlone) {
    char taken[4096];
    ASSERT_EQ(platform::temporaryName("OP", "d88cut", 0, taken, sizeof taken), 0);
    const Bytes mine(9, 0x55);
    d88test::writeFile(dir.file(taken), mine);
    d88cut::SafeOutput output("d88cut");
    const unsigned char data[3] = {1, 2, 3};
    ASSERT_TRUE(output.begin("OP", nullptr));
    EXPECT_STRNE(output.temporaryPath(), taken);
    ASSERT_TRUE(output.write(data, sizeof data));
    ASSERT_TRUE(output.commit(false));
    EXPECT_EQ(d88test::readFile(dir.file(taken)), mine);
    EXPECT_EQ(d88test::readFile(dir.file("OP")), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{taken, "OP"}));
}

}  // namespace
