// d88put: writes changed OP, MAIN, SUB and ED back into the sectors of disk A they came from.
#include <cstdio>
#include <cstring>

#include "tool/console.h"
#include "tool/options.h"
#include "tool/put_json.h"
#include "core/put_text.h"
#include "core/put.h"
#include "core/safe_write.h"
#include "platform/platform.h"

namespace {

constexpr char kUsage[] =
    "Usage: %s [-o OUTPUT] [-d N|all] [-C DIR] [-n] [--wait=SECONDS] [--json] IMAGE [NAME[=FILE]...]\n";

constexpr char kHelp[] =
    "Writes the files %s of the current directory back into the sectors of\n"
    "ZOREN disk A that d88cut cuts them from; nothing else of the image changes.\n"
    "\n"
    "  -o, --output OUTPUT    write the result to OUTPUT and leave IMAGE as it is\n"
    "  -d, --disk N           only disk N (as d88info numbers them); it must be disk A\n"
    "  -d all                 every disk A, even where their files differ\n"
    "  -C, --directory DIR    read the files from DIR instead of the current directory\n"
    "  -n, --dry-run          check and report, write nothing\n"
    "      --wait SECONDS     give up when another program holds IMAGE that long\n"
    "                         (default: wait as long as it takes)\n"
    "      --json             say the plan and what became of it as one JSON document\n"
    "                         (warnings and errors still go to standard error as text)\n"
    "  NAME...                the files to put (default: each of the four that exists); a path\n"
    "                         such as work/MAIN names the file by its last component\n"
    "  NAME=FILE              put FILE as NAME: MAIN=main-translated.bin\n"
    "\n"
    "A file the disk already holds is said to be unchanged and not written; when no file\n"
    "changes anything, the image is not rewritten at all.\n"
    "\n"
    "Exit status: 0 when the files were put (or would be), 1 on any error; then nothing\n"
    "is written. See d88put(1).\n";

enum Option { kOutput, kDisk, kDirectory, kDryRun, kWait, kJson };
constexpr d88cut::OptionEntry kOptions[] = {
    {'o', "output", "a file name"},
    {'d', "disk", "a disk number or all"},
    {'C', "directory", "a directory"},
    {'n', "dry-run", nullptr},
    {0, "wait", "a number of seconds"},
    {0, "json", nullptr},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

enum class Parsed { ok, usage, reported };


// The put's warnings as they come, each said once: they only grow at their end.
class Warnings {
public:
    Warnings(d88cut::Console& out, const char* image) : console(out), imagePath(image) {}
    void print(const d88cut::PutOutcome& outcome) {
        d88cut::WarningValue warnings[d88cut::kMostPutWarnings];
        const int count = d88cut::putWarnings(outcome, imagePath, warnings);
        for (; said < count; ++said) d88cut::printWarning(console, "d88put", warnings[said]);
    }

private:
    d88cut::Console& console;
    const char* imagePath;
    int said = 0;
};

// The report, on standard output: a line per disk and file, then what was written.
class Report final : public d88cut::PutReporter {
public:
    Report(d88cut::Console& out, Warnings& said, const char* imagePath, bool asJson)
        : console(out), warnings(said), image(imagePath), json(asJson) {}
    bool report(const d88cut::PutOutcome& outcome, bool dryRun) override {
        warnings.print(outcome);
        // The JSON document says it all once the put is over.
        if (json) return true;
        char buffer[64 * 1024];
        d88cut::TextBuffer text(buffer, sizeof buffer);
        d88cut::formatPutReport(text, outcome, dryRun);
        console.printOutput("%s", text.text());
        // Nothing is replaced unless the report was written whole; a dry run replaces nothing.
        return dryRun || console.flushStandardOutput();
    }

    // Said once, after a second: a put that seems to hang is waiting for another program.
    bool waiting(std::int64_t waitedMilliseconds) override {
        if (waitedMilliseconds >= 1000 && !waitSaid) {
            char buffer[16 * 1024];
            d88cut::TextBuffer text(buffer, sizeof buffer);
            d88cut::formatWaiting(text, "d88put", image);
            console.printError("%s", text.text());
            waitSaid = true;
        }
        return true;
    }
private:
    d88cut::Console& console;
    Warnings& warnings;
    const char* image;
    bool json;
    bool waitSaid = false;
};

// Why nothing was written, on standard error.
void printProblem(d88cut::Console& console, const d88cut::PutRequest& request, const d88cut::PutOutcome& outcome) {
    char buffer[64 * 1024];
    d88cut::TextBuffer text(buffer, sizeof buffer);
    d88cut::formatPutProblem(text, "d88put", request, outcome);
    if (text.text()[0] != '\0') console.printError("%s", text.text());
}

// Puts, and says what happened. Answers the exit code.
int putFiles(const d88cut::PutRequest& request, bool json, d88cut::Console& console, platform::FileSystem& files) {
    Warnings warnings(console, request.image);
    Report report(console, warnings, request.image, json);
    // The putter, with every buffer of its own, lives on the run's stack.
    d88cut::Putter putter;
    putter.useFileSystem(files);
    const d88cut::PutOutcome& outcome = putter.put(request, report);
    // Last among them, the directory that could not be flushed: only a put that wrote has one,
    // and then there is no problem to say.
    warnings.print(outcome);
    printProblem(console, request, outcome);
    if (json) d88cut::printPutJson(console, request, outcome);
    return outcome.ok() ? 0 : 1;
}

bool takeOption(const d88cut::Argument& argument, d88cut::PutRequest& request, bool& json) {
    switch (argument.entry) {
        case kJson: json = true; return true;
        case kDryRun: request.dryRun = true; return true;
        case kDisk:
            if (std::strcmp(argument.value, "all") == 0) {
                request.disk = d88cut::PutRequest::kAllDisksA;
                return true;
            }
            return d88cut::parseDiskNumber(argument.value, request.disk);
        case kOutput: request.output = argument.value; break;
        case kWait: return d88cut::parseSeconds(argument.value, request.waitLimit);
        default: request.directory = argument.value; break;
    }
    return argument.value[0] != '\0';
}

// A NAME is a layout file, named by its path's last component, or NAME=FILE: FILE put as NAME;
// two paths for one file are refused.
Parsed takeName(const char* argument, d88cut::PutRequest& request, d88cut::Console& console) {
    const char* path = argument;
    int row = -1;
    // NAME=FILE when what stands before the first "=" is a layout file's name.
    if (const char* equals = std::strchr(argument, '='); equals != nullptr && equals[1] != '\0') {
        row = request.layout.rowOf(std::string_view(argument, static_cast<std::size_t>(equals - argument)));
        if (row >= 0) path = equals + 1;
    }
    if (row < 0) row = request.layout.rowOf(platform::lastComponent(path));
    if (row < 0) {
        char buffer[16 * 1024];
        d88cut::TextBuffer text(buffer, sizeof buffer);
        d88cut::formatUnknownFile(text, "d88put", path, request.layout);
        console.printError("%s", text.text());
        return Parsed::reported;
    }
    if (request.chosen[row] && std::strcmp(request.paths[row], path) != 0) {
        char buffer[32 * 1024];
        d88cut::TextBuffer text(buffer, sizeof buffer);
        d88cut::formatNamedTwice(text, "d88put", request.layout.file(row).name, request.paths[row], path);
        console.printError("%s", text.text());
        return Parsed::reported;
    }
    request.chosen[row] = true;
    request.paths[row] = path;
    request.anyChosen = true;
    return Parsed::ok;
}

// Reads the command line into request; every mistake is reported here.
Parsed parseArguments(int argc, char** argv, d88cut::PutRequest& request, bool& json, d88cut::Console& console) {
    d88cut::ArgumentReader reader(argc, argv, kOptions, kOptionCount, true);
    for (d88cut::Argument argument; reader.next(argument);) {
        switch (argument.kind) {
            case d88cut::Argument::Kind::option:
                if (takeOption(argument, request, json)) continue;
                d88cut::printBadValue(console, "d88put", argument, kOptions);
                return Parsed::usage;
            case d88cut::Argument::Kind::operand:
                if (request.image == nullptr) {
                    request.image = argument.value;
                    continue;
                }
                if (const Parsed named = takeName(argument.value, request, console); named != Parsed::ok) return named;
                continue;
            default:
                d88cut::printOptionProblem(console, "d88put", argument, kOptions);
                return Parsed::usage;
        }
    }
    return request.image != nullptr ? Parsed::ok : Parsed::usage;
}

constexpr char kOnItsOwn[] =
    "d88put writes changed files %s back into the sectors of ZOREN disk A they\n"
    "were cut from.\n"
    "\n"
    "It writes into your image, so it runs from a command prompt only: open one in the\n"
    "folder of the image and the files (type cmd into Explorer's address bar there and\n"
    "press Enter), then\n"
    "\n"
    "  d88put -o patched.d88 IMAGE MAIN\n"
    "\n"
    "writes a patched copy and keeps IMAGE as it was. d88put --help lists the options.\n";

}  // namespace

namespace d88cut {

int runD88put(int argc, char** argv, Console& console, platform::FileSystem& files) {
    // Started from Explorer: nothing is written; how to use it is said, and read.
    if (console.startedOnItsOwn()) {
        TableList names;
        console.printOutput(kOnItsOwn, tableNames(names, DiskLayout(), ", "));
        console.waitBeforeClosing();
        return 1;
    }
    const char* program = programName(argc, argv, "d88put");
    const ArgumentReader reader(argc, argv, kOptions, kOptionCount, true);
    if (const int answered = answerHelpOrVersion(console, reader, "d88put", program, kUsage, kHelp); answered >= 0)
        return answered;
    PutRequest request;
    request.temporaryTag = "d88put";
    bool json = false;
    const Parsed parsed = parseArguments(argc, argv, request, json, console);
    if (parsed == Parsed::usage) console.printError(kUsage, program);
    if (parsed != Parsed::ok) return 1;
    const int status = putFiles(request, json, console, files);
    return console.finishStandardOutput("d88put") && status == 0 ? 0 : 1;
}

}  // namespace d88cut
