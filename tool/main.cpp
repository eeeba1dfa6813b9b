// d88cut: cuts the files of ZOREN disk A out of every such disk in a D88 image.
#include <cstdio>
#include <cstring>

#include "platform/entry.h"
#include "d88/d88_image.h"
#include "core/cut.h"
#include "core/disk_a.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "core/safe_write.h"

namespace {

// The reader and the cutter live for the whole run; the reader's destruction at exit closes
// the image.
d88::D88Image image;
d88cut::Cutter cutter;

// "DISK Aを認識しました.\n" in Shift_JIS: disk A was recognised.
constexpr char kRecognisedMessage[] =
    "\x44\x49\x53\x4B\x20\x41\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x2E\n";

// "ファイルをオープンできません.\n" in Shift_JIS: the image could not be opened.
constexpr char kCannotOpenMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
    "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x2E\n";

constexpr char kUsage[] = "Usage: %s [d88file]\n";

constexpr char kHelpUsage[] = "Usage: %s [-d N] [-C DIR] [-n] IMAGE\n";

constexpr char kHelp[] =
    "Finds every ZOREN disk A in the D88 image IMAGE and cuts its files OP, MAIN, SUB and ED\n"
    "into the current directory, as raw sector data. Each file appears whole or not at all.\n"
    "\n"
    "  -d, --disk N           cut only disk N (as d88info numbers them); it must be disk A\n"
    "  -C, --directory DIR    write the files into DIR, which must exist\n"
    "  -n, --no-clobber       keep a file that exists and differs from the one cut (with a\n"
    "                         warning); leave an equal one untouched\n"
    "\n"
    "Exit status: 0 when the image was read and every file found was written, 1 for a\n"
    "wrong command line, an image that cannot be opened or read, or a file or message\n"
    "that could not be written. Two messages are Shift_JIS; read them with iconv -f CP932.\n"
    "A file named --help or --version is reached as ./--help. See d88cut(1).\n";

enum Option { kDisk, kDirectory, kNoClobber };
constexpr d88cut::OptionEntry kOptions[] = {
    {'d', "disk", "a disk number"},
    {'C', "directory", "a directory"},
    {'n', "no-clobber", nullptr},
};

struct Request {
    const char* image = nullptr;
    int disk = -1;  // -1: every disk A
    const char* directory = nullptr;
    bool noClobber = false;
};

// One argument is always the image; with more, options choose the disk and the directory.
// Any mistake is answered by the one usage line.
bool parseArguments(int argc, char** argv, Request& request) {
    if (argc == 2) {
        request.image = argv[1];
        return true;
    }
    d88cut::ArgumentReader reader(argc, argv, kOptions, sizeof kOptions / sizeof kOptions[0], false);
    for (d88cut::Argument argument; reader.next(argument);) {
        if (argument.kind == d88cut::Argument::Kind::operand) {
            if (request.image != nullptr) return false;
            request.image = argument.value;
        } else if (argument.kind != d88cut::Argument::Kind::option) {
            return false;
        } else if (argument.entry == kDisk) {
            if (!d88cut::parseDiskNumber(argument.value, request.disk)) return false;
        } else if (argument.entry == kNoClobber) {
            request.noClobber = true;
        } else if (argument.value[0] == '\0') {
            return false;
        } else {
            request.directory = argument.value;
        }
    }
    return request.image != nullptr;
}

// What became of one file, in the order it happened: the read, the progress line, the write.
void printFileCut(const d88cut::FileCut& file, int disk) {
    using Read = d88cut::FileCut::Read;
    if (file.read == Read::missing && !file.writeFailed)
        d88cut::printMessage("d88cut", "warning: %s is missing: track %d sector %d cannot be read\n", file.name,
                             file.track, file.sector);
    if (file.read != Read::missing) d88cut::printOutput("cutting ... %s\n", file.name);
    if (file.read == Read::incomplete)
        d88cut::printMessage("d88cut", "warning: %s is incomplete: %d of %d bytes read\n", file.name, file.bytesRead,
                             file.size);
    if (file.replacesDisk >= 0)
        d88cut::printMessage("d88cut", "warning: disk %d is disk A too: its %s replaces the one cut from disk %d\n",
                             disk, file.name, file.replacesDisk);
    if (file.kept && file.unreadable != 0)
        d88cut::printMessage("d88cut", "warning: %s exists and cannot be read (%s); kept\n", file.name,
                             platform::errorText(file.unreadable));
    else if (file.kept)
        d88cut::printMessage("d88cut", "warning: %s exists and differs from disk %d's; kept\n", file.name, disk);
    if (file.writeFailed)
        d88cut::printWriteFailure("d88cut", file.path,
                                  d88cut::describeWriteFailure(file.failure.error, file.failure.detail).text,
                                  file.failure.temporary, file.failure.leftover);
}

void printDiskCut(const d88cut::DiskCut& cut, const char* imagePath) {
    if (cut.diskA) d88cut::printOutput("%s", kRecognisedMessage);
    for (int row = 0; row < cut.files; ++row) printFileCut(cut.file[row], cut.disk);
    if (cut.readError != 0) d88cut::printReadFailure("d88cut", imagePath, cut.readError);
    if (cut.recordBudgetSpent) d88cut::warnOfRecordBudget("d88cut", cut.disk);
}

// Cuts the disks from first to last, each if it is disk A. Answers false when a file could
// not be written, after every disk was cut; or when the image could not be read, and the walk
// ends there.
bool cutDisks(const Request& request, int first, int last) {
    cutter.directTo(request.directory);
    cutter.keepExisting(request.noClobber);
    bool allWritten = true;
    for (int disk = first; disk <= last; ++disk) {
        const d88cut::DiskCut& cut = cutter.cutDisk(image, disk);
        printDiskCut(cut, request.image);
        if (cut.readError != 0) return false;
        if (cut.anyWriteFailed()) allWritten = false;
    }
    return allWritten;
}

}  // namespace

