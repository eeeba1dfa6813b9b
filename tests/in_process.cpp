/*
 * Runs d88cut, d88info and d88put as functions in the test process: runHere looks the program up
 * by argv[0], runs it with the given folder as working directory, restores the previous one, and
 * copies the console's recorded text into a RunResult.
 */
#include "tests/in_process.h"

#include <filesystem>
#include <map>

namespace d88test {

namespace {

namespace fs = std::filesystem;

using Run = int (*)(int argc, char** argv, d88cut::Console& console, platform::FileSystem& files);

struct Program {
    Run run;
    const char* path;
};

const std::map<std::string, Program> kPrograms = {
    {"d88cut", {d88cut::runD88cut, D88CUT_PATH}},
    {"d88info", {d88cut::runD88info, D88INFO_PATH}},
    {"d88put", {d88cut::runD88put, D88PUT_PATH}},
};

}  // namespace

int RecordingConsole::write(platform::Stream stream, const char* data, std::size_t length) {
    if (stream == platform::Stream::error) {
        error.append(data, length);
        return 0;
    }
    // Only standard output can be made to fail; such a write appends nothing.
    if (failOutputWith != 0) return failOutputWith;
    output.append(data, length);
    return 0;
}

Files filesOf(const std::string& folder) {
    Files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(pathOf(folder)))
        files[textOf(entry.path().filename())] = readFile(textOf(entry.path()));
    return files;
}

const char* programPath(const std::string& name) { return kPrograms.at(name).path; }

RunResult runHere(const std::string& folder, std::vector<std::string> arguments, RecordingConsole& console,
                  platform::FileSystem& files) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // argv ends with a null pointer as main expects; arguments is a copy, so its data() pointers
    // live through the call.
    argv.push_back(nullptr);
    const fs::path before = fs::current_path();
    fs::current_path(pathOf(folder));
    RunResult result;
    result.exitCode = kPrograms.at(arguments[0]).run(static_cast<int>(arguments.size()), argv.data(), console, files);
    fs::current_path(before);
    // The console's text is copied, not cleared, so a console reused for a second run yields both
    // runs' output.
    result.out = console.output;
    result.err = console.error;
    return result;
}

RunResult runHere(const std::string& folder, const std::vector<std::string>& arguments) {
    RecordingConsole console;
    return runHere(folder, arguments, console);
}

}  // namespace d88test
