// d88put: writes changed OP, MAIN, SUB and ED back into the sectors of disk A they came from.
#include <cstdio>
#include <cstring>

#include "platform/entry.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "core/put.h"
#include "core/safe_write.h"
#include "d88/layout.h"
#include "platform/platform.h"

namespace {

// The %s takes the program name that programMain gets from programName.
constexpr char kUsage[] = "Usage: %s [-o OUTPUT] [-d N|all] [-C DIR] [-n] IMAGE [NAME[=FILE]...]\n";

constexpr char kHelp[] =
    "Writes the files OP, MAIN, SUB and ED of the current directory back into the sectors of\n"
    "ZOREN disk A that d88cut cuts them from; nothing else of the image changes.\n"
    "\n"
    "  -o, --output OUTPUT    write the result to OUTPUT and leave IMAGE as it is\n"
    "  -d, --disk N           only disk N (as d88info numbers them); it must be disk A\n"
    "  -d all                 every disk A, even where their files differ\n"
    "  -C, --directory DIR    read the files from DIR instead of the current directory\n"
    "  -n, --dry-run          check and report, write nothing\n"
    "  NAME...                the files to put (default: each of the four that exists); a path\n"
    "                         such as work/MAIN names the file by its last component\n"
    "  NAME=FILE              put FILE as NAME: MAIN=main-translated.bin\n"
    "\n"
    "A file the disk already holds is said to be unchanged and not written; when no file\n"
    "changes anything, the image is not rewritten at all.\n"
    "\n"
    "Exit status: 0 when the files were put (or would be), 1 on any error; then nothing\n"
    "is written. See d88put(1).\n";

// The enumerators must keep the order of the rows in kOptions, because argument.entry is an index
// into that table.
enum Option { kOutput, kDisk, kDirectory, kDryRun };
constexpr d88cut::OptionEntry kOptions[] = {
    {'o', "output", "a file name"},
    {'d', "disk", "a disk number"},
    {'C', "directory", "a directory"},
    {'n', "dry-run", nullptr},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

// usage means the usage line should follow the error; reported means the message is already
// printed and only exit status 1 remains.
enum class Parsed { ok, usage, reported };

// The putter lives for the whole run, with every buffer of its own.
d88cut::Putter putter;

using Kind = d88cut::PutProblem::Kind;

// A negative row stands for the set of files as a whole, as in problems that concern no single
// file.
const char* rowName(int row) { return row >= 0 ? d88cut::cutTable[row].name : "files"; }

// The warnings gathered so far, each once: the image's extra disks, then the disks whose walks
// stopped at the reader's budget of records.
class Warnings {
public:
    // The path is kept only to name the image in the "more disks" warning.
    explicit Warnings(const char* image) : imagePath(image) {}
    // Called both from the report and again after the put, so each warning must be said only once
    // across calls.
    void print(const d88cut::PutOutcome& outcome) {
        if (outcome.moreDisks && !moreSaid) {
            d88cut::printError("d88put: warning: %s holds more than %d disks; only the first %d are read\n",
                               d88cut::ShownPath(imagePath).text(), d88::kMaxDisks, d88::kMaxDisks);
            moreSaid = true;
        }
        // budgetSaid counts the entries already warned of, so each call warns only of disks added
        // since the last call.
        for (; budgetSaid < outcome.budgetDiskCount; ++budgetSaid)
            d88cut::warnOfRecordBudget("d88put", outcome.budgetDisks[budgetSaid]);
    }

private:
    const char* imagePath;
    // Set after the first "more disks" warning so that it is never repeated.
    bool moreSaid = false;
    int budgetSaid = 0;
};

// The report, on standard output: a line per disk and file, then what was written.
class Report final : public d88cut::PutReporter {
public:
    explicit Report(Warnings& said) : warnings(said) {}
    // Warnings come first so that they precede the plan. The result is whether standard output
    // took the report, and a dry run always answers true.
    bool report(const d88cut::PutOutcome& outcome, bool dryRun) override {
        warnings.print(outcome);
        // The files and disks that change: a file that a disk already holds is not written there.
        bool changedRow[d88cut::kTableFiles] = {};
        d88cut::ListText disks;
        int changedDisks = 0;
        for (int target = 0; target < outcome.targetCount; ++target) {
            bool diskChanged = false;
            for (int row = 0; row < d88cut::kTableFiles; ++row) {
                if (!outcome.putting[row]) continue;
                const d88cut::CutEntry& entry = d88cut::cutTable[row];
                // A file the disk already holds is reported and skipped; it marks neither the file
                // nor the disk as changed.
                if (outcome.unchanged[target][row]) {
                    d88cut::printOutput("%s unchanged in disk %d\n", entry.name, outcome.targetDisks[target]);
                    continue;
                }
                // The sector count is the table size divided by kSectorLength, with integer
                // division.
                d88cut::printOutput("disk %d: %s into track %d sector %d, %d sectors\n", outcome.targetDisks[target],
                                    entry.name, entry.track, entry.sector, entry.size / d88::kSectorLength);
                changedRow[row] = true;
                diskChanged = true;
            }
            if (diskChanged) {
                // Each disk is added once at most, after its inner loop, however many of its files
                // change.
                disks.add(outcome.targetDisks[target]);
                ++changedDisks;
            }
        }
        d88cut::ListText files;
        for (int row = 0; row < d88cut::kTableFiles; ++row)
            if (changedRow[row]) files.add(d88cut::cutTable[row].name);
        // changedDisks picks the word, so one disk reads "into disk 3" and two read "into disks 0,
        // 2".
        const char* disksWord = changedDisks == 1 ? "disk" : "disks";
        const d88cut::ShownPath output(outcome.output);
        const char* dryRunNote = dryRun ? " (dry run: nothing written)" : "";
        // When the outcome writes nothing, the image is left as it is; a dry run skips the flush
        // because nothing depends on it.
        if (!outcome.writes) {
            d88cut::printOutput("%s unchanged: every file holds these bytes already%s\n", output.text(), dryRunNote);
            return dryRun || d88cut::flushStandardOutput();
        }
        // Writing with no changed disk happens when every file is unchanged but the output is
        // still produced, so the summary says a copy was written.
        if (changedDisks == 0)
            d88cut::printOutput("%s %s: a copy of the image, every file unchanged%s\n", dryRun ? "would write" : "wrote",
                                output.text(), dryRunNote);
        else
            d88cut::printOutput("%s %s: %s into %s %s%s\n", dryRun ? "would write" : "wrote", output.text(), files.text(),
                                disksWord, disks.text(), dryRunNote);
        if (dryRun) return true;
        // The output replaces nothing unless the report was written whole.
        return d88cut::flushStandardOutput();
    }

private:
    Warnings& warnings;
};

// Why nothing was written, in one line on standard error.
void printProblem(const d88cut::PutRequest& request, const d88cut::PutOutcome& outcome) {
    const d88cut::PutProblem& problem = outcome.problem;
    // A problem without a path is shown as an empty string, so shownPath can be built for every
    // kind.
    const char* path = problem.path != nullptr ? problem.path : "";
    const d88cut::ShownPath shownPath(path);
    // Computed for every kind, but only the kinds that report a system error use it.
    const char* reason = platform::errorText(problem.error);
    switch (problem.kind) {
        // These kinds print nothing: none is success, and reportFailed leaves nothing for this
        // line to add.
        case Kind::none:
        case Kind::reportFailed:
            break;
        case Kind::noFiles:
            // The directory is set only when -C named one; otherwise the files were looked for in
            // the current directory.
            if (problem.directory != nullptr)
                d88cut::printError("d88put: none of OP, MAIN, SUB, ED is in %s\n",
                                   d88cut::ShownPath(problem.directory).text());
            else
                d88cut::printError("d88put: none of OP, MAIN, SUB, ED is in the current directory\n");
            break;
        case Kind::fileNameTooLong:
            d88cut::printError("d88put: cannot read %s in %s: %s\n", shownPath.text(),
                               d88cut::ShownPath(problem.directory).text(), reason);
            break;
        case Kind::fileWrongSize:
            // The size is cast to long long to match %lld whatever its own type is.
            d88cut::printError("d88put: %s is %lld bytes; it must be %d\n", shownPath.text(),
                               static_cast<long long>(problem.size), d88cut::cutTable[problem.row].size);
            break;
        case Kind::fileUnreadable:
        case Kind::readFailed:
            d88cut::printError("d88put: cannot read %s: %s\n", shownPath.text(), reason);
            break;
        case Kind::imageUnopenable:
            d88cut::printError("d88put: cannot open %s: %s\n", shownPath.text(), reason);
            break;
        case Kind::imageChanged:
            d88cut::printError("d88put: %s changed while it was read\n", shownPath.text());
            break;
        case Kind::imageChangedWhilePut:
            d88cut::printError("d88put: %s changed while it was being put; nothing was written\n", shownPath.text());
            break;
        case Kind::noDiskA:
            d88cut::printError("d88put: %s holds no disk A\n", d88cut::ShownPath(request.image).text());
            break;
        case Kind::diskNotChosen:
            d88cut::printDiskChoice("d88put", request.image, problem.disk, problem.choice);
            break;
        case Kind::disksDiffer: {
            // "MAIN differs between disks 0 and 1, ED between disks 0 and 2"
            char which[1024] = {};
            std::size_t used = 0;
            for (int row = 0; row < d88cut::kTableFiles; ++row) {
                if (outcome.differingCount[row] == 0) continue;
                d88cut::ListText disks;
                for (int at = 0; at < outcome.differingCount[row]; ++at) disks.add(outcome.differing[row][at]);
                // snprintf returns the length it would have written, so used can run past the
                // buffer when the text is cut.
                used += static_cast<std::size_t>(std::snprintf(which + used, sizeof which - used, "%s%s%s between disks %s",
                                                               used == 0 ? "" : ", ", rowName(row),
                                                               used == 0 ? " differs" : "", disks.text()));
                // Once the text fills the buffer, any later clause would be cut anyway, so the
                // loop stops.
                if (used >= sizeof which) break;
            }
            d88cut::printError("d88put: %s holds different files in its disk A's: %s; choose one with -d N, or all of "
                               "them with -d all\n",
                               d88cut::ShownPath(request.image).text(), which);
            break;
        }
        case Kind::sectorMissing:
            d88cut::printError("d88put: disk %d: %s does not fit: track %d sector %d is missing\n", problem.disk,
                               rowName(problem.row), problem.track, problem.sector);
            break;
        case Kind::sectorShort:
            d88cut::printError("d88put: disk %d: %s does not fit: track %d sector %d holds only %d bytes\n",
                               problem.disk, rowName(problem.row), problem.track, problem.sector, problem.bytes);
            break;
        case Kind::outsideDisk:
            d88cut::printError("d88put: disk %d's %s lies outside disk %d: track %d sector %d is not in the disk's bytes\n",
                               problem.disk, rowName(problem.row), problem.disk, problem.track, problem.sector);
            break;
        case Kind::outputIsInput:
            d88cut::printError("d88put: cannot write %s: it is one of the files being put\n", shownPath.text());
            break;
        case Kind::outputIsImage:
            d88cut::printError("d88put: cannot write %s: it is the image being read (leave out -o to replace the image)\n",
                               shownPath.text());
            break;
        case Kind::unmakesDiskA:
            d88cut::printError("d88put: the new %s would change disk %d's boot sector so that it is no longer disk A\n",
                               rowName(problem.row), problem.disk);
            break;
        case Kind::readBackShort:
            d88cut::printError("d88put: %s would not read back %s as given: disk %d reads only %d of %d bytes\n",
                               shownPath.text(), rowName(problem.row), problem.disk, problem.bytes,
                               d88cut::cutTable[problem.row].size);
            break;
        case Kind::readBackDiffers:
            d88cut::printError("d88put: %s would not read back %s as given: disk %d differs at byte %d\n",
                               shownPath.text(), rowName(problem.row), problem.disk, problem.bytes);
            break;
        case Kind::readBackUnopenable:
            d88cut::printError("d88put: cannot read back %s: %s\n", shownPath.text(), reason);
            break;
        case Kind::writeFailed:
            // A failed write reports the temporary file and whether it was left behind, using
            // describeWriteFailure's text.
            d88cut::printWriteFailure("d88put", path,
                                      d88cut::describeWriteFailure(problem.failure.error, problem.failure.detail).text,
                                      problem.failure.temporary, problem.failure.leftover);
            break;
    }
    // Whatever the kind, a temporary file that could not be removed is named with its own error.
    if (problem.leftover != 0)
        d88cut::printError("d88put: cannot remove %s: %s\n", d88cut::ShownPath(problem.temporary).text(),
                           platform::errorText(problem.leftover));
}

// Puts, and says what happened. Answers the exit code.
int putFiles(const d88cut::PutRequest& request) {
    // The warnings object outlives the report so that warnings said during reporting are not said
    // again afterwards.
    Warnings warnings(request.image);
    Report report(warnings);
    // put calls report.report with the plan and returns the final outcome, which stays owned by
    // the global putter.
    const d88cut::PutOutcome& outcome = putter.put(request, report);
    // Catches warnings that arose after the report, or all of them when the put failed before
    // reporting.
    warnings.print(outcome);
    printProblem(request, outcome);
    // A directory-sync error is only a warning: the file was replaced, so the exit status is still
    // 0.
    if (outcome.ok() && outcome.directorySyncError != 0)
        d88cut::printError("d88put: warning: %s was replaced, but its directory could not be flushed to the disk: %s\n",
                           d88cut::ShownPath(outcome.output).text(), platform::errorText(outcome.directorySyncError));
    return outcome.ok() ? 0 : 1;
}

bool takeOption(const d88cut::Argument& argument, d88cut::PutRequest& request) {
    switch (argument.entry) {
        // Flags take no value and are always accepted.
        case kDryRun: request.dryRun = true; return true;
        case kDisk:
            // "all" is matched exactly; anything else must parse as a disk number, or the option
            // is refused.
            if (std::strcmp(argument.value, "all") == 0) {
                request.disk = d88cut::PutRequest::kAllDisksA;
                return true;
            }
            return d88cut::parseDiskNumber(argument.value, request.disk);
        // Output and directory are accepted as given, as long as the value is not empty.
        case kOutput: request.output = argument.value; break;
        default: request.directory = argument.value; break;
    }
    // An empty -o or -C value makes the caller print a bad-value message and the usage line.
    return argument.value[0] != '\0';
}

// A NAME is a table file, named by its path's last component, or NAME=FILE: FILE put as NAME;
// two paths for one file are refused.
Parsed takeName(const char* argument, d88cut::PutRequest& request) {
    const char* path = argument;
    int row = -1;
    // NAME=FILE when what stands before the first "=" is a table name.
    if (const char* equals = std::strchr(argument, '='); equals != nullptr && equals[1] != '\0') {
        // Eight bytes hold a name of at most seven characters plus its terminator; a longer prefix
        // cannot be a table name.
        char name[8] = {};
        const auto length = static_cast<std::size_t>(equals - argument);
        if (length < sizeof name) {
            std::memcpy(name, argument, length);
            row = d88cut::cutTableRow(name);
            // Only a known table name splits the argument: "MAIN=main-translated.bin" puts
            // main-translated.bin as MAIN, while "x=y" stays a path named by "x=y".
            if (row >= 0) path = equals + 1;
        }
    }
    // Without a usable NAME=, the last path component names the file, so "work/MAIN" becomes MAIN
    // read from work/MAIN.
    if (row < 0) row = d88cut::cutTableRow(platform::lastComponent(path));
    if (row < 0) {
        d88cut::printError("d88put: unknown file %s: it must be OP, MAIN, SUB or ED\n", d88cut::ShownPath(path).text());
        return Parsed::reported;
    }
    // Naming the same file twice by the same path is allowed; two different paths for one file are
    // refused.
    if (request.chosen[row] && std::strcmp(request.paths[row], path) != 0) {
        d88cut::printError("d88put: %s is named twice: %s and %s\n", d88cut::cutTable[row].name,
                           d88cut::ShownPath(request.paths[row]).text(), d88cut::ShownPath(path).text());
        return Parsed::reported;
    }
    request.chosen[row] = true;
    request.paths[row] = path;
    // anyChosen tells the put that the list was given, instead of taking each of the four that
    // exists.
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
                // The first operand is always the image; every later one is a NAME.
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
    // Without an image operand the command line is incomplete, so the usage line is printed.
    return request.image != nullptr ? Parsed::ok : Parsed::usage;
}

}  // namespace

// Prepares the process and output, answers help or version, parses the command line, puts the
// files and returns the exit status.
int programMain(int argc, char** argv) {
    d88cut::guardProcess();
    d88cut::prepareStandardOutput();
    const char* program = d88cut::programName(argc, argv, "d88put");
    // This reader is used only to look for help or version before any real parsing; parseArguments
    // reads the arguments again with its own reader.
    const d88cut::ArgumentReader reader(argc, argv, kOptions, kOptionCount, true);
    // A non-negative answer is the exit status of a help or version request, which ends the run.
    if (const int answered = d88cut::answerHelpOrVersion(reader, "d88put", program, kUsage, kHelp); answered >= 0)
        return answered;
    d88cut::PutRequest request;
    const Parsed parsed = parseArguments(argc, argv, request);
    // Only usage mistakes get the usage line; problems already reported in full do not.
    if (parsed == Parsed::usage) d88cut::printError(kUsage, program);
    if (parsed != Parsed::ok) return 1;
    const int status = putFiles(request);
    // A failure to finish standard output turns even a successful put into exit status 1.
    return d88cut::finishStandardOutput("d88put") && status == 0 ? 0 : 1;
}
