// The tool's output: progress on standard output, errors and warnings on standard error.
#pragma once

#include "core/text.h"
#include "platform/platform.h"

namespace d88cut {

struct DiskChoice;

// The name the program was invoked as, for its usage line. Started with no argument vector
// (which a kernel may turn into one empty name), there is none, and fallback stands in.
const char* programName(int argc, char** argv, const char* fallback);

// The answer to --help: usage (formatted with the invoked name) and help (formatted with the
// names of disk A's files, "OP, MAIN, SUB and ED", in place of a %s), on standard output.
// Answers the exit code.
int printHelp(const char* tool, const char* program, const char* usage, const char* help);
// The answer to --version: "tool VERSION". Answers the exit code.
int printVersion(const char* tool);



// A Japanese message in the two encodings it is written in: Shift_JIS, the bytes scripts and
// pipes get, and UTF-8, for a terminal that reads UTF-8 (or a Windows console).
struct JapaneseText {
    const char* shiftJis;
    const char* utf8;
};
// How the Japanese messages are written: as the stream needs (automatic), or always so.
enum class Encoding { automatic, shiftJis, utf8 };
void setEncoding(Encoding encoding);
// Parses --encoding's value: shift_jis, utf-8 or auto.
bool parseEncoding(const char* text, Encoding& encoding);
// A Japanese message to standard output or standard error, in the encoding that stream takes.
void printJapanese(platform::Stream stream, const JapaneseText& text);

// Started on its own, as Explorer starts a program: its console closes when it ends.
bool startedOnItsOwn();
// Asks for a key, flushes standard output and waits for the key, so that a console of the
// program's own does not close before what it said is read.
void waitBeforeClosing();

// Gives standard output a buffer of the program's own, so that printing needs no heap; a run
// starts with it empty, no failure noted and the Japanese messages in their default encoding.
void prepareStandardOutput();

// Formatted like printf, to standard output; a failed write is remembered for the end.
[[gnu::format(printf, 1, 2)]] void printOutput(const char* format, ...);

// Formatted like printf, to standard error. Standard output is flushed first, so a combined
// log reads in order.
[[gnu::format(printf, 1, 2)]] void printError(const char* format, ...);

// The program's message, "PROGRAM: " and then the formatted text, to standard error in one write.
[[gnu::format(printf, 2, 3)]] void printMessage(const char* program, const char* format, ...);

// Reports a failed safe write of name: "TOOL: cannot write NAME: REASON", and the temporary
// file's path and reason when it could not be removed either.
void printWriteFailure(const char* tool, const char* name, const char* reason, const char* temporary,
                       int leftoverReason);

// "PROGRAM: cannot read IMAGE: REASON": the image could not be read where it was needed.
void printReadFailure(const char* program, const char* image, int reason);

// Flushes standard output and answers whether all of it so far was written; says nothing.
bool flushStandardOutput();

// Flushes standard output; if it could not be written whole, says so on standard error as
// "PROGRAM: cannot write standard output: REASON" and answers false.
bool finishStandardOutput(const char* program);

// "PROGRAM: warning: IMAGE holds more than 64 disks; only the first 64 are read".
void warnOfMoreDisks(const char* program, const char* path);

// "PROGRAM: warning: disk N: a track runs on past 64 records ...": what was said of the disk
// may have missed sectors, since its walks stopped at the reader's budget of records.
void warnOfRecordBudget(const char* program, int disk);

}  // namespace d88cut
