#include "tool/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/disk_a.h"
#include "core/text.h"
#include "core/version.h"
#include "d88/d88_image.h"
#include "platform/platform.h"
#include "core/safe_write.h"

namespace d88cut {

namespace {

// Standard output goes through a buffer of the program's own, written whole by the platform:
// no heap, the same bytes everywhere, and flushed at each newline on a terminal.
char outputBuffer[8192];
std::size_t outputUsed = 0;
bool lineBuffered = false;
// The reason of the first failed write to standard output; 0 while all went well.
int outputError = 0;
// A message longer than the buffer is formatted here and written at once.
char longMessage[64 * 1024];
// How the Japanese messages are written, as the program's options chose.
Encoding japaneseEncoding = Encoding::automatic;

void writeOutput(const char* data, std::size_t length) {
    if (outputError != 0 || length == 0) return;
    outputError = platform::writeStream(platform::Stream::output, data, length);
}

void flushOutput() {
    writeOutput(outputBuffer, outputUsed);
    outputUsed = 0;
}

// Formats into the free end of the output buffer, or on its own when it does not fit there.
void formatOutput(const char* format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(outputBuffer + outputUsed, sizeof outputBuffer - outputUsed, format, arguments);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof outputBuffer - outputUsed) {
        outputUsed += static_cast<std::size_t>(length);
    } else if (length >= 0) {
        flushOutput();
        const int whole = std::vsnprintf(longMessage, sizeof longMessage, format, again);
        writeOutput(longMessage, std::min(static_cast<std::size_t>(whole), sizeof longMessage - 1));
    }
    va_end(again);
    if (lineBuffered && outputUsed > 0 && outputBuffer[outputUsed - 1] == '\n') flushOutput();
}

// One message to standard error, written whole in one write, so that no Shift_JIS pair and
// no line of another program's output can come between its bytes.
void writeError(const char* format, va_list arguments) {
    static char message[64 * 1024];
    const int length = std::vsnprintf(message, sizeof message, format, arguments);
    if (length > 0) platform::writeStream(platform::Stream::error, message, std::min(static_cast<std::size_t>(length), sizeof message - 1));
}

}  // namespace

void setEncoding(Encoding encoding) { japaneseEncoding = encoding; }

bool parseEncoding(const char* text, Encoding& encoding) {
    if (std::strcmp(text, "auto") == 0) {
        encoding = Encoding::automatic;
    } else if (std::strcmp(text, "shift_jis") == 0) {
        encoding = Encoding::shiftJis;
    } else if (std::strcmp(text, "utf-8") == 0) {
        encoding = Encoding::utf8;
    } else {
        return false;
    }
    return true;
}

void printJapanese(platform::Stream stream, const JapaneseText& text) {
    const platform::TextSink sink =
        japaneseEncoding == Encoding::automatic ? platform::textSinkOf(stream) : platform::TextSink::bytes;
    const char* bytes = japaneseEncoding == Encoding::utf8 || sink != platform::TextSink::bytes ? text.utf8 : text.shiftJis;
    if (stream == platform::Stream::output && sink != platform::TextSink::console) return printOutput("%s", bytes);
    // Standard output first, so that the streams read in order; then the message whole.
    flushOutput();
    if (sink == platform::TextSink::console)
        platform::writeConsoleText(stream, bytes, std::strlen(bytes));
    else
        platform::writeStream(stream, bytes, std::strlen(bytes));
}

const char* programName(int argc, char** argv, const char* fallback) {
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    return named ? argv[0] : fallback;
}

int printHelp(const char* tool, const char* program, const char* usage, const char* help) {
    printOutput(usage, program);
    // The help names the files as the layout has them, wherever it says %s.
    TableList files;
    printOutput(help, tableNames(files, DiskLayout(), " and "));
    return finishStandardOutput(tool) ? 0 : 1;
}

int printVersion(const char* tool) {
    printOutput("%s %s\n%s", tool, libraryVersion(), licenseNotice());
    return finishStandardOutput(tool) ? 0 : 1;
}

bool startedOnItsOwn() { return platform::startedOnItsOwn(platform::consoleFacts()); }

void waitBeforeClosing() {
    printOutput("\nPress any key to close this window.\n");
    flushStandardOutput();
    platform::waitForKey();
}

// Each run starts clean: the page runs a program more than once in one process.
void prepareStandardOutput() {
    outputUsed = 0;
    outputError = 0;
    japaneseEncoding = Encoding::automatic;
    lineBuffered = platform::isTerminal(platform::Stream::output);
}

void printOutput(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatOutput(format, arguments);
    va_end(arguments);
}

void printError(const char* format, ...) {
    flushOutput();
    va_list arguments;
    va_start(arguments, format);
    writeError(format, arguments);
    va_end(arguments);
}

void printMessage(const char* program, const char* format, ...) {
                  static char message[64 * 1024];
    TextBuffer text(message, sizeof message);
    va_list arguments;
    va_start(arguments, format);
    text.sayList(program, format, arguments);
    va_end(arguments);
    printError("%s", text.text());
}

void printWriteFailure(const char* tool, const char* name, const char* reason, const char* temporary,
                       int leftoverReason) {
    char buffer[3 * 16 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatWriteFailure(text, tool, name, reason, temporary, leftoverReason);
    printError("%s", text.text());
}


void printReadFailure(const char* program, const char* image, int reason) {
    char buffer[16 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatCannotRead(text, program, image, reason);
    printError("%s", text.text());
}

bool flushStandardOutput() {
    flushOutput();
    return outputError == 0;
}

bool finishStandardOutput(const char* program) {
    flushOutput();
    if (outputError == 0) return true;
    const int error = outputError;
    printMessage(program, "cannot write standard output: %s\n", platform::errorText(error));
    return false;
}

void warnOfMoreDisks(const char* program, const char* path) {
    char buffer[8 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatMoreDisksWarning(text, program, path);
    printError("%s", text.text());
}

void warnOfRecordBudget(const char* program, int disk) {
    char buffer[512];
    TextBuffer text(buffer, sizeof buffer);
    formatRecordBudgetWarning(text, program, disk);
    printError("%s", text.text());
}

}  // namespace d88cut
