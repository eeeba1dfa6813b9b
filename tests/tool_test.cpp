// d88cut run as a child process: its command line, messages and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/version.h"
#include "platform/platform.h"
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
    if (const std::string lacks = platform::lacksEmptyArgumentVector(); !lacks.empty()) GTEST_SKIP() << lacks;
    TempDir dir;
    d88test::RunOptions options;
    options.workDir = dir.path();
    options.emptyArgv = true;
    const RunResult result = d88test::runProgram(kTool, {}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Usage: d88cut [d88file]\n");
}

// An image that cannot be opened, for each program: d88cut's Shift_JIS message, the others'
// reason, exit 1, and nothing written.
struct OpenFailureCase {
    const char* name;
    std::string path;
    std::string reason;
    bool unprivileged = false;
    bool throughPipe = false;
};

void expectOpenFailures(const TempDir& dir, const std::vector<OpenFailureCase>& cases) {
    const d88test::Bytes diskA = d88test::diskA().build();
    d88test::writeFile(dir.file("MAIN"), d88test::standardRun(24, 2, 2048));
    const std::vector<std::string> before = dir.entries();
    for (const OpenFailureCase& c : cases) {
        d88test::RunOptions options;
        options.workDir = dir.path();
        options.unprivileged = c.unprivileged;
        if (c.throughPipe) options.stdinPipe = std::string(diskA.begin(), diskA.begin() + 4096);
        const RunResult cutResult = d88test::runProgram(kTool, {"d88cut", c.path}, options);
        EXPECT_EQ(cutResult.exitCode, 1) << c.name;
        // The fixed line, then which file and why.
        EXPECT_EQ(cutResult.err, kCannotOpen + "d88cut: cannot open '" + c.path + "': " + c.reason + "\n") << c.name;
        EXPECT_EQ(cutResult.out, "") << c.name;
        const RunResult info = d88test::runProgram(D88INFO_PATH, {"d88info", c.path}, options);
        EXPECT_EQ(info.exitCode, 1) << c.name;
        EXPECT_EQ(info.err, "d88info: cannot open " + c.path + ": " + c.reason + "\n") << c.name;
        EXPECT_EQ(info.out, "") << c.name;
        const RunResult put = d88test::runProgram(D88PUT_PATH, {"d88put", c.path, "MAIN"}, options);
        EXPECT_EQ(put.exitCode, 1) << c.name;
        EXPECT_EQ(put.err, "d88put: cannot open " + c.path + ": " + c.reason + "\n") << c.name;
        EXPECT_EQ(put.out, "") << c.name;
        EXPECT_EQ(dir.entries(), before) << c.name;
    }
}

TEST(OpenFailure, MissingOrADirectory) {
    TempDir dir;
    expectOpenFailures(dir, {{"missing", dir.file("missing.d88"), "No such file or directory"},
                             {"directory", dir.path(), "Is a directory"}});
}

// Permission faults run as an ordinary user.
TEST(OpenFailure, UnreadableOrAPipe) {
    if (const std::string lacks = platform::lacksPosixFiles(); !lacks.empty()) GTEST_SKIP() << lacks;
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const std::string unreadable = dir.image(d88test::diskA().build(), "unreadable.d88");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    expectOpenFailures(dir, {{"unreadable", unreadable, "Permission denied", true},
                             // The reader must come back to earlier offsets: a pipe cannot seek.
                             {"pipe", "/dev/stdin", "Illegal seek", false, true}});
}

// --help and --version answer on standard output with 0, for each program.
TEST(CommandLine, HelpAndVersion) {
    TempDir dir;
    for (const std::string& program : {std::string(D88CUT_PATH), std::string(D88INFO_PATH), std::string(D88PUT_PATH)}) {
        const std::string name = std::filesystem::path(program).stem().string();
        const RunResult help = runIn(dir, program, {name, "--help"});
        EXPECT_EQ(help.exitCode, 0) << name;
        EXPECT_EQ(help.err, "") << name;
        EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u) << name;
        EXPECT_NE(help.out.find(name + "(1)"), std::string::npos) << name;
        const RunResult version = runIn(dir, program, {name, "--version"});
        EXPECT_EQ(version.exitCode, 0) << name;
        EXPECT_EQ(version.err, "") << name;
        EXPECT_EQ(version.out, name + " " + D88CUT_VERSION + "\n" + d88cut::licenseNotice());
    }
}

