/*
 * Reads each program's command line against a table of OptionEntry rows. ArgumentReader walks argv
 * from index 1; next() sorts each argument into an Argument::Kind, and matchLong or matchShort
 * look it up in the table. When an option needs its value from the following argument, takeValue
 * consumes that argument, so the reader's index can move by two in one call. After "--", every
 * argument is an operand. The print functions turn the problem kinds into messages, and the parse
 * functions check option values.
 */
#include "tool/options.h"

#include <cstdio>
#include <cstring>

#include "tool/console.h"

namespace d88cut {

namespace {

// Writes into the 40-byte name field, so a longer spelling is cut short; for example, prefix "--"
// with "disk" and length 4 gives "--disk".
void spell(Argument& argument, const char* prefix, const char* name, std::size_t length) {
    std::snprintf(argument.name, sizeof argument.name, "%s%.*s", prefix, static_cast<int>(length), name);
}

}  // namespace

// At the end of argv this marks the argument missingValue but leaves its entry set, so the message
// can name the table's valueName.
const char* ArgumentReader::takeValue(Argument& argument) {
    if (index >= count) {
        argument.kind = Argument::Kind::missingValue;
        return nullptr;
    }
    return vector[index++];
}

// Compares only up to any '=', and only with a name of exactly that length. So "disk=3" matches
// "disk" with the value "3", while "dis" matches nothing. A flag given a value becomes
// unexpectedValue.
bool ArgumentReader::matchLong(const char* text, Argument& argument) {
    const char* equals = std::strchr(text, '=');
    const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - text) : std::strlen(text);
    for (int entry = 0; entry < tableSize; ++entry) {
        const char* name = table[entry].longName;
        if (name == nullptr || std::strlen(name) != length || std::strncmp(text, name, length) != 0) continue;
        argument.entry = entry;
        spell(argument, "--", name, length);
        if (table[entry].valueName == nullptr) {
            argument.kind = equals != nullptr ? Argument::Kind::unexpectedValue : Argument::Kind::option;
            return true;
        }
        argument.kind = Argument::Kind::option;
        argument.value = equals != nullptr ? equals + 1 : takeValue(argument);
        return true;
    }
    return false;
}

// Only the first character is looked up, so flags cannot be bundled: "-d3" gives the value "3",
// but "-vx" for a flag v falls through as an unknown option.
bool ArgumentReader::matchShort(const char* text, Argument& argument) {
    for (int entry = 0; entry < tableSize; ++entry) {
        if (table[entry].shortName == 0 || table[entry].shortName != text[0]) continue;
        // A flag stands alone; an option with a value takes the rest of the argument or the next one.
        if (table[entry].valueName == nullptr && text[1] != '\0') return false;
        argument.entry = entry;
        argument.kind = Argument::Kind::option;
        spell(argument, "-", text, 1);
        if (table[entry].valueName != nullptr) argument.value = text[1] != '\0' ? text + 1 : takeValue(argument);
        return true;
    }
    return false;
}

bool ArgumentReader::next(Argument& argument) {
    if (index >= count) return false;
    // Resets the argument so that no entry, name or value from the previous call lingers.
    argument = Argument{};
    const char* text = vector[index++];
    argument.value = text;
    // A lone "-" is an operand: a file of that name.
    if (optionsEnded || text[0] != '-' || text[1] == '\0') return true;
    if (std::strcmp(text, "--") == 0) {
        optionsEnded = true;
        // The "--" itself is never returned: the argument after it comes back as an operand, or
        // false if there is none.
        return next(argument);
    }
    // Cleared so that a flag reports a null value; options that take a value set it again.
    argument.value = nullptr;
    if (withHelp && (std::strcmp(text, "--help") == 0 || std::strcmp(text, "-h") == 0)) {
        argument.kind = Argument::Kind::help;
        return true;
    }
    if (withHelp && std::strcmp(text, "--version") == 0) {
        argument.kind = Argument::Kind::version;
        return true;
    }
    // For example, "--x" is looked up as the long name "x", and "-x" as the short name 'x'.
    const bool matched = text[1] == '-' ? matchLong(text + 2, argument) : matchShort(text + 1, argument);
    if (!matched) {
        argument.kind = Argument::Kind::unknownOption;
        argument.value = text;
    }
    return true;
}

// Scans a fresh reader from index 1, so the answer does not depend on how far this reader has gone
// or whether it has passed "--".
Argument::Kind ArgumentReader::helpOrVersion() const {
    ArgumentReader scan(count, vector, table, tableSize, withHelp);
    for (Argument argument; scan.next(argument);)
        if (argument.kind == Argument::Kind::help || argument.kind == Argument::Kind::version) return argument.kind;
    return Argument::Kind::operand;
}

int answerHelpOrVersion(Console& console, const ArgumentReader& reader, const char* tool, const char* program, const char* usage,
                        const char* help) {
    switch (reader.helpOrVersion()) {
        case Argument::Kind::help: return printHelp(console, tool, program, usage, help);
        case Argument::Kind::version: return printVersion(console, tool);
        default: return -1;
    }
}

void printOptionProblem(Console& console, const char* program, const Argument& argument, const OptionEntry* entries) {
    switch (argument.kind) {
        case Argument::Kind::unknownOption:
            console.printMessage(program, "unknown option '%s'\n", ShownPath(argument.value).text());
            break;
        case Argument::Kind::missingValue:
            console.printMessage(program, "%s needs %s\n", argument.name, entries[argument.entry].valueName);
            break;
        case Argument::Kind::unexpectedValue:
            console.printMessage(program, "%s takes no value\n", argument.name);
            break;
        default:
            break;
    }
}

void printBadValue(Console& console, const char* program, const Argument& argument, const OptionEntry* entries) {
    console.printMessage(program, "%s needs %s, not '%s'\n", argument.name, entries[argument.entry].valueName,
                 ShownPath(argument.value).text());
}

// At most six digits keeps the value at or below 999999, well inside int; leading zeros are
// accepted, so "007" gives 7.
bool parseDiskNumber(const char* text, int& disk) {
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 6) return false;
    int value = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return false;
        value = value * 10 + (*digit - '0');
    }
    disk = value;
    return true;
}

// Traced: "1.25" gives whole 1 and thousandths 250, so 1250 ms; ".5" gives 500 ms; "5." gives 5000
// ms; "." fails because it has no digits.
bool parseSeconds(const char* text, std::int64_t& milliseconds) {
    std::int64_t whole = 0;
    int wholeDigits = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9'; ++at, ++wholeDigits) whole = whole * 10 + (*at - '0');
    std::int64_t thousandths = 0;
    int fractionDigits = 0;
    if (*at == '.') {
        // Digits past the third are still counted rather than added, so a value such as "0.1234"
        // reaches the check below and is rejected.
        for (++at; *at >= '0' && *at <= '9'; ++at, ++fractionDigits)
            if (fractionDigits < 3) thousandths += (*at - '0') * (fractionDigits == 0 ? 100 : fractionDigits == 1 ? 10 : 1);
    }
    if (*at != '\0' || wholeDigits + fractionDigits == 0 || wholeDigits > 9 || fractionDigits > 3) return false;
    milliseconds = whole * 1000 + thousandths;
    return true;
}

}  // namespace d88cut
