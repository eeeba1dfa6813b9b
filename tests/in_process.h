// The programs run as functions in the tests' own process, on a console that records what
// they write and, when a test asks, on a file system that misbehaves.
#pragma once

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tool/console.h"

namespace d88test {

// What a run writes, kept; standard output may be made to fail.
class RecordingConsole final : public d88cut::Console {
public:
    RecordingConsole() : Console(false) {}

    std::string output;
    std::string error;
    int failOutputWith = 0;  // the reason every write to standard output fails with; 0: none
    bool alone = false;  // as if started on its own, as Explorer starts a program
    int keysAwaited = 0;

    bool startedOnItsOwn() override { return alone; }

private:
    int write(platform::Stream stream, const char* data, std::size_t length) override;
    platform::TextSink sinkOf(platform::Stream) override { return platform::TextSink::bytes; }
    void writeCharacters(platform::Stream stream, const char* utf8, std::size_t length) override {
        write(stream, utf8, length);
    }
    void waitForKey() override { ++keysAwaited; }
};

// Every file of a folder, by name, with its bytes.
using Files = std::map<std::string, Bytes>;
Files filesOf(const std::string& folder);

// The built program of that name (d88cut, d88info, d88put), to run as a child process.
const char* programPath(const std::string& name);

// Runs the program arguments[0] names in this process, in folder, with arguments as given
// (its name first), on console and through files.
RunResult runHere(const std::string& folder, std::vector<std::string> arguments, RecordingConsole& console,
                  platform::FileSystem& files = platform::systemFileSystem());
RunResult runHere(const std::string& folder, const std::vector<std::string>& arguments);

}  // namespace d88test