// d88cut's command line: help where asked and no file has the name, a file of that name cut
// all the same, a wrong option named before the fixed usage line.
TEST(CommandLine, HelpUnknownOptionsAndFilesOfThoseNames) {
    enum class Answer { help, version, usage, openFailure, cut };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Answer answer;
        std::string before = "";     // standard error's line before the usage line
        const char* file = nullptr;  // a disk A of this name, made first
    };
    const bool windows = platform::isSystemHelpSwitch("/?");
    const std::vector<Case> cases = {
        {"short_help", {"-h"}, Answer::help},
        {"long_help", {"--help"}, Answer::help},
        {"version", {"--version"}, Answer::version},
        {"help_among_others", {"--help", "extra"}, Answer::help},
        // Elsewhere "/?" is a name like any other.
        {"system_switch", {"/?"}, windows ? Answer::help : Answer::openFailure},
        {"file_named_h", {"-h"}, Answer::cut, "", "-h"},
        {"file_named_help", {"--help"}, Answer::cut, "", "--help"},
        {"unknown_alone", {"-x"}, Answer::usage, "d88cut: unknown option '-x'\n"},
        {"unknown_among_others", {"-x", "a", "b"}, Answer::usage, "d88cut: unknown option '-x'\n"},
        {"value_missing", {"-d"}, Answer::usage, "d88cut: -d needs a disk number\n"},
        {"file_named_x", {"-x"}, Answer::cut, "", "-x"},
        {"two_images", {"a.d88", "b.d88"}, Answer::usage},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.file != nullptr) d88test::writeFile(dir.file(c.file), d88test::diskA().build());
        std::vector<std::string> args = {"d88cut"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = cut(dir, args);
        switch (c.answer) {
            case Answer::help:
                EXPECT_EQ(result.exitCode, 0) << c.name;
                EXPECT_EQ(result.out.rfind("Usage: d88cut [-d N]", 0), 0u) << c.name << result.out;
                EXPECT_EQ(result.err, "") << c.name;
                break;
            case Answer::version:
                EXPECT_EQ(result.exitCode, 0) << c.name;
                EXPECT_EQ(result.out.rfind(std::string("d88cut ") + D88CUT_VERSION + "\n", 0), 0u) << c.name;
                break;
            case Answer::usage:
                EXPECT_EQ(result.exitCode, 1) << c.name;
                EXPECT_EQ(result.out, "") << c.name;
                EXPECT_EQ(result.err, c.before + "Usage: d88cut [d88file]\n") << c.name;
                break;
            case Answer::openFailure:
                EXPECT_EQ(result.exitCode, 1) << c.name;
                EXPECT_EQ(result.err.rfind(kCannotOpen, 0), 0u) << c.name;
                break;
            case Answer::cut:
                EXPECT_EQ(result.exitCode, 0) << c.name << result.err;
                EXPECT_EQ(result.out.rfind(d88test::kRecognisedMessage, 0), 0u) << c.name;
                EXPECT_EQ(d88test::readFile(dir.file("MAIN")), d88test::standardRun(24, 2, 2048)) << c.name;
                break;
        }
    }
}

