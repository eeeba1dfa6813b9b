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

int printHelp(const char* tool, const char* program, const char* usage, const char* help) {
    printOutput(usage, program);
    printOutput("%s", help);
    return finishStandardOutput(tool) ? 0 : 1;
}

int printVersion(const char* tool) {
    printOutput("%s %s\n", tool, D88CUT_VERSION);
    return finishStandardOutput(tool) ? 0 : 1;
}

void ListText::add(const char* item) {
    if (items > 0) {
        const std::size_t used = std::strlen(done);
        std::snprintf(done + used, sizeof done - used, "%s%s", items > 1 ? ", " : "", last);
    }
    std::snprintf(last, sizeof last, "%s", item);
    ++items;
}

const char* ListText::text() {
    std::snprintf(joined, sizeof joined, "%s%s%s", done, items > 1 ? " and " : "", last);
    return joined;
}

void ListText::add(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    add(digits);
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

void printWriteFailure(const char* tool, const char* name, const char* reason, const char* temporary,
                       int leftoverReason) {
    printError("%s: cannot write %s: %s\n", tool, name, reason);
    if (leftoverReason != 0) printError("%s: cannot remove %s: %s\n", tool, temporary, std::strerror(leftoverReason));
}

const char* diskRange(int count) {
    static char text[64];
    if (count == 1)
        std::snprintf(text, sizeof text, "(0)");
    else if (count == 2)
        std::snprintf(text, sizeof text, "(0 and 1)");
    else
        std::snprintf(text, sizeof text, "(0 to %d)", count - 1);
    return text;
}

const char* escapeBytes(const unsigned char* bytes, int length, char* out, int outLength) {
    int used = 0;
    for (int at = 0; at < length && used + 5 <= outLength; ++at) {
        const unsigned char byte = bytes[at];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
            out[used++] = static_cast<char>(byte);
        else
            used += std::snprintf(out + used, 5, "\\x%02X", byte);
    }
    out[used] = '\0';
    return out;
}

void printReadFailure(const char* program, const char* image, int reason) {
    printError("%s: cannot read %s: %s\n", program, image, std::strerror(reason));
}

bool flushStandardOutput() {
    flushOutput();
    return outputError == 0;
}

bool finishStandardOutput(const char* program) {
    flushOutput();
    if (outputError == 0) return true;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(outputError));
    return false;
}

}  // namespace d88cut
