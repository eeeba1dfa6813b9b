#include "tool/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/disk_a.h"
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

void prepareStandardOutput() { lineBuffered = platform::isTerminal(platform::Stream::output); }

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

void printWriteFailure(const char* tool, const char* name, const char* reason, const char* temporary,
                       int leftoverReason) {
    printError("%s: cannot write %s: %s\n", tool, ShownPath(name).text(), reason);
    if (leftoverReason != 0)
        printError("%s: cannot remove %s: %s\n", tool, ShownPath(temporary).text(), platform::errorText(leftoverReason));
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

ShownPath::ShownPath(const char* path) {
    std::size_t used = 0;
    for (const char* p = path; *p != '\0'; ++p) {
        if (used + 5 + 4 > sizeof shown) {
            std::memcpy(shown + used, "...", 3);
            used += 3;
            break;
        }
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte == 0x7F)
            used += static_cast<std::size_t>(std::snprintf(shown + used, 5, "\\x%02X", byte));
        else
            shown[used++] = *p;
    }
    shown[used] = '\0';
}

void printReadFailure(const char* program, const char* image, int reason) {
    printError("%s: cannot read %s: %s\n", program, ShownPath(image).text(), platform::errorText(reason));
}

bool flushStandardOutput() {
    flushOutput();
    return outputError == 0;
}

bool finishStandardOutput(const char* program) {
    flushOutput();
    if (outputError == 0) return true;
    const int error = outputError;
    printError("%s: cannot write standard output: %s\n", program, platform::errorText(error));
    return false;
}

bool printDiskChoice(const char* program, const char* path, int disk, const DiskChoice& choice) {
    switch (choice.kind) {
        case DiskChoice::Kind::diskA:
            return true;
        case DiskChoice::Kind::noSuchDisk:
            if (choice.disks == 0)
                printError("%s: %s has no disk %d: it holds no whole disk\n", program, ShownPath(path).text(), disk);
            else
                printError("%s: %s has no disk %d: it holds %d disk%s %s\n", program, ShownPath(path).text(), disk,
                           choice.disks, choice.disks == 1 ? "" : "s", diskRange(choice.disks));
            return false;
        case DiskChoice::Kind::readError:
            printReadFailure(program, path, choice.readError);
            return false;
        case DiskChoice::Kind::notDiskA:
            printError("%s: disk %d of %s is not disk A: %s\n", program, disk, ShownPath(path).text(), choice.why.text);
            return false;
    }
    return false;
}

void warnOfMoreDisks(const char* program, const d88::D88Image& image, const char* path) {
    if (image.hasMoreDisks())
        printError("%s: warning: %s holds more than %d disks; only the first %d are read\n", program,
                   ShownPath(path).text(), d88::kMaxDisks, d88::kMaxDisks);
}

void warnOfRecordBudget(const char* program, int disk) {
    printError("%s: warning: disk %d: a track runs on past %d records and the image's budget of %d more is spent; "
               "sectors further on count as missing\n",
               program, disk, d88::D88Image::kRecordsPerWalk, d88::D88Image::kRecordBudget);
}

}  // namespace d88cut
