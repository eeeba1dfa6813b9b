// For the tests: running a program with its outputs in files, and the few things about the
// process and its files that the tests set up, on each platform. Not linked into the programs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

struct ProcessOptions {
    std::string workDir = ".";
    std::string stdoutPath;              // standard output goes into this file
    std::string stderrPath;              // and standard error into this one; empty: with standard output
    bool emptyArgv = false;              // not even the program's name
    long fileSizeLimit = -1;             // a limit on the size of files written; -1: none
    bool unprivileged = false;           // as an ordinary user when run as root
    const std::string* stdinData = nullptr;  // fed through a pipe as standard input
    std::vector<std::string> environment;    // "NAME=value" entries added or replacing
};

// Runs program with args (args[0] is its name) and waits for it. Answers 0 with its exit
// code (128 + the signal that ended it), or the reason it could not be run: ENOTSUP for an
// option this platform has no counterpart for.
int runProcess(const std::string& program, const std::vector<std::string>& args, const ProcessOptions& options,
               int& exitCode);

// What this platform offers the tests, and why not where it does not: an empty string when
// it does. The file-size limit, an ordinary user to run as, pipes as standard input, POSIX
// owners and modes.
std::string lacksFileSizeLimits();
std::string lacksOrdinaryUser();
std::string lacksPosixFiles();
// A program started with not even its name; python3 and the other Unix tools of the JSON checks.
std::string lacksEmptyArgumentVector();
std::string lacksUnixTools();

// Whether the tests run with every right over files (root), and as which user.
bool isPrivileged();
unsigned effectiveUser();

// A file's POSIX owner, group and permission bits, and setting them.
struct Ownership {
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;
};
int inspectFile(const std::string& path, Ownership& ownership);
int setOwner(const std::string& path, unsigned owner, unsigned group);
// The permission bits a plain create gives a new file: 0666 less the umask.
unsigned creationMode();
// A FIFO at path.
int makeFifo(const std::string& path);
// A device that fails every write with "No space left on device", or empty.
std::string fullDevice();
// The user and group an unprivileged run takes.
inline constexpr unsigned kNobody = 65534;

}  // namespace platform
