// d88cut: cuts the files of ZOREN disk A out of every such disk in a D88 image.
#include "d88/d88_image.h"
#include "core/cut.h"
#include "core/info.h"
#include "core/disk_a.h"
#include <d88cut/kinds.h>
#include "tool/cut_report.h"
#include "tool/console.h"
#include "core/text.h"
#include "tool/options.h"
#include "core/safe_write.h"

namespace {

// "ファイルをオープンできません.\n": the image could not be opened.
constexpr d88cut::JapaneseText kCannotOpenMessage = {
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
    "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x2E\n",
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x97"
    "\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93.\n",
};

constexpr char kUsage[] = "Usage: %s [d88file]\n";

constexpr char kHelpUsage[] = "Usage: %s [-d N] [-C DIR] [-n] [--json] [--encoding=ENC] IMAGE\n";

constexpr char kHelp[] =
    "Finds every ZOREN disk A in the D88 image IMAGE and cuts its files %s\n"
    "into the current directory, as raw sector data. Each file appears whole or not at all.\n"
    "\n"
    "  -d, --disk N           cut only disk N (as d88info numbers them); it must be disk A\n"
    "  -C, --directory DIR    write the files into DIR, which must exist\n"
    "  -n, --no-clobber       keep a file that exists and differs from the one cut (with a\n"
    "                         warning); leave an equal one untouched\n"
    "      --json             say what became of each disk and file as one JSON document\n"
    "                         (warnings and errors still go to standard error as text)\n"
    "      --encoding ENC     the two Japanese messages in shift_jis, utf-8, or auto: UTF-8\n"
    "                         on a terminal whose locale reads UTF-8 (and on a Windows\n"
    "                         console), Shift_JIS to a pipe or a file (the default)\n"
    "\n"
    "Exit status: 0 when the image was read and every file found was written, 1 for a\n"
    "wrong command line, an image that cannot be opened or read, or a file or message\n"
    "that could not be written. In a pipe, --encoding=utf-8 makes the Japanese readable.\n"
    "A file named -h, --help or --version is reached as ./-h, ./--help, ./--version. See\n"
    "d88cut(1).\n";

enum Option { kDisk, kDirectory, kNoClobber, kJson, kEncoding };
constexpr d88cut::OptionEntry kOptions[] = {
    {'d', "disk", "a disk number"},
    {'C', "directory", "a directory"},
    {'n', "no-clobber", nullptr},
    {0, "json", nullptr},
    {0, "encoding", "shift_jis, utf-8 or auto"},
};

struct Request {
    const char* image = nullptr;
    int disk = -1;  // -1: every disk A
    const char* directory = nullptr;
    bool noClobber = false;
    bool json = false;
};

// A lone argument is the image, unless it begins with '-' and names no file: then it is read
// as options, like any longer command line. Any mistake is answered by the one usage line,
// after a line on a wrong option (left in problem).
bool parseArguments(int argc, char** argv, Request& request, d88cut::Argument& problem, d88cut::Console& console,
                    platform::FileSystem& files) {
    if (argc == 2 && (argv[1][0] != '-' || files.nameExists(argv[1]))) {
        request.image = argv[1];
        return true;
    }
    d88cut::ArgumentReader reader(argc, argv, kOptions, sizeof kOptions / sizeof kOptions[0], false);
    for (d88cut::Argument argument; reader.next(argument);) {
        if (argument.kind == d88cut::Argument::Kind::operand) {
            if (request.image != nullptr) return false;
            request.image = argument.value;
        } else if (argument.kind != d88cut::Argument::Kind::option) {
            problem = argument;
            return false;
        } else if (argument.entry == kDisk) {
            if (!d88cut::parseDiskNumber(argument.value, request.disk)) return false;
        } else if (argument.entry == kNoClobber) {
            request.noClobber = true;
        } else if (argument.entry == kJson) {
            request.json = true;
        } else if (argument.entry == kEncoding) {
            d88cut::Encoding encoding = d88cut::Encoding::automatic;
            if (!d88cut::parseEncoding(argument.value, encoding)) return false;
            console.setEncoding(encoding);
        } else if (argument.value[0] == '\0') {
            return false;
        } else {
            request.directory = argument.value;
        }
    }
    return request.image != nullptr;
}

// What the command line asks before any image: help, the version, or nothing. --help, -h,
// --version (and the system's own switch, /? on Windows) ask wherever they stand; alone, only
// when no file of that name is there to cut.
d88cut::Argument::Kind askedBeforeAnImage(int argc, char** argv, platform::FileSystem& files) {
    if (argc == 2) {
        const char* argument = argv[1];
        if (files.nameExists(argument)) return d88cut::Argument::Kind::operand;
        if (platform::isSystemHelpSwitch(argument)) return d88cut::Argument::Kind::help;
    }
    const d88cut::ArgumentReader reader(argc, argv, kOptions, sizeof kOptions / sizeof kOptions[0], true);
    return reader.helpOrVersion();
}

constexpr char kOnItsOwn[] =
    "d88cut cuts the files %s out of every ZOREN disk A of a D88 image.\n"
    "\n"
    "To use it, drop an image file onto d88cut.exe in Explorer, or choose Open with and\n"
    "d88cut.exe on the image: the files are written into the image's own folder. From a\n"
    "command prompt, d88cut IMAGE writes them into the prompt's folder, and d88cut --help\n"
    "lists the options.\n";

// The folders that images dropped together were cut into, so that no image replaces the
// files another one cut.
class FoldersWritten {
public:
    // The index of the earlier image that wrote into folder, or -1.
    int writer(const platform::FileIdentity& folder) const {
        for (int at = 0; at < count; ++at)
            if (folders[at] == folder) return images[at];
        return -1;
    }
    bool full() const { return count == kKept; }
    void add(const platform::FileIdentity& folder, int imageIndex) {
        if (count == kKept) return;
        folders[count] = folder;
        images[count++] = imageIndex;
    }

private:
    static constexpr int kKept = 256;
    platform::FileIdentity folders[kKept];
    int images[kKept] = {};
    int count = 0;
};

// One run of d88cut: the reader and the cutter live as long as it, on the caller's stack, and
// everything it says goes to its console.
class CutRun {
public:
    CutRun(d88cut::Console& out, platform::FileSystem& fileSystem) : console(out), files(fileSystem) {
        image.useFileSystem(files);
        cutter.useFileSystem(files);
    }

