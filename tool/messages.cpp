#include "tool/messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tool/safe_write.h"

namespace d88cut {

namespace {

char outputBuffer[BUFSIZ];
// The reason of the first failed write to standard output; 0 while all went well.
int outputError = 0;

void noteOutputResult(bool failed) {
    if (outputError != 0 || (!failed && std::ferror(stdout) == 0)) return;
    outputError = errno != 0 ? errno : EIO;
}

void flushOutput() {
    errno = 0;
    noteOutputResult(std::fflush(stdout) != 0);
}

}  // namespace

const char* programName(int argc, char** argv, const char* fallback) {
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    return named ? argv[0] : fallback;
}

int answerHelpOrVersion(int argc, char** argv, const char* tool, bool helpAnywhere, const char* usage,
                        const char* help) {
    bool wantsHelp = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    for (int index = 1; helpAnywhere && index < argc; ++index) wantsHelp = wantsHelp || std::strcmp(argv[index], "--help") == 0;
    const bool wantsVersion = argc == 2 && std::strcmp(argv[1], "--version") == 0;
    if (wantsHelp) {
        printOutput(usage, programName(argc, argv, tool));
        printOutput("%s", help);
    } else if (wantsVersion) {
        printOutput("%s %s\n", tool, D88CUT_VERSION);
    } else {
        return -1;
    }
    return finishStandardOutput(tool) ? 0 : 1;
}

void prepareStandardOutput() {
    std::setvbuf(stdout, outputBuffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof outputBuffer);
}

void printOutput(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    errno = 0;
    const int written = std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    noteOutputResult(written < 0);
}

void printError(const char* format, ...) {
    flushOutput();
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

void printWriteFailure(const char* tool, const char* name, int reason, const char* temporary, int leftoverReason) {
    printError("%s: cannot write %s: %s\n", tool, name, describeWriteError(reason));
    if (leftoverReason != 0) printError("%s: cannot remove %s: %s\n", tool, temporary, std::strerror(leftoverReason));
}

bool finishStandardOutput(const char* program) {
    flushOutput();
    if (outputError == 0) return true;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(outputError));
    return false;
}

}  // namespace d88cut
