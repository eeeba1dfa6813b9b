// The command line of the three programs: options in their short (-d N, -dN) and long
// (--disk N, --disk=N) forms, anywhere among the operands until "--", one parser for all.
#pragma once

#include <cstdint>

namespace d88cut {

class Console;

struct OptionEntry {
    char shortName;         // 0: no short form
    const char* longName;   // without the leading "--"
    const char* valueName;  // what the value is, for messages ("a disk number"); null for a flag
};

struct Argument {
    enum class Kind {
        option,           // entry and value (null for a flag)
        operand,          // value is the operand
        help,             // --help or -h
        version,          // --version
        unknownOption,    // value is the argument as given
        missingValue,     // entry: the last argument was an option that needs a value
        unexpectedValue,  // entry: --flag=value
    };
    Kind kind = Kind::operand;
    int entry = -1;               // the index into the option table
    const char* value = nullptr;
    char name[40] = {};           // the option as spelled: "-d" or "--disk"
};

// Reads argv[1..] one argument at a time. With helpOptions, --help and --version are options
// of their own; without, they are unknown options like any other.
class ArgumentReader {
public:
    ArgumentReader(int argc, char** argv, const OptionEntry* entries, int entryCount, bool helpOptions)
        : count(argc), vector(argv), table(entries), tableSize(entryCount), withHelp(helpOptions) {}
    // Fills argument with the next one; answers false after the last.
    bool next(Argument& argument);
    // --help or --version, whichever comes first before "--", wherever it stands; else operand.
    Argument::Kind helpOrVersion() const;

private:
    bool matchLong(const char* text, Argument& argument);
    bool matchShort(const char* text, Argument& argument);
    const char* takeValue(Argument& argument);

    int count;
    char** vector;
    const OptionEntry* table;
    int tableSize;
    bool withHelp;
    int index = 1;
    bool optionsEnded = false;
};

// Answers --help or --version wherever it stands before "--": usage (formatted with program,
// the name as invoked) and help, or "tool VERSION". Answers the exit code, or -1 when neither
// was asked.
int answerHelpOrVersion(Console& console, const ArgumentReader& reader, const char* tool, const char* program, const char* usage,
                        const char* help);

// "PROGRAM: unknown option '--mpa'", "PROGRAM: -d needs a disk number",
// "PROGRAM: --dry-run takes no value" for the three kinds of wrong option.
void printOptionProblem(Console& console, const char* program, const Argument& argument, const OptionEntry* table);
// "PROGRAM: -d needs a disk number, not 'x'" for a value the program cannot use.
void printBadValue(Console& console, const char* program, const Argument& argument, const OptionEntry* table);

// A disk number: decimal digits only, at most six of them.
bool parseDiskNumber(const char* text, int& disk);
// A number of seconds, "30" or "0.5" (at most nine digits before the point, three after), in
// milliseconds.
bool parseSeconds(const char* text, std::int64_t& milliseconds);

}  // namespace d88cut