// A file with no disk A: nothing cut and exit 0; a file that is no D88 image at all says so
// in one line.
TEST(ImageWalk, ImagesWithoutDiskA) {
    TempDir dir;
    const std::string path = dir.file("image.d88");
    const std::string notImage = "d88cut: " + path + ": not a D88 image (the file holds no whole disk header)\n";
    const std::vector<std::pair<d88test::Bytes, std::string>> images = {
        {{}, notImage},
        {d88test::Bytes(687, 0xFF), notImage},
        {d88test::bootDisk("SOMETHING ELSE  ").build(), ""},
    };
    for (const auto& [bytes, said] : images) {
        const RunResult result = cut(dir, {"d88cut", dir.image(bytes)});
        EXPECT_EQ(result.exitCode, 0) << bytes.size();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, said);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"image.d88"});
    }
}

// Paths are UTF-8 text to the programs on every platform: a Japanese image name and a
// Japanese directory work, and the name comes back in messages byte for byte.
TEST(ImageWalk, JapaneseNames) {
    TempDir dir;
    const std::string image = dir.image(d88test::diskA().build(), "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.d88");
    const std::string directory = "\xE5\x87\xBA\xE5\x8A\x9B";  // 出力
    std::filesystem::create_directory(d88test::pathOf(dir.file(directory)));
    const RunResult result = cut(dir, {"d88cut", "-C", directory, image});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(d88test::readFile(dir.file(directory + "/MAIN")), d88test::standardRun(24, 2, 2048));
    const RunResult missing = cut(dir, {"d88cut", "-d", "1", image});
    EXPECT_EQ(missing.err, "d88cut: " + image + " has no disk 1: it holds 1 disk (0)\n");
}

// A file its owner marked read-only is refused, as a plain overwrite would refuse it.
TEST(ImageWalk, ReadOnlyFileIsRefused) {
    if (platform::isPrivileged()) GTEST_SKIP() << "root may write a read-only file";
    TempDir dir;
    const std::string image = dir.image(d88test::diskA().build());
    d88test::writeFile(dir.file("OP"), d88test::Bytes(4, 0x11));
    std::filesystem::permissions(dir.file("OP"), std::filesystem::perms::owner_read);
    const RunResult result = cut(dir, {"d88cut", image});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "d88cut: cannot write OP: Permission denied\n");
    EXPECT_EQ(d88test::readFile(dir.file("OP")), d88test::Bytes(4, 0x11));
}

}  // namespace

namespace {

// A locale's name says UTF-8 by its character set alone, in any case, with or without a
// modifier; a name without one, or of another set, does not.
TEST(Encoding, LocaleNamesReadAsText) {
    const std::vector<std::pair<const char*, bool>> names = {
        {"en_US.UTF-8", true}, {"C.utf8", true},     {"ja_JP.Utf-8@cjk", true}, {"xx_YY.UTF8", true},
        {"C", false},          {"POSIX", false},     {"ja_JP.SJIS", false},      {"en_US", false},
        {"en_US.UTF-16", false}, {"UTF-8", false},   {"en_US.utf-8x", false},    {"", false},
    };
    for (const auto& [name, utf8] : names) EXPECT_EQ(platform::localeNameReadsUtf8(name), utf8) << name;
}

}  // namespace

namespace {

// A program is on its own only as Explorer starts it: alone in a console window of its own,
// no stream redirected, and not in the Unix terminal Wine runs in.
TEST(OnItsOwn, OnlyAloneInAConsoleOfItsOwnWithNoStreamRedirected) {
    struct Case {
        const char* name;
        platform::ConsoleFacts facts;
        bool alone;
    };
    const Case cases[] = {
        {"explorer", {1, true, true, true, false}, true},
        {"command_prompt", {2, true, true, true, false}, false},
        {"no_console", {0, false, false, false, false}, false},
        {"output_redirected", {1, true, false, true, false}, false},
        {"error_redirected", {1, true, true, false, false}, false},
        {"input_redirected", {1, false, true, true, false}, false},
        {"wine_in_a_unix_terminal", {1, true, true, true, true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::startedOnItsOwn(c.facts), c.alone) << c.name;
    // Here, run by the tests through pipes, no program is on its own.
    EXPECT_FALSE(platform::startedOnItsOwn(platform::consoleFacts()));
}

}  // namespace
