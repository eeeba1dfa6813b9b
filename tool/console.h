// Where a program's words go: its standard output and standard error, and the window it may
// have been started in. A program is a function of its arguments and a Console; the console
// holds everything a run writes through, so two runs share nothing.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "core/text.h"
#include "core/warnings.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace d88cut {

// A Japanese message in the two encodings it is written in: Shift_JIS, the bytes scripts and
// pipes get, and UTF-8, for a terminal that reads UTF-8 (or a Windows console).
struct JapaneseText {
    const char* shiftJis;
    const char* utf8;
};
// How the Japanese messages are written: as the stream needs (automatic), or always so.
enum class Encoding { automatic, shiftJis, utf8 };
// Parses --encoding's value: shift_jis, utf-8 or auto.
bool parseEncoding(const char* text, Encoding& encoding);

// A run's two streams. Standard output goes through a buffer of the console's own (no heap,
// the same bytes everywhere), flushed at each newline when it reaches a terminal; a message to
// standard error is written whole in one write, after standard output is flushed, so that a
// combined log reads in order and no Shift_JIS pair is split. A Console writes to the process's
// own streams; a test's subclass records what a run writes instead. One run at a time.
class Console {
public:
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // How the Japanese messages are written, as the program's options chose.
    void setEncoding(Encoding encoding) { japaneseEncoding = encoding; }
    // Formatted like printf, to standard output; a failed write is remembered for the end.
    [[gnu::format(printf, 2, 3)]] void printOutput(const char* format, ...);
    // Formatted like printf, to standard error.
    [[gnu::format(printf, 2, 3)]] void printError(const char* format, ...);
    // The program's message, "PROGRAM: " and then the formatted text, to standard error.
    [[gnu::format(printf, 3, 4)]] void printMessage(const char* program, const char* format, ...);
    // A message already worded, to standard error whole.
    void printText(const TextBuffer& text) { printError("%s", text.text()); }
    // A Japanese message to standard output or standard error, in the encoding that stream takes.
    void printJapanese(platform::Stream stream, const JapaneseText& text);
    // Flushes standard output and answers whether all of it so far was written; says nothing.
    bool flushStandardOutput();
    // Flushes standard output; if it could not be written whole, says so on standard error as
    // "PROGRAM: cannot write standard output: REASON" and answers false.
    bool finishStandardOutput(const char* program);

    // Started on its own, as Explorer starts a program: its console closes when it ends.
    virtual bool startedOnItsOwn() { return platform::startedOnItsOwn(platform::consoleFacts()); }
    // Asks for a key, flushes standard output and waits for the key, so that a console of the
    // program's own does not close before what it said is read.
    void waitBeforeClosing();

protected:
    Console() : Console(platform::isTerminal(platform::Stream::output)) {}
    // flushEachLine: standard output is flushed at each newline.
    explicit Console(bool flushEachLine) : lineBuffered(flushEachLine) {}
    // Not virtual: a console is never deleted through its base, and the programs link no
    // C++ runtime for a deleting destructor.
    ~Console() = default;

private:
    // Writes all of data to the stream; answers 0 or the reason it could not.
    virtual int write(platform::Stream stream, const char* data, std::size_t length) {
        return platform::writeStream(stream, data, length);
    }
    // What the stream reaches, which decides the Japanese messages' encoding.
    virtual platform::TextSink sinkOf(platform::Stream stream) { return platform::textSinkOf(stream); }
    // UTF-8 text to a console window, as its characters.
    virtual void writeCharacters(platform::Stream stream, const char* utf8, std::size_t length) {
        platform::writeConsoleText(stream, utf8, length);
    }
    virtual void waitForKey() { platform::waitForKey(); }

    void writeOutput(const char* data, std::size_t length);
    void flushOutput();
    [[gnu::format(printf, 2, 0)]] void formatOutput(const char* format, va_list arguments);
    [[gnu::format(printf, 2, 0)]] void writeError(const char* format, va_list arguments);

    char outputBuffer[8192];
    std::size_t outputUsed = 0;
    bool lineBuffered;
    // The reason of the first failed write to standard output; 0 while all went well.
    int outputError = 0;
    Encoding japaneseEncoding = Encoding::automatic;
    // A message longer than the output buffer, or one to standard error, is formatted here.
    char message[64 * 1024];
};

// The process's own streams, as a program's entry hands them to its run.
class SystemConsole final : public Console {};

// The name the program was invoked as, for its usage line. Started with no argument vector
// (which a kernel may turn into one empty name), there is none, and fallback stands in.
const char* programName(int argc, char** argv, const char* fallback);

// The answer to --help: usage (formatted with the invoked name) and help (formatted with the
// names of disk A's files, "OP, MAIN, SUB and ED", in place of a %s), on standard output.
// Answers the exit code.
int printHelp(Console& console, const char* tool, const char* program, const char* usage, const char* help);
// The answer to --version: "tool VERSION". Answers the exit code.
int printVersion(Console& console, const char* tool);

// Reports a failed safe write of name: "TOOL: cannot write NAME: REASON", and the temporary
// file's path and reason when it could not be removed either.
void printWriteFailure(Console& console, const char* tool, const char* name, const char* reason,
                       const char* temporary, int leftoverReason);

// "PROGRAM: cannot read IMAGE: REASON": the image could not be read where it was needed.
void printReadFailure(Console& console, const char* program, const char* image, int reason);

// "PROGRAM: warning: ...": a warning's line, to standard error.
void printWarning(Console& console, const char* program, const WarningValue& warning);

// The programs, each a function of its arguments (in UTF-8, its name first), a console, and the
// file system its files are read and written through. Each answers its exit code and keeps
// nothing between runs.
int runD88cut(int argc, char** argv, Console& console, platform::FileSystem& files = platform::systemFileSystem());
int runD88info(int argc, char** argv, Console& console, platform::FileSystem& files = platform::systemFileSystem());
int runD88put(int argc, char** argv, Console& console, platform::FileSystem& files = platform::systemFileSystem());

}  // namespace d88cut
