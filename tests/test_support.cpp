#include "tests/test_support.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>

#include "platform/process.h"

namespace d88test {

namespace fs = std::filesystem;

namespace {

// A new directory under the temporary directory, its name prefix and random letters.
std::string makeDirectory(const std::string& prefix) {
    // Tests that run programs side by side make directories from several threads.
    static std::mutex guard;
    const std::lock_guard<std::mutex> held(guard);
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = fs::temp_directory_path() / (prefix + std::to_string(random() % 1000000000));
        if (fs::create_directory(path)) return path.string();
    }
    throw std::runtime_error("cannot make a temporary directory");
}

}  // namespace

TempDir::TempDir() : root(makeDirectory("d88test-")) {}

TempDir::~TempDir() {
    std::error_code ignored;
    // Deep directories a test made are reached only through the long form of the path.
    const fs::path top = longFormOf(pathOf(root));
    // A test may have made entries read-only; give the owner rights back before removing.
    std::error_code walked;
    fs::recursive_directory_iterator entry(top, walked);
    for (; !walked && entry != fs::recursive_directory_iterator(); entry.increment(walked))
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(top, ignored);
}

std::string TempDir::image(const Bytes& bytes, const std::string& name) const {
    const std::string path = file(name);
    writeFile(path, bytes);
    return path;
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(textOf(entry.path().filename()));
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
            root = makeDirectory("d88test-programs-");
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

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    TempDir capture;
    platform::ProcessOptions process;
    process.workDir = options.workDir;
    process.stdoutPath = options.stdoutPath.value_or(capture.file("stdout"));
    process.stderrPath = options.mergeOutput ? "" : capture.file("stderr");
    process.emptyArgv = options.emptyArgv;
    process.fileSizeLimit = options.fileSizeLimit.value_or(-1);
    process.unprivileged = options.unprivileged;
    if (options.stdinPipe) process.stdinData = &*options.stdinPipe;
    const std::string& runnable =
        options.unprivileged && platform::isPrivileged() ? reachablePrograms.copyOf(program) : program;
    RunResult result;
    if (const int error = platform::runProcess(runnable, args, process, result.exitCode); error != 0)
        throw std::runtime_error("cannot run " + program + ": error " + std::to_string(error));
    if (!options.stdoutPath) result.out = slurp(process.stdoutPath);
    if (!options.mergeOutput) result.err = slurp(process.stderrPath);
    return result;
}

RunResult runIn(const char* program, const TempDir& dir, const std::vector<std::string>& args, RunOptions options) {
    options.workDir = dir.path();
    std::vector<std::string> argv = {fs::path(program).stem().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(program, argv, options);
}

}  // namespace d88test