    // Cuts one image as the request says; answers the exit code, and whether it held a disk A
    // (so that files were written, or tried).
    int cutImage(const Request& request, bool& sawDiskA) {
        d88cut::CutPrinter report(console, request.image, request.json, cutter.diskLayout());
        if (refused(request, report)) {
            report.finish();
            console.finishStandardOutput("d88cut");
            return 1;
        }
        report.start(image, request.directory, request.noClobber);
        if (diskRefused(request, report)) {
            report.finish();
            console.finishStandardOutput("d88cut");
            return 1;
        }
        // A file that could not be written fails the run, but only after every disk was cut.
        const bool allWritten = request.disk >= 0
                                    ? cutDisks(request, report, request.disk, request.disk, sawDiskA)
                                    : cutDisks(request, report, 0, image.diskCount() - 1, sawDiskA);
        // A file that held no disk A may be no image at all: said, and the exit code kept.
        if (!sawDiskA && allWritten) {
            if (const d88cut::NotD88 why = d88cut::whyNotD88(image, cutter.diskLayout()); why.notD88()) {
                char buffer[1024 + 4 * 4096];
                d88cut::TextBuffer text(buffer, sizeof buffer);
                d88cut::formatNotD88(text, "d88cut", request.image, why.text);
                console.printError("%s", text.text());
            }
        }
        report.finish();
        const bool outputWritten = console.finishStandardOutput("d88cut");
        return allWritten && outputWritten ? 0 : 1;
    }

    // Started on its own, as Explorer starts it: each image given is cut into its own folder (or
    // how to use the program is said), and the console waits for a key before it closes.
    int cutOnItsOwn(int argc, char** argv) {
        int status = 0;
        if (argc < 2) {
            d88cut::TableList names;
            console.printOutput(kOnItsOwn, d88cut::tableNames(names, cutter.diskLayout(), " and "));
            status = 1;
        }
        FoldersWritten written;
        for (int at = 1; at < argc; ++at) {
            if (at > 1) console.printOutput("\n");
            if (cutIntoItsFolder(argv, at, written) != 0) status = 1;
        }
        console.waitBeforeClosing();
        return status;
    }

private:
    // Cuts the disks from first to last, each if it is disk A. Answers false when a file could
    // not be written, after every disk was cut; or when the image could not be read, and the walk
    // ends there.
    bool cutDisks(const Request& request, d88cut::CutPrinter& report, int first, int last, bool& sawDiskA) {
        // Each image of a run is a new walk.
        cutter.restart();
        cutter.directTo(request.directory);
        cutter.keepExisting(request.noClobber);
        cutter.digestFiles(request.json);
        cutter.tagTemporaries("d88cut");
        bool allWritten = true;
        for (int disk = first; disk <= last; ++disk) {
            const d88cut::DiskCut& cut = cutter.cutDisk(image, disk);
            report.disk(cut, image);
            if (cut.readError != 0) return false;
            if (cut.diskA) sawDiskA = true;
            if (cut.anyWriteFailed()) allWritten = false;
        }
        return allWritten;
    }

