// d88info: what the disks of D88 images hold, which are disk A, and what d88cut would get.
#include <cstdio>
#include <cstring>

#include "d88/d88_image.h"
#include "core/disk_a.h"
#include "tool/info_report.h"
#include "tool/json.h"
#include "tool/console.h"
#include "tool/options.h"

namespace {

constexpr char kUsage[] = "Usage: %s [--tracks] [--map] [--hash] [--json] IMAGE...\n";

constexpr char kHelp[] =
    "Reports what D88 images hold: each disk with its offset, size, media, readable tracks\n"
    "and label, whether it is ZOREN disk A, and for disk A what d88cut would cut from it.\n"
    "\n"
    "  --tracks  list the sector IDs of each readable track\n"
    "  --map     draw each disk's sectors, one row per track\n"
    "  --json    one JSON document for all images (with the digests)\n"
    "  --hash    the CRC-32 and SHA-1 of each file d88cut would write, and each disk's\n"
    "            content SHA-1 (its sectors' data, whatever its name or flags)\n"
    "  --        end of options (for an image named -x)\n"
    "\n"
    "Exit status: 0 when every image was reported, 1 otherwise. See d88info(1).\n";

// argument.entry is compared against these values, so their order must match the entries of
// kOptions.
enum Option { kTracks, kMap, kJson, kHash };
constexpr d88cut::OptionEntry kOptions[] = {
    {0, "tracks", nullptr},
    {0, "map", nullptr},
    {0, "json", nullptr},
    {0, "hash", nullptr},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

// images counts the operands; json asks for one document over all images.
struct Arguments {
    d88cut::InfoOptions options;
    bool json = false;
    int images = 0;
};

// Options may come before or after the images; a lone "-" is an image path. A wrong option
// is said on standard error.
bool parseArguments(int argc, char** argv, Arguments& arguments, d88cut::Console& console) {
    d88cut::ArgumentReader reader(argc, argv, kOptions, kOptionCount, true);
    for (d88cut::Argument argument; reader.next(argument);) {
        // An operand is only counted here; forEachImage reads the arguments again for the paths.
        if (argument.kind == d88cut::Argument::Kind::operand) {
            ++arguments.images;
        } else if (argument.kind != d88cut::Argument::Kind::option) {
            d88cut::printOptionProblem(console, "d88info", argument, kOptions);
            return false;
        } else if (argument.entry == kTracks) {
            arguments.options.tracks = true;
        } else if (argument.entry == kMap) {
            arguments.options.map = true;
        } else if (argument.entry == kHash) {
            arguments.options.hashes = true;
        } else {
            // JSON always carries the digests: a script compares them.
            arguments.json = true;
            arguments.options.hashes = true;
        }
    }
    // No image at all is a usage error: the caller then prints kUsage.
    return arguments.images > 0;
}

// The image paths, in order: every operand.
template <typename Visit>
void forEachImage(int argc, char** argv, Visit visit) {
    // Built as in parseArguments, so the operands come in the same order that was counted there.
    d88cut::ArgumentReader reader(argc, argv, kOptions, kOptionCount, true);
    for (d88cut::Argument argument; reader.next(argument);)
        if (argument.kind == d88cut::Argument::Kind::operand) visit(argument.value);
}

const char* plural(int count, const char* one, const char* many) { return count == 1 ? one : many; }

// Shown only when the program was started on its own with no argument.
constexpr char kOnItsOwn[] =
    "d88info shows what a D88 image holds: its disks, which of them are ZOREN disk A, and\n"
    "what d88cut would cut from each.\n"
    "\n"
    "To use it, drop an image file onto d88info.exe in Explorer, or choose Open with and\n"
    "d88info.exe on the image. From a command prompt, d88info IMAGE says the same, and\n"
    "d88info --help lists the options (a map of the sectors, digests, JSON).\n";

int reportImages(int argc, char** argv, d88cut::Console& console, platform::FileSystem& files) {
    const char* program = d88cut::programName(argc, argv, "d88info");
    const d88cut::ArgumentReader reader(argc, argv, kOptions, kOptionCount, true);
    // A non-negative answer is the exit status of a help or version request; a negative one lets
    // the run go on.
    if (const int answered = d88cut::answerHelpOrVersion(console, reader, "d88info", program, kUsage, kHelp); answered >= 0)
        return answered;
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments, console)) {
        console.printError(kUsage, program);
        return 1;
    }

