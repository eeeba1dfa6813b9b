/*
 * Implements Console and the programs' shared message helpers. Standard output collects in
 * outputBuffer and reaches the virtual write only when flushed. Each message to standard error is
 * formatted into the message buffer and written in one call, after standard output has been
 * flushed, so a combined log stays in order. The first failed output write is kept in outputError,
 * and later output is dropped until finishStandardOutput reports it. Japanese text is written as
 * Shift_JIS or UTF-8, chosen from the encoding setting and what the stream reaches.
 */
#include "tool/console.h"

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

// Once a write has failed, later output is dropped, so outputError keeps the first reason. A zero
// length never reaches the stream.
void Console::writeOutput(const char* data, std::size_t length) {
    if (outputError != 0 || length == 0) return;
    outputError = write(platform::Stream::output, data, length);
}

void Console::flushOutput() {
    writeOutput(outputBuffer, outputUsed);
    outputUsed = 0;
}

// Formats into the free end of the output buffer, or on its own when it does not fit there.
void Console::formatOutput(const char* format, va_list arguments) {
    // The first vsnprintf uses up the argument list, so the fallback formatting below needs its
    // own copy. For example, with 8000 bytes used and a 300-byte result, 300 is not below the 192
    // bytes free. The buffer is then flushed and the text is formatted whole into message, cut to
    // 65535 bytes if longer. A negative length (a formatting failure) drops the text.
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(outputBuffer + outputUsed, sizeof outputBuffer - outputUsed, format, arguments);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof outputBuffer - outputUsed) {
        outputUsed += static_cast<std::size_t>(length);
    } else if (length >= 0) {
        flushOutput();
        const int whole = std::vsnprintf(message, sizeof message, format, again);
        writeOutput(message, std::min(static_cast<std::size_t>(whole), sizeof message - 1));
    }
    va_end(again);
    // Only a newline at the very end of the buffered text triggers the flush. Text written
    // straight from message leaves outputUsed at 0 and needs none.
    if (lineBuffered && outputUsed > 0 && outputBuffer[outputUsed - 1] == '\n') flushOutput();
}

// vsnprintf answers the untruncated length, so at most sizeof message - 1 bytes are written. An
// empty result writes nothing, and the write's own failure is not recorded, unlike standard
// output's.
void Console::writeError(const char* format, va_list arguments) {
    const int length = std::vsnprintf(message, sizeof message, format, arguments);
    if (length > 0) write(platform::Stream::error, message, std::min(static_cast<std::size_t>(length), sizeof message - 1));
}

void Console::printOutput(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatOutput(format, arguments);
    va_end(arguments);
}

void Console::printError(const char* format, ...) {
    // Flushing first puts everything already printed on standard output ahead of this message.
    flushOutput();
    va_list arguments;
    va_start(arguments, format);
    writeError(format, arguments);
    va_end(arguments);
}

void Console::printMessage(const char* program, const char* format, ...) {
    flushOutput();
    // sayList puts "PROGRAM: " before the formatted text, in the shared message buffer.
    TextBuffer text(message, sizeof message);
    va_list arguments;
    va_start(arguments, format);
    text.sayList(program, format, arguments);
    va_end(arguments);
    write(platform::Stream::error, text.text(), text.length());
}

void Console::printJapanese(platform::Stream stream, const JapaneseText& text) {
    // A forced encoding treats every stream as plain bytes. UTF-8 is then chosen only when utf-8
    // was asked for; under automatic, a terminal or console window also gets UTF-8, and anything
    // else gets Shift_JIS.
    const platform::TextSink sink =
        japaneseEncoding == Encoding::automatic ? sinkOf(stream) : platform::TextSink::bytes;
    const char* bytes = japaneseEncoding == Encoding::utf8 || sink != platform::TextSink::bytes ? text.utf8 : text.shiftJis;
    // Standard output that is not a console window goes through the buffer like any other output.
    // A console window or standard error is written directly, after the flush.
    if (stream == platform::Stream::output && sink != platform::TextSink::console) return printOutput("%s", bytes);
    // Standard output first, so that the streams read in order; then the message whole.
    flushOutput();
    if (sink == platform::TextSink::console)
        writeCharacters(stream, bytes, std::strlen(bytes));
    else
        write(stream, bytes, std::strlen(bytes));
}

bool Console::flushStandardOutput() {
    flushOutput();
    return outputError == 0;
}

bool Console::finishStandardOutput(const char* program) {
    flushOutput();
    // The failure is reported only here, so a run that never finishes its output says nothing
    // about it.
    if (outputError == 0) return true;
    printMessage(program, "cannot write standard output: %s\n", platform::errorText(outputError));
    return false;
}

void Console::waitBeforeClosing() {
    printOutput("\nPress any key to close this window.\n");
    flushStandardOutput();
    waitForKey();
}

// Matching is exact and case-sensitive; on unknown text the answer is false and encoding is left
// unchanged.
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

const char* programName(int argc, char** argv, const char* fallback) {
    // A missing or empty first argument falls back, which is why an empty argument vector still
    // prints "Usage: d88cut".
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    return named ? argv[0] : fallback;
}

int printHelp(Console& console, const char* tool, const char* program, const char* usage, const char* help) {
    console.printOutput(usage, program);
    // The help names the files as the layout has them, wherever it says %s.
    TableList files;
    console.printOutput(help, tableNames(files, DiskLayout(), " and "));
    // The exit code is 1 when any of the help could not be written, for example to a closed pipe.
    return console.finishStandardOutput(tool) ? 0 : 1;
}

int printVersion(Console& console, const char* tool) {
    console.printOutput("%s %s\n%s", tool, libraryVersion(), licenseNotice());
    return console.finishStandardOutput(tool) ? 0 : 1;
}

void printWriteFailure(Console& console, const char* tool, const char* name, const char* reason,
                       const char* temporary, int leftoverReason) {
    char buffer[3 * 16 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    // The failure lines are worded into a stack buffer and then written whole by printText, which
    // flushes standard output first.
    formatWriteFailure(text, tool, name, reason, temporary, leftoverReason);
    console.printText(text);
}

void printReadFailure(Console& console, const char* program, const char* image, int reason) {
    char buffer[16 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatCannotRead(text, program, image, reason);
    console.printText(text);
}

void printWarning(Console& console, const char* program, const WarningValue& warning) {
    char buffer[8 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatWarning(text, program, warning);
    console.printText(text);
}

}  // namespace d88cut
