// d88cut: cuts the files of ZOREN disk A out of every such disk in a D88 image.
#include <cstdio>
#include <cstring>

#include "platform/entry.h"
#include "d88/d88_image.h"
#include "tool/cut.h"
#include "tool/disk_a.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "tool/safe_write.h"

namespace {

// The reader lives for the whole run; its destruction at exit closes the image.
d88::D88Image image;

// "ファイルをオープンできません.\n" in Shift_JIS: the image could not be opened.
constexpr char kCannotOpenMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
    "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x2E\n";

constexpr char kUsage[] = "Usage: %s [d88file]\n";

constexpr char kHelpUsage[] = "Usage: %s [-d N] [-C DIR] IMAGE\n";

constexpr char kHelp[] =
    "Finds every ZOREN disk A in the D88 image IMAGE and cuts its files OP, MAIN, SUB and ED\n"
    "into the current directory, as raw sector data. Each file appears whole or not at all.\n"
    "\n"
    "  -d, --disk N           cut only disk N (as d88info numbers them); it must be disk A\n"
    "  -C, --directory DIR    write the files into DIR, which must exist\n"
    "\n"
    "Exit status: 0 when the image was read and every file found was written, 1 for a\n"
    "wrong command line, an image that cannot be opened, or a file or message that\n"
    "could not be written. Two messages are Shift_JIS; read them with iconv -f CP932.\n"
    "A file named --help or --version is reached as ./--help. See d88cut(1).\n";

enum Option { kDisk, kDirectory };
constexpr d88cut::OptionEntry kOptions[] = {
    {'d', "disk", "a disk number"},
    {'C', "directory", "a directory"},
};

struct Request {
    const char* image = nullptr;
    int disk = -1;  // -1: every disk A
    d88cut::CutOptions cut;
};

// One argument is always the image; with more, options choose the disk and the directory.
// Any mistake is answered by the one usage line.
bool parseArguments(int argc, char** argv, Request& request) {
    if (argc == 2) {
        request.image = argv[1];
        return true;
    }
    d88cut::ArgumentReader reader(argc, argv, kOptions, 2, false);
    for (d88cut::Argument argument; reader.next(argument);) {
        if (argument.kind == d88cut::Argument::Kind::operand) {
            if (request.image != nullptr) return false;
            request.image = argument.value;
        } else if (argument.kind != d88cut::Argument::Kind::option) {
            return false;
        } else if (argument.entry == kDisk) {
            if (!d88cut::parseDiskNumber(argument.value, request.disk)) return false;
        } else if (argument.value[0] == '\0') {
            return false;
        } else {
            request.cut.directory = argument.value;
        }
    }
    return request.image != nullptr;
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
    request.cut.image = request.image;
    if (image.readError() != 0) {
        d88cut::printReadFailure("d88cut", request.image, image.readError());
        return 1;
    }
    if (request.cut.directory != nullptr) {
        if (const int error = platform::checkDirectory(request.cut.directory); error != 0) {
            d88cut::printError("d88cut: cannot write into %s: %s\n", d88cut::ShownPath(request.cut.directory).text(),
                               platform::errorText(error));
            return 1;
        }
    }
    d88cut::warnOfMoreDisks("d88cut", image, request.image);
    // With -d, the disk must be there and be disk A; nothing is cut otherwise.
    if (request.disk >= 0 && !d88cut::chosenDiskIsDiskA("d88cut", image, request.image, request.disk)) {
        d88cut::finishStandardOutput("d88cut");
        return 1;
    }
    // A file that could not be written fails the run, but only after every disk was cut.
    const bool allWritten = request.disk >= 0 ? d88cut::cutOneDisk(image, request.disk, request.cut)
                                              : d88cut::cutAllDisks(image, request.cut);
    const bool outputWritten = d88cut::finishStandardOutput("d88cut");
    return allWritten && outputWritten ? 0 : 1;
}