    // More than one image gets a header per image and a closing total in the text report.
    const bool several = arguments.images > 1;
    int reported = 0;
    int disks = 0;
    int disksA = 0;
    bool allOpened = true;
    // The reader and the examiner, on the run's stack, serve each image in turn.
    d88::D88Image image;
    image.useFileSystem(files);
    d88cut::Examiner examiner;
    // Opened before any image and closed at the end whatever happens, so even a run in which
    // nothing opens gives one JSON document.
    if (arguments.json) console.printOutput("{\"schema\": %d, \"images\": [", d88cut::kJsonSchema);
    int listed = 0;
    forEachImage(argc, argv, [&](const char* path) {
        const bool opened = image.open(path);
        const int error = image.openError();
        // The failure goes to standard error in both modes; text moves on to the next path, while
        // JSON still gives this image an entry.
        if (!opened) {
            allOpened = false;
            char buffer[16 * 1024];
            d88cut::TextBuffer text(buffer, sizeof buffer);
            d88cut::formatCannotOpen(text, "d88info", path, error);
            console.printError("%s", text.text());
            if (!arguments.json) return;
        }
        if (arguments.json) {
            // listed counts the entries written, so each entry after the first is preceded by a
            // comma.
            if (listed++ > 0) console.printOutput(", ");
            if (!opened) {
                d88cut::printImageErrorJson(console, path, platform::errorText(error));
                return;
            }
        }
        // A PNG, a random or an empty file is said to be no image, in one line of its own.
        if (const d88cut::NotD88 why = d88cut::whyNotD88(image, examiner.diskLayout()); why.notD88()) {
            if (arguments.json) {
                d88cut::printNotD88Json(console, image, path, why);
            } else {
                if (reported > 0) console.printOutput("\n");
                console.printOutput("%s: not a D88 image: %s\n", d88cut::ShownPath(path).text(), why.text);
            }
            ++reported;
            // The reader is given a null path before the next image, as after a full report below.
            image.open(nullptr);
            return;
        }
        if (!arguments.json) {
            // A blank line separates each image's report from the one before.
            if (reported > 0) console.printOutput("\n");
            if (several) console.printOutput("%s:\n", d88cut::ShownPath(path).text());
        }
        // On standard error, ahead of the report, in either mode.
        if (image.hasMoreDisks()) d88cut::printWarning(console, "d88info", d88cut::moreDisksWarning(path));
        const d88cut::ImageTotals totals = arguments.json ? d88cut::printImageJson(console, examiner, image, path, arguments.options)
                                                          : d88cut::printImageReport(console, examiner, image, arguments.options);
        // A read failure still counts the image as reported and adds its disks, but makes the exit
        // status 1.
        if (totals.readError != 0) {
            allOpened = false;
            d88cut::printReadFailure(console, "d88info", path, totals.readError);
        }
        ++reported;
        disks += totals.disks;
        disksA += totals.disksA;
        image.open(nullptr);
    });
    // The total appears only in text with several images; JSON gets its closing brackets instead.
    if (arguments.json)
        console.printOutput("]}\n");
    else if (several)
        console.printOutput("\n%d %s, %d %s, %d of them disk A\n", reported, plural(reported, "image", "images"), disks,
                            plural(disks, "disk", "disks"), disksA);
    const bool outputWritten = console.finishStandardOutput("d88info");
    // 0 only when every image opened and was read, and standard output was written out.
    return allOpened && outputWritten ? 0 : 1;
}

}  // namespace

namespace d88cut {

int runD88info(int argc, char** argv, Console& console, platform::FileSystem& files) {
    // Started from Explorer, its console would close before the report is read.
    if (!console.startedOnItsOwn()) return reportImages(argc, argv, console, files);
    int status = 1;
    // With no image named, an explanation replaces the usage error.
    if (argc < 2)
        console.printOutput("%s", kOnItsOwn);
    else
        status = reportImages(argc, argv, console, files);
    // Reached from both branches, so the window waits for the reader whether or not images were
    // given.
    console.waitBeforeClosing();
    return status;
}

}  // namespace d88cut
