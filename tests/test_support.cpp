#include "tests/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace d88test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "d88test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have made entries read-only; give the owner rights back before removing.
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

std::string TempDir::image(const Bytes& bytes, const std::string& name) const {
    const std::string path = file(name);
    writeFile(path, bytes);
    return path;
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string slurp(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The programs as an ordinary user can run them: a checkout may lie where only root can
// enter (/root, a mktemp -d directory), so the unprivileged child runs copies kept in a
// directory of their own under the temporary directory, open to everyone.
class ReachablePrograms {
public:
    ~ReachablePrograms() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    std::string copyOf(const std::string& program) {
        if (root.empty()) {
            std::string pattern = (fs::temp_directory_path() / "d88test-programs-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
            root = pattern;
            fs::permissions(root, fs::perms(0755));
        }
        const fs::path copy = fs::path(root) / fs::path(program).filename();
        if (!fs::exists(copy)) {
            fs::copy_file(program, copy);
            fs::permissions(copy, fs::perms(0755));
        }
        return copy.string();
    }

private:
    std::string root;
};

ReachablePrograms reachablePrograms;

// The variables that load the fault library into the child and tell it what to break.
std::vector<std::string> faultEnvironment(const RunOptions& options) {
    if (options.faults.empty() && options.swapOnOpen.empty()) return {};
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* inherited = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + inherited;
    return {std::string("LD_PRELOAD=") + D88FAULT_PATH, "D88_FAULTS=" + options.faults,
            "D88_SWAP=" + options.swapOnOpen, asan};
}

[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options, const std::string& outPath,
                            const std::string& errPath, int stdinRead) {
    const std::string& outTarget = options.stdoutPath.value_or(outPath);
    const int out = ::open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = options.mergeOutput ? out : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (stdinRead >= 0 && dup2(stdinRead, 0) < 0) _exit(126);
    if (chdir(options.workDir.c_str()) != 0) _exit(126);
    // Root may read and write anything; permission faults need an ordinary user.
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(126);
    // The child meets a file-size limit as a user's shell would leave it: SIGXFSZ at its default.
    signal(SIGXFSZ, SIG_DFL);
    if (options.fileSizeLimit) {
        const rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit), static_cast<rlim_t>(*options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    std::vector<char*> argv;
    if (!options.emptyArgv)
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables = faultEnvironment(options);
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const std::string& mine) {
            return text.substr(0, text.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
        });
        if (!replaced) environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    execve(program.c_str(), argv.data(), environment.data());
    _exit(127);
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    int pipeEnds[2] = {-1, -1};
    if (options.stdinPipe && pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const std::string& runnable =
        options.unprivileged && geteuid() == 0 ? reachablePrograms.copyOf(program) : program;
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
        execChild(runnable, args, options, outPath, errPath, pipeEnds[0]);
    }
    if (options.stdinPipe) {
        ::close(pipeEnds[0]);
        // The child may refuse the pipe without reading it; a full pipe must not block the test.
        signal(SIGPIPE, SIG_IGN);
        fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
        const ssize_t ignored = ::write(pipeEnds[1], options.stdinPipe->data(), options.stdinPipe->size());
        (void)ignored;
        ::close(pipeEnds[1]);
    }

    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!options.stdoutPath) result.out = slurp(outPath);
    if (!options.mergeOutput) result.err = slurp(errPath);
    return result;
}

}  // namespace d88test
