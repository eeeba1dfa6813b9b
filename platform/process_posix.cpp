// Running programs for the tests on POSIX systems: fork, redirect, exec, wait.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/process.h"

namespace platform {

namespace {

// The environment of the child: the parent's, with options.environment added or replacing.
std::vector<char*> childEnvironment(const ProcessOptions& options, std::vector<std::string>& storage) {
    // The copy lives in the caller's storage so that the char pointers taken from it stay valid
    // until execve in the child.
    storage = options.environment;
    std::vector<char*> environment;
    for (std::string& variable : storage) environment.push_back(variable.data());
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        // Names are compared with their '=' included: "PATH=/bin" and "PATH=/opt" both give
        // "PATH=", so the parent's entry is dropped in favour of the option's.
        const bool replaced = std::any_of(storage.begin(), storage.end(), [&](const std::string& mine) {
            return text.substr(0, text.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
        });
        if (!replaced) environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    return environment;
}

[[noreturn]] void execChild(const std::string& program, char* const* argv, char* const* environment,
                            const ProcessOptions& options, int stdinRead) {
    const int out = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With no stderrPath, stderr shares stdout's descriptor, so both streams go to one file.
    const int err = options.stderrPath.empty() ? out : ::open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit status 126 marks a failure while preparing the child. Status 127 marks a failed execve.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (stdinRead >= 0 && dup2(stdinRead, 0) < 0) _exit(126);
    if (chdir(options.workDir.c_str()) != 0) _exit(126);
    // Root may read and write anything; permission faults need an ordinary user.
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(126);
    // The child meets a file-size limit as a user's shell would leave it: SIGXFSZ at its default.
    signal(SIGXFSZ, SIG_DFL);
    // A negative limit leaves the inherited one. Soft and hard are set alike, so the child cannot
    // raise the limit again.
    if (options.fileSizeLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execve(program.c_str(), argv, environment);
    _exit(127);
}

}  // namespace

int runProcess(const std::string& program, const std::vector<std::string>& args, const ProcessOptions& options,
               int& exitCode) {
    // With emptyArgv only the terminating null goes in, so the program starts with argc 0.
    std::vector<char*> argv;
    if (!options.emptyArgv)
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> storage;
    const std::vector<char*> environment = childEnvironment(options, storage);
    int pipeEnds[2] = {-1, -1};
    // The pipe is made only when there is input to send. Otherwise both ends stay -1 and the child
    // keeps the parent's stdin.
    if (options.stdinData != nullptr && pipe(pipeEnds) != 0) return errno;
    const pid_t child = fork();
    if (child < 0) return errno;
    if (child == 0) {
        // The child must drop the write end, or its own read of stdin would never see end of file.
        if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
        execChild(program, argv.data(), environment.data(), options, pipeEnds[0]);
    }
    if (options.stdinData != nullptr) {
        ::close(pipeEnds[0]);
        // The child may refuse the pipe without reading it; a full pipe must not block the test.
        signal(SIGPIPE, SIG_IGN);
        // A write larger than the pipe's buffer returns short instead of blocking. The rest is
        // dropped and the result is not checked.
        fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
        const ssize_t ignored = ::write(pipeEnds[1], options.stdinData->data(), options.stdinData->size());
        (void)ignored;
        ::close(pipeEnds[1]);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return errno;
    // A child killed by a signal reports 128 plus its number, as a shell does: SIGKILL (9) gives
    // 137.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return 0;
}

// An empty answer means the feature is available here.
std::string lacksFileSizeLimits() { return ""; }
std::string lacksOrdinaryUser() { return ""; }
std::string lacksPosixFiles() { return ""; }
std::string lacksEmptyArgumentVector() { return ""; }
std::string lacksUnixTools() { return ""; }

bool isPrivileged() { return geteuid() == 0; }
unsigned effectiveUser() { return geteuid(); }

int inspectFile(const std::string& path, Ownership& ownership) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return errno;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    ownership = {info.st_uid, info.st_gid, static_cast<unsigned>(info.st_mode & 07777)};
    return 0;
}

int setOwner(const std::string& path, unsigned owner, unsigned group) {
    return chown(path.c_str(), owner, group) == 0 ? 0 : errno;
}

unsigned creationMode() {
    // The mask can only be read by setting it, so it is put back at once. For a mask of 022 the
    // answer is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

int makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0 ? 0 : errno; }

// The answer is empty when /dev/full cannot be opened for writing.
std::string fullDevice() { return access("/dev/full", W_OK) == 0 ? "/dev/full" : ""; }

}  // namespace platform
