// d88put: writes changed OP, MAIN, SUB and ED back into the sectors of disk A they came from.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool/messages.h"
#include "tool/put.h"
#include "tool/safe_write.h"

namespace {

constexpr char kUsage[] = "Usage: %s [-o OUTPUT] [-d N] [-n] IMAGE [NAME...]\n";

constexpr char kHelp[] =
    "Writes the files OP, MAIN, SUB and ED of the current directory back into the sectors of\n"
    "ZOREN disk A that d88cut cuts them from; nothing else of the image changes.\n"
    "\n"
    "  -o, --output OUTPUT  write the result to OUTPUT and leave IMAGE as it is\n"
    "  -d, --disk N         only disk N (as d88info numbers them); it must be disk A\n"
    "  -n, --dry-run        check and report, write nothing\n"
    "  NAME...              the files to put (default: each of the four that exists)\n"
    "\n"
    "Exit status: 0 when the files were put (or would be), 1 on any error; then nothing\n"
    "is written. See d88put(1).\n";

// A disk number: decimal digits only, small enough for an int.
bool parseDisk(const char* text, int& disk) {
    if (*text == '\0' || std::strlen(text) > 6) return false;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    disk = std::atoi(text);
    return true;
}

// The value of an option: the rest of "--name=value", or the next argument.
const char* optionValue(const char* argument, const char* longName, int argc, char** argv, int& index) {
    const std::size_t length = std::strlen(longName);
    if (std::strncmp(argument, longName, length) == 0 && argument[length] == '=') return argument + length + 1;
    return index + 1 < argc ? argv[++index] : nullptr;
}

bool isOption(const char* argument, const char* shortName, const char* longName) {
    const std::size_t length = std::strlen(longName);
    return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0 ||
           (std::strncmp(argument, longName, length) == 0 && argument[length] == '=');
}

enum class Parsed { ok, usage, reported };

// Reads the command line into request. A wrong NAME is reported here, with its own message.
Parsed parseArguments(int argc, char** argv, d88cut::PutRequest& request) {
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = true;
            } else if (isOption(argument, "-n", "--dry-run") && std::strchr(argument, '=') == nullptr) {
                request.dryRun = true;
            } else if (isOption(argument, "-o", "--output")) {
                request.output = optionValue(argument, "--output", argc, argv, index);
                if (request.output == nullptr || request.output[0] == '\0') return Parsed::usage;
            } else if (isOption(argument, "-d", "--disk")) {
                const char* value = optionValue(argument, "--disk", argc, argv, index);
                if (value == nullptr || !parseDisk(value, request.disk)) return Parsed::usage;
            } else {
                return Parsed::usage;
            }
            continue;
        }
        if (request.image == nullptr) {
            request.image = argument;
            continue;
        }
        const int row = d88cut::cutTableRow(argument);
        if (row < 0) {
            d88cut::printError("d88put: unknown file %s: it must be OP, MAIN, SUB or ED\n", argument);
            return Parsed::reported;
        }
        request.chosen[row] = true;
        request.anyChosen = true;
    }
    return request.image != nullptr ? Parsed::ok : Parsed::usage;
}

}  // namespace

int main(int argc, char** argv) {
    d88cut::guardProcess();
    d88cut::prepareStandardOutput();
    const char* program = d88cut::programName(argc, argv, "d88put");
    if (const int answered = d88cut::answerHelpOrVersion(argc, argv, "d88put", true, kUsage, kHelp); answered >= 0)
        return answered;
    d88cut::PutRequest request;
    const Parsed parsed = parseArguments(argc, argv, request);
    if (parsed == Parsed::usage) d88cut::printError(kUsage, program);
    if (parsed != Parsed::ok) return 1;
    const int status = d88cut::putFiles(request);
    return d88cut::finishStandardOutput("d88put") && status == 0 ? 0 : 1;
}
