// The tool's output: progress on standard output, errors and warnings on standard error.
#pragma once

namespace d88cut {

// The name the program was invoked as, for its usage line. Started with no argument vector
// (which a kernel may turn into one empty name), there is none, and fallback stands in.
const char* programName(int argc, char** argv, const char* fallback);

// Answers --help and --version: --help anywhere among the arguments when helpAnywhere, else
// only as the one argument, with usage (formatted with the invoked name) and help; --version
// only as the one argument, with "tool VERSION". Answers -1 when neither was asked, else the
// exit code.
int answerHelpOrVersion(int argc, char** argv, const char* tool, bool helpAnywhere, const char* usage,
                        const char* help);

// Gives standard output a buffer of the program's own, so that printing needs no heap.
void prepareStandardOutput();

// Formatted like printf, to standard output; a failed write is remembered for the end.
[[gnu::format(printf, 1, 2)]] void printOutput(const char* format, ...);

// Formatted like printf, to standard error. Standard output is flushed first, so a combined
// log reads in order.
[[gnu::format(printf, 1, 2)]] void printError(const char* format, ...);

// Reports a failed safe write of name: "TOOL: cannot write NAME: REASON", and the temporary
// file's path and reason when it could not be removed either.
void printWriteFailure(const char* tool, const char* name, int reason, const char* temporary, int leftoverReason);

// Flushes standard output; if it could not be written whole, says so on standard error as
// "PROGRAM: cannot write standard output: REASON" and answers false.
bool finishStandardOutput(const char* program);

}  // namespace d88cut
