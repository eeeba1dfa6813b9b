// Interruptions of a safe write on POSIX systems: SIGINT, SIGTERM and SIGHUP remove the
// pending temporary file and end the process by that signal, a signal the caller ignores stays
// ignored, and a signal sent twice still leaves nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"
#include "core/safe_write.h"
#include "platform/platform.h"

namespace {

using d88test::Bytes;
using d88test::TempDir;

// Forks a child that, inside dir, gives signal the disposition asked, sets up the guard as a
// program does, begins a write of OP with 100 bytes, then does `then` with the pending output.
template <typename Then>
pid_t forkWriter(const TempDir& dir, int signal, void (*disposition)(int), Then then) {
    const pid_t child = fork();
    if (child != 0) return child;
    if (chdir(dir.path().c_str()) != 0) _exit(90);
    std::signal(signal, disposition);
    d88cut::guardProcess();
    d88cut::SafeOutput output("d88cut");
    const unsigned char data[100] = {};
    if (!output.begin("OP", nullptr) || !output.write(data, sizeof data)) _exit(91);
    then(output);
    _exit(93);
}

// How a child ended: its exit code, or 128 + the signal that ended it.
int endOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An interruption during a write removes the temporary file, then ends the process by the
// same signal, as the shell expects.
TEST(Interruption, RemovesThePendingTemporaryFileAndDiesOfTheSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        d88test::writeFile(dir.file("OP"), Bytes(3, 0x21));
        // Whatever the test runner inherited (nohup ignores SIGHUP), the tool starts from the defaults.
        const pid_t child = forkWriter(dir, signal, SIG_DFL, [signal](d88cut::SafeOutput& output) {
            if (access(output.temporaryPath(), F_OK) != 0) _exit(92);
            kill(getpid(), signal);
        });
        ASSERT_GE(child, 0);
        EXPECT_EQ(endOf(child), 128 + signal);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"OP"});
        EXPECT_EQ(d88test::readFile(dir.file("OP")), Bytes(3, 0x21));
    }
}

// A signal the caller chose to ignore (nohup, a background job) stays ignored during a write.
TEST(Interruption, IgnoredSignalStaysIgnored) {
    TempDir dir;
    const pid_t child = forkWriter(dir, SIGHUP, SIG_IGN, [](d88cut::SafeOutput& output) {
        kill(getpid(), SIGHUP);
        _exit(output.commit(false) ? 0 : 92);
    });
    ASSERT_GE(child, 0);
    EXPECT_EQ(endOf(child), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"OP"});
    EXPECT_EQ(d88test::readFile(dir.file("OP")), Bytes(100, 0));
}

// Two copies of a signal back to back, at many points of a write: the temporary file is gone
// every time, and the process ends by that signal.
TEST(Interruption, SignalSentTwiceLeavesNoTemporaryFile) {
    TempDir dir;
    for (int round = 0; round < 400; ++round) {
        const pid_t child = forkWriter(dir, SIGTERM, SIG_DFL, [](d88cut::SafeOutput& output) {
            const unsigned char byte = 0;
            for (;;)
                if (!output.write(&byte, 1)) _exit(92);
        });
        ASSERT_GE(child, 0);
        usleep(static_cast<useconds_t>(300 + (round % 7) * 100));
        kill(child, SIGTERM);
        // The second copy must come after the first was taken for delivery, or the two merge
        // into one pending signal: a gap of 0 to some 40 microseconds, a different one each round.
        const auto gapUntil = std::chrono::steady_clock::now() + std::chrono::nanoseconds((round * 997) % 40000);
        while (std::chrono::steady_clock::now() < gapUntil) {
        }
        kill(child, SIGTERM);
        ASSERT_EQ(endOf(child), 128 + SIGTERM) << "round " << round;
        ASSERT_EQ(dir.entries(), std::vector<std::string>{}) << "round " << round;
    }
}

}  // namespace

namespace {

// A put that waits for another holder of the image ends cleanly on an interruption: it said
// that it waits, wrote nothing, and leaves no file behind. One put for each signal, at once.
TEST(Interruption, EndsAPutThatWaitsForTheImage) {
    struct Waiter {
        int signal;
        TempDir dir;
        TempDir logs;
        platform::Lock held = platform::kNoLock;
        pid_t child = -1;
    };
    Waiter waiters[] = {{SIGINT, {}, {}}, {SIGTERM, {}, {}}};
    const Bytes image = d88test::diskA().build();
    for (Waiter& waiter : waiters) {
        d88test::writeFile(waiter.dir.file("image.d88"), image);
        d88test::writeFile(waiter.dir.file("MAIN"), Bytes(2048, 0x4D));
        ASSERT_EQ(platform::lockForReplacing(waiter.dir.file("image.d88").c_str(), waiter.held, nullptr), 0);
        const std::string errors = waiter.logs.file("err");
        waiter.child = fork();
        if (waiter.child == 0) {
            const int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log < 0 || dup2(log, STDERR_FILENO) < 0 || chdir(waiter.dir.path().c_str()) != 0) _exit(90);
            std::signal(waiter.signal, SIG_DFL);
            execl(D88PUT_PATH, "d88put", "image.d88", "MAIN", static_cast<char*>(nullptr));
            _exit(91);
        }
        ASSERT_GE(waiter.child, 0);
    }
    // Past the second after which each says that it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    const std::string said = "d88put: waiting for image.d88: another program holds it\n";
    for (Waiter& waiter : waiters) {
        kill(waiter.child, waiter.signal);
        EXPECT_EQ(endOf(waiter.child), 128 + waiter.signal);
        platform::unlock(waiter.held);
        EXPECT_EQ(d88test::readFile(waiter.logs.file("err")), Bytes(said.begin(), said.end())) << waiter.signal;
        EXPECT_EQ(d88test::readFile(waiter.dir.file("image.d88")), image);
        EXPECT_EQ(waiter.dir.entries(), (std::vector<std::string>{"MAIN", "image.d88"}));
    }
}

}  // namespace
