// d88cut: cuts the files of ZOREN disk A out of every such disk in a D88 image.
#include <cstdio>
#include <cstring>

#include "d88/d88_image.h"
#include "tool/cut.h"
#include "tool/messages.h"
#include "tool/safe_write.h"

namespace {

// The reader lives for the whole run; its destruction at exit closes the image.
d88::D88Image image;

// "ファイルをオープンできません.\n" in Shift_JIS: the image could not be opened.
constexpr char kCannotOpenMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
    "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x2E\n";

constexpr char kHelp[] =
    "Finds every ZOREN disk A in the D88 image IMAGE and cuts its files OP, MAIN, SUB and ED\n"
    "into the current directory, as raw sector data. Each file appears whole or not at all.\n"
    "\n"
    "Exit status: 0 when the image was read and every file found was written, 1 for a\n"
    "wrong command line, an image that cannot be opened, or a file or message that\n"
    "could not be written. Two messages are Shift_JIS; read them with iconv -f CP932.\n"
    "A file named --help or --version is reached as ./--help. See d88cut(1).\n";

}  // namespace

int main(int argc, char** argv) {
    d88cut::guardProcess();
    d88cut::prepareStandardOutput();
    // Only these two exact arguments are options; any other single argument is the image.
    if (const int answered = d88cut::answerHelpOrVersion(argc, argv, "d88cut", false, "Usage: %s IMAGE\n", kHelp);
        answered >= 0)
        return answered;
    if (argc != 2) {
        d88cut::printError("Usage: %s [d88file]\n", d88cut::programName(argc, argv, "d88cut"));
        return 1;
    }
    if (!image.open(argv[1])) {
        d88cut::printError("%s", kCannotOpenMessage);
        return 1;
    }
    // A file that could not be written fails the run, but only after every disk was cut.
    const bool allWritten = d88cut::cutAllDisks(image);
    const bool outputWritten = d88cut::finishStandardOutput("d88cut");
    return allWritten && outputWritten ? 0 : 1;
}