int programMain(int argc, char** argv) {
    d88cut::guardProcess();
    d88cut::prepareStandardOutput();
    // Only these two exact arguments are options when alone; any other single argument is the image.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return d88cut::printHelp("d88cut", d88cut::programName(argc, argv, "d88cut"), kHelpUsage, kHelp);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return d88cut::printVersion("d88cut");
    Request request;
    if (!parseArguments(argc, argv, request)) {
        d88cut::printError(kUsage, d88cut::programName(argc, argv, "d88cut"));
        return 1;
    }
    if (!image.open(request.image)) {
        d88cut::printError("%s", kCannotOpenMessage);
        return 1;
    }
    if (image.readError() != 0) {
        d88cut::printReadFailure("d88cut", request.image, image.readError());
        return 1;
    }
    if (request.directory != nullptr) {
        if (const int error = platform::checkDirectory(request.directory); error != 0) {
            d88cut::printMessage("d88cut", "cannot write into %s: %s\n", d88cut::ShownPath(request.directory).text(),
                                 platform::errorText(error));
            return 1;
        }
    }
    if (image.hasMoreDisks()) d88cut::warnOfMoreDisks("d88cut", request.image);
    // With -d, the disk must be there and be disk A; nothing is cut otherwise.
    if (request.disk >= 0 &&
        !d88cut::printDiskChoice("d88cut", request.image, request.disk, d88cut::chooseDiskA(image, request.disk))) {
        d88cut::finishStandardOutput("d88cut");
        return 1;
    }
    // A file that could not be written fails the run, but only after every disk was cut.
    const bool allWritten = request.disk >= 0 ? cutDisks(request, request.disk, request.disk)
                                              : cutDisks(request, 0, image.diskCount() - 1);
    const bool outputWritten = d88cut::finishStandardOutput("d88cut");
    return allWritten && outputWritten ? 0 : 1;
}
