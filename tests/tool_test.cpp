// d88cut run as a child process: its command line, messages and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

using d88test::RunResult;
using d88test::TempDir;

const std::string kTool = D88CUT_PATH;
const std::string& kCannotOpen = d88test::kCannotOpenMessage;

RunResult runIn(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
    d88test::RunOptions options;
    options.workDir = dir.path();
    return d88test::runProgram(program, args, options);
}

RunResult cut(const TempDir& dir, const std::vector<std::string>& args) { return runIn(dir, kTool, args); }

TEST(CommandLine, WrongArgumentCountPrintsUsage) {
    TempDir dir;
    const std::string image = dir.image(d88test::diskA().build());
    const std::vector<std::vector<std::string>> commandLines = {
        {"d88cut"},
        {"./my-cutter", image, image},
        {"/usr/bin/x", "a", "b", "c"},
    };
    for (const auto& args : commandLines) {
        const RunResult result = cut(dir, args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "Usage: " + args[0] + " [d88file]\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"image.d88"});
    }
}

TEST(CommandLine, EmptyArgumentVectorNamesTheTool) {
    TempDir dir;
    d88test::RunOptions options;
    options.workDir = dir.path();
    options.emptyArgv = true;
    const RunResult result = d88test::runProgram(kTool, {}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Usage: d88cut [d88file]\n");
}

TEST(CommandLine, UnopenableImagePrintsTheShiftJisMessage) {
    TempDir dir;
    for (const std::string& path : {dir.file("missing.d88"), dir.path()}) {
        const RunResult result = cut(dir, {"d88cut", path});
        EXPECT_EQ(result.exitCode, 1) << path;
        EXPECT_EQ(result.err, kCannotOpen) << path;
        EXPECT_EQ(result.out, "") << path;
    }
}

// --help and --version answer on standard output with 0, for each program; for d88cut only
// as the one exact argument, so a file of that name is still reached as ./--help.
TEST(CommandLine, HelpAndVersion) {
    TempDir dir;
    for (const std::string& program : {std::string(D88CUT_PATH), std::string(D88INFO_PATH), std::string(D88PUT_PATH)}) {
        const std::string name = program.substr(program.rfind('/') + 1);
        const RunResult help = runIn(dir, program, {name, "--help"});
        EXPECT_EQ(help.exitCode, 0) << name;
        EXPECT_EQ(help.err, "") << name;
        EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u) << name;
        EXPECT_NE(help.out.find(name + "(1)"), std::string::npos) << name;
        const RunResult version = runIn(dir, program, {name, "--version"});
        EXPECT_EQ(version.exitCode, 0) << name;
        EXPECT_EQ(version.err, "") << name;
        EXPECT_EQ(version.out, name + " " + D88CUT_VERSION + "\n");
    }
    d88test::writeFile(dir.file("--help"), d88test::diskA().build());
    const RunResult asPath = cut(dir, {"d88cut", "./--help"});
    EXPECT_EQ(asPath.exitCode, 0);
    EXPECT_EQ(asPath.out.substr(0, d88test::kRecognisedMessage.size()), d88test::kRecognisedMessage);
    EXPECT_EQ(cut(dir, {"d88cut", "--help", "extra"}).err, "Usage: d88cut [d88file]\n");
}

TEST(ImageWalk, ImagesWithoutDiskAExitQuietly) {
    TempDir dir;
    const std::vector<d88test::Bytes> images = {
        {},
        d88test::Bytes(687, 0xFF),
        d88test::bootDisk("SOMETHING ELSE  ").build(),
    };
    for (const auto& bytes : images) {
        const RunResult result = cut(dir, {"d88cut", dir.image(bytes)});
        EXPECT_EQ(result.exitCode, 0) << bytes.size();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"image.d88"});
    }
}

}  // namespace