    // Why the run cannot go on, before any cut; nothing when it can.
    bool refused(const Request& request, d88cut::CutPrinter& report) {
        char buffer[16 * 1024];
        d88cut::TextBuffer text(buffer, sizeof buffer);
        if (!image.open(request.image)) {
            d88cut::formatCannotOpen(text, "d88cut", request.image, image.openError());
            report.fail(d88cut::ErrorKind::imageUnopenable, text, &kCannotOpenMessage);
            // The fixed line says nothing of which file or why: the next line does.
            char detail[16 * 1024];
            d88cut::TextBuffer said(detail, sizeof detail);
            d88cut::formatCannotOpenQuoted(said, "d88cut", request.image, image.openError());
            console.printError("%s", said.text());
            return true;
        }
        if (image.readError() != 0) {
            d88cut::formatCannotRead(text, "d88cut", request.image, image.readError());
            report.fail(d88cut::ErrorKind::readFailed, text);
            return true;
        }
        if (request.directory == nullptr) return false;
        if (const int error = files.checkDirectory(request.directory); error != 0) {
            d88cut::formatCannotWriteInto(text, "d88cut", request.directory, error);
            report.fail(d88cut::ErrorKind::directoryUnusable, text);
            return true;
        }
        return false;
    }

    // With -d, the disk must be there and be disk A; nothing is cut otherwise.
    bool diskRefused(const Request& request, d88cut::CutPrinter& report) {
        if (request.disk < 0) return false;
        const d88cut::DiskChoice choice = d88cut::chooseDiskA(image, request.disk, cutter.diskLayout());
        if (choice.kind == d88cut::DiskChoice::Kind::diskA) return false;
        char buffer[16 * 1024];
        d88cut::TextBuffer text(buffer, sizeof buffer);
        d88cut::formatDiskChoice(text, "d88cut", request.image, request.disk, choice);
        report.fail(d88cut::ErrorKind::diskNotChosen, text, nullptr, request.disk);
        return true;
    }

    // One dropped image, cut into its own folder unless an earlier one wrote there. Answers the
    // exit code.
    int cutIntoItsFolder(char** argv, int at, FoldersWritten& written) {
        const char* path = argv[at];
        char folder[platform::kLongestPath + 1];
        platform::FileVersion where;
        if (const int error = platform::fullFolderOf(path, folder, sizeof folder); error != 0) {
            char buffer[16 * 1024];
            d88cut::TextBuffer text(buffer, sizeof buffer);
            d88cut::formatCannotOpen(text, "d88cut", path, error);
            console.printError("%s", text.text());
            return 1;
        }
        console.printOutput("%s:\n", d88cut::ShownPath(path).text());
        if (files.versionOf(folder, where) == 0) {
            if (const int earlier = written.writer(where.identity); earlier >= 0) {
                console.printMessage("d88cut", "%s was not cut: %s already holds the files cut from %s\n",
                                     d88cut::ShownPath(path).text(), d88cut::ShownPath(folder).text(),
                                     d88cut::ShownPath(argv[earlier]).text());
                return 1;
            }
            // Past the folders it can keep in mind, no image is cut rather than one replacing another's files.
            if (written.full()) {
                console.printMessage("d88cut", "%s was not cut: too many images were given at once\n",
                                     d88cut::ShownPath(path).text());
                return 1;
            }
        }
        Request request;
        request.image = path;
        request.directory = folder;
        bool sawDiskA = false;
        const int status = cutImage(request, sawDiskA);
        if (sawDiskA) {
            console.printOutput("The files are in %s\n", d88cut::ShownPath(folder).text());
            if (files.versionOf(folder, where) == 0) written.add(where.identity, at);
        }
        return status;
    }

    d88cut::Console& console;
    platform::FileSystem& files;
    d88::D88Image image;
    d88cut::Cutter cutter;
};

}  // namespace

namespace d88cut {

int runD88cut(int argc, char** argv, Console& console, platform::FileSystem& files) {
    CutRun run(console, files);
    if (console.startedOnItsOwn()) return run.cutOnItsOwn(argc, argv);
    const char* program = programName(argc, argv, "d88cut");
    switch (askedBeforeAnImage(argc, argv, files)) {
        case Argument::Kind::help: return printHelp(console, "d88cut", program, kHelpUsage, kHelp);
        case Argument::Kind::version: return printVersion(console, "d88cut");
        default: break;
    }
    Request request;
    Argument problem;
    if (!parseArguments(argc, argv, request, problem, console, files)) {
        // An option that is no option: said, unless a file has that name (./-x reaches it).
        if (problem.kind != Argument::Kind::unknownOption || !files.nameExists(problem.value))
            printOptionProblem(console, "d88cut", problem, kOptions);
        console.printError(kUsage, program);
        return 1;
    }
    bool sawDiskA = false;
    return run.cutImage(request, sawDiskA);
}

}  // namespace d88cut
