// d88put: writes changed OP, MAIN, SUB and ED back into the sectors of disk A they came from.
#include <cstdio>
#include <cstring>

#include "platform/entry.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "core/put.h"
#include "core/safe_write.h"

namespace {

constexpr char kUsage[] = "Usage: %s [-o OUTPUT] [-d N] [-C DIR] [-n] IMAGE [NAME...]\n";

constexpr char kHelp[] =
    "Writes the files OP, MAIN, SUB and ED of the current directory back into the sectors of\n"
    "ZOREN disk A that d88cut cuts them from; nothing else of the image changes.\n"
    "\n"
    "  -o, --output OUTPUT    write the result to OUTPUT and leave IMAGE as it is\n"
    "  -d, --disk N           only disk N (as d88info numbers them); it must be disk A\n"
    "  -C, --directory DIR    read the files from DIR instead of the current directory\n"
    "  -n, --dry-run          check and report, write nothing\n"
    "  NAME...                the files to put (default: each of the four that exists); a path\n"
    "                         such as work/MAIN names the file by its last component\n"
    "\n"
    "Exit status: 0 when the files were put (or would be), 1 on any error; then nothing\n"
    "is written. See d88put(1).\n";

enum Option { kOutput, kDisk, kDirectory, kDryRun };
constexpr d88cut::OptionEntry kOptions[] = {
    {'o', "output", "a file name"},
    {'d', "disk", "a disk number"},
    {'C', "directory", "a directory"},
    {'n', "dry-run", nullptr},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

enum class Parsed { ok, usage, reported };

bool takeOption(const d88cut::Argument& argument, d88cut::PutRequest& request) {
    switch (argument.entry) {
        case kDryRun: request.dryRun = true; return true;
        case kDisk: return d88cut::parseDiskNumber(argument.value, request.disk);
        case kOutput: request.output = argument.value; break;
        default: request.directory = argument.value; break;
    }
    return argument.value[0] != '\0';
}

// A NAME is a table file, named by its path's last component; two paths for one file are refused.
Parsed takeName(const char* path, d88cut::PutRequest& request) {
    const int row = d88cut::cutTableRow(platform::lastComponent(path));
    if (row < 0) {
        d88cut::printError("d88put: unknown file %s: it must be OP, MAIN, SUB or ED\n", d88cut::ShownPath(path).text());
        return Parsed::reported;
    }
    if (request.chosen[row] && std::strcmp(request.paths[row], path) != 0) {
        d88cut::printError("d88put: %s is named twice: %s and %s\n", d88cut::cutTable[row].name,
                           d88cut::ShownPath(request.paths[row]).text(), d88cut::ShownPath(path).text());
        return Parsed::reported;
    }
    request.chosen[row] = true;
    request.paths[row] = path;
    request.anyChosen = true;
    return Parsed::ok;
}

// Reads the command line into request; every mistake is reported here.
Parsed parseArguments(int argc, char** argv, d88cut::PutRequest& request) {
    d88cut::ArgumentReader reader(argc, argv, kOptions, kOptionCount, true);
    for (d88cut::Argument argument; reader.next(argument);) {
        switch (argument.kind) {
            case d88cut::Argument::Kind::option:
                if (takeOption(argument, request)) continue;
                d88cut::printBadValue("d88put", argument, kOptions);
                return Parsed::usage;
            case d88cut::Argument::Kind::operand:
                if (request.image == nullptr) {
                    request.image = argument.value;
                    continue;
                }
                if (const Parsed named = takeName(argument.value, request); named != Parsed::ok) return named;
                continue;
            default:
                d88cut::printOptionProblem("d88put", argument, kOptions);
                return Parsed::usage;
        }
    }
    return request.image != nullptr ? Parsed::ok : Parsed::usage;
}

}  // namespace

int programMain(int argc, char** argv) {
    d88cut::guardProcess();
    d88cut::prepareStandardOutput();
    const char* program = d88cut::programName(argc, argv, "d88put");
    const d88cut::ArgumentReader reader(argc, argv, kOptions, kOptionCount, true);
    if (const int answered = d88cut::answerHelpOrVersion(reader, "d88put", program, kUsage, kHelp); answered >= 0)
        return answered;
    d88cut::PutRequest request;
    const Parsed parsed = parseArguments(argc, argv, request);
    if (parsed == Parsed::usage) d88cut::printError(kUsage, program);
    if (parsed != Parsed::ok) return 1;
    const int status = d88cut::putFiles(request);
    return d88cut::finishStandardOutput("d88put") && status == 0 ? 0 : 1;
}
