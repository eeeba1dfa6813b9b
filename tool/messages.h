// The tool's output: progress on standard output, errors and warnings on standard error.
#pragma once

namespace d88 {
class D88Image;
}  // namespace d88

namespace d88cut {

struct DiskChoice;

// The name the program was invoked as, for its usage line. Started with no argument vector
// (which a kernel may turn into one empty name), there is none, and fallback stands in.
const char* programName(int argc, char** argv, const char* fallback);

// The answer to --help: usage (formatted with the invoked name) and help, on standard output.
// Answers the exit code.
int printHelp(const char* tool, const char* program, const char* usage, const char* help);
// The answer to --version: "tool VERSION". Answers the exit code.
int printVersion(const char* tool);

// Joins items as a reader would say them: "a", "a and b", "a, b and c", into out.
class ListText {
public:
    void add(const char* item);
    void add(int number);
    const char* text();

private:
    char done[1024] = {};  // every item but the last, joined by ", "
    char last[64] = {};
    char joined[1100] = {};
    int items = 0;
};

// "(0)", "(0 and 1)", "(0 to 4)": the indices of count disks, as d88info numbers them.
const char* diskRange(int count);


// A path as a text message shows it: each byte below 0x20 and 0x7F as \xNN, so that no name
// can move the cursor, colour the terminal or split a line; every other byte as it is, so a
// UTF-8 or Shift_JIS name reads as itself. A path too long to show ends in "...".
class ShownPath {
public:
    explicit ShownPath(const char* path);
    const char* text() const { return shown; }

private:
    char shown[4 * 4096 + 4];
};

// Gives standard output a buffer of the program's own, so that printing needs no heap.
void prepareStandardOutput();

// Formatted like printf, to standard output; a failed write is remembered for the end.
[[gnu::format(printf, 1, 2)]] void printOutput(const char* format, ...);

// Formatted like printf, to standard error. Standard output is flushed first, so a combined
// log reads in order.
[[gnu::format(printf, 1, 2)]] void printError(const char* format, ...);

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

// Says on standard error why a disk asked for with -d cannot be used; nothing for disk A.
// Answers whether it is disk A.
bool printDiskChoice(const char* program, const char* path, int disk, const DiskChoice& choice);

// "PROGRAM: warning: IMAGE holds more than 64 disks; only the first 64 are read", when it does.
void warnOfMoreDisks(const char* program, const d88::D88Image& image, const char* path);

// "PROGRAM: warning: disk N: a track runs on past 64 records ...": what was said of the disk
// may have missed sectors, since its walks stopped at the reader's budget of records.
void warnOfRecordBudget(const char* program, int disk);

}  // namespace d88cut
