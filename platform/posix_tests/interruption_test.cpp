// Interruptions of a safe write on POSIX systems: SIGINT, SIGTERM and SIGHUP remove the
// pending temporary file and end the process by that signal, a signal the caller ignores stays
// ignored, and a signal sent twice still leaves nothing behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"
#include "tool/safe_write.h"

namespace {

using d88test::Bytes;
using d88test::TempDir;

// An interruption during a write removes the temporary file, then ends the process by the
// same signal, as the shell expects.
TEST(Interruption, RemovesThePendingTemporaryFileAndDiesOfTheSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        d88test::writeFile(dir.file("OP"), Bytes(3, 0x21));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(90);
            // Whatever the test runner inherited (nohup ignores SIGHUP), the tool starts from the defaults.
            std::signal(signal, SIG_DFL);
            d88cut::guardProcess();
            d88cut::SafeOutput output("d88cut");
            const unsigned char data[100] = {};
            if (!output.begin("OP", nullptr) || !output.write(data, sizeof data)) _exit(91);
            if (access(output.temporaryPath(), F_OK) != 0) _exit(92);
            kill(getpid(), signal);
            _exit(93);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"OP"});
        EXPECT_EQ(d88test::readFile(dir.file("OP")), Bytes(3, 0x21));
    }
}

// A signal the caller chose to ignore (nohup, a background job) stays ignored during a write.
TEST(Interruption, IgnoredSignalStaysIgnored) {
    TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(90);
        std::signal(SIGHUP, SIG_IGN);
        d88cut::guardProcess();
        d88cut::SafeOutput output("d88cut");
        const unsigned char data[100] = {};
        if (!output.begin("OP", nullptr) || !output.write(data, sizeof data)) _exit(91);
        kill(getpid(), SIGHUP);
        _exit(output.commit(false) ? 0 : 92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"OP"});
    EXPECT_EQ(d88test::readFile(dir.file("OP")), Bytes(100, 0));
}


// Two copies of a signal back to back, at many points of a write: the temporary file is gone
// every time, and the process ends by that signal.
TEST(Interruption, SignalSentTwiceLeavesNoTemporaryFile) {
    TempDir dir;
    for (int round = 0; round < 400; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(90);
            std::signal(SIGTERM, SIG_DFL);
            d88cut::guardProcess();
            d88cut::SafeOutput output("d88cut");
            const unsigned char byte = 0;
            if (!output.begin("OP", nullptr)) _exit(91);
            for (;;)
                if (!output.write(&byte, 1)) _exit(92);
        }
        usleep(static_cast<useconds_t>(300 + (round % 7) * 100));
        kill(child, SIGTERM);
        // The second copy must come after the first was taken for delivery, or the two merge
        // into one pending signal: a gap of 0 to some 40 microseconds, a different one each round.
        const auto gapUntil = std::chrono::steady_clock::now() + std::chrono::nanoseconds((round * 997) % 40000);
        while (std::chrono::steady_clock::now() < gapUntil) {
        }
        kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        ASSERT_EQ(dir.entries(), std::vector<std::string>{}) << "round " << round;
    }
}

}  // namespace
