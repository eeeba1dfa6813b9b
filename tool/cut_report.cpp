/*
 * Reports what each cut became, either as text on standard output and error or, with json set, as
 * one JSON document on standard output while warnings and errors still go to standard error as
 * text. The document opens on the first call that needs it, so a failure before start still yields
 * a whole object. start opens the disks array, each disk call appends one element, and fail or
 * readFailed close that array before adding an error member. The flags started, documentOpen,
 * firstDisk and firstWarning carry comma and bracket state between calls, so finish must come last
 * to close whatever is still open.
 */
#include "tool/cut_report.h"

#include "core/cut.h"
#include "core/disk_a.h"
#include <d88cut/kinds.h>
#include "core/text.h"
#include "d88/d88_image.h"
#include "platform/platform.h"
#include "tool/json.h"
#include "tool/console.h"

namespace d88cut {

namespace {

// "DISK Aを認識しました.\n": disk A was recognised.
constexpr JapaneseText kRecognisedMessage = {
    "\x44\x49\x53\x4B\x20\x41\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x2E\n",
    "DISK A\xE3\x82\x92\xE8\xAA\x8D\xE8\xAD\x98\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F.\n",
};

constexpr char kProgram[] = "d88cut";

// The warnings of one file, as the library has them, for standard error and for JSON.
template <typename Say>
void fileWarnings(const FileCut& file, int disk, Say say) {
    // cutWarnings fills this array and answers how many entries are in use; only those are passed
    // to say.
    WarningValue warnings[kMostCutWarnings];
    const int count = cutWarnings(file, disk, warnings);
    for (int at = 0; at < count; ++at) say(warnings[at]);
}

}  // namespace

// documentOpen keeps a later fail, start or readFailed from opening a second object; in text mode
// nothing is written.
void CutPrinter::openDocument() {
    if (!json || documentOpen) return;
    documentOpen = true;
    console.printOutput("{\"schema\": %d, \"program\": \"d88cut\", ", kJsonSchema);
    printJsonPath(console, "path", image);
}

// When screen is given it replaces message on standard error, while the JSON member always carries
// message, so a fixed Japanese line can go to the terminal and the full wording into the document.
void CutPrinter::fail(ErrorKind kind, const TextBuffer& message, const JapaneseText* screen, int disk) {
    if (screen != nullptr)
        console.printJapanese(platform::Stream::error, *screen);
    else
        console.printError("%s", message.text());
    if (!json) return;
    openDocument();
    // A failure after start closes the disks array first, so error becomes a member of the
    // top-level object; clearing started keeps finish from closing the array again.
    if (started) console.printOutput("]");
    started = false;
    console.printOutput(", \"error\": {\"kind\": \"%s\", ", errorName(kind));
    if (disk >= 0) console.printOutput("\"disk\": %d, ", disk);
    console.printOutput("\"message\": ");
    printJsonString(console, message.words());
    console.printOutput("}");
}

void CutPrinter::start(d88::D88Image& reader, const char* directory, bool noClobber) {
    into = directory;
    const WarningValue moreDisks = moreDisksWarning(image);
    if (reader.hasMoreDisks()) printWarning(console, kProgram, moreDisks);
    if (!json) return;
    openDocument();
    // The length is widened to long long so that it matches the %lld conversion.
    console.printOutput(", \"fileSize\": %lld, ", static_cast<long long>(reader.fileLength()));
    if (directory != nullptr)
        printJsonPath(console, "directory", directory);
    else
        console.printOutput("\"directory\": null");
    console.printOutput(", \"noClobber\": %s, \"moreDisks\": %s, \"warnings\": [", noClobber ? "true" : "false",
                reader.hasMoreDisks() ? "true" : "false");
    if (reader.hasMoreDisks()) printJsonWarning(console, moreDisks, true);
    console.printOutput("], \"disks\": [");
    // From here until a failure or finish, the disks array is open and each disk call appends to
    // it.
    started = true;
}

void CutPrinter::warn(const WarningValue& warning) {
    printWarning(console, kProgram, warning);
    // firstWarning decides whether a comma precedes this element; disk resets it to true before
    // each warnings array.
    printJsonWarning(console, warning, firstWarning);
    firstWarning = false;
}

void CutPrinter::files(const DiskCut& cut) {
    console.printOutput(", \"files\": [");
    // With three files, rows 0, 1 and 2 print "", ", " and ", " before their braces, giving a
    // valid array.
    for (int row = 0; row < cut.files; ++row) {
        const FileCut& file = cut.file[row];
        console.printOutput("%s{\"name\": \"%s\", \"size\": %d, \"track\": %d, \"sector\": %d, \"state\": \"%s\", "
                    "\"bytesRead\": %d, \"outcome\": \"%s\"",
                    row == 0 ? "" : ", ", file.name, file.size, file.track, file.sector, fileStateName(file.read),
                    file.bytesRead, cutOutcomeName(file.outcome));
        if (file.replacesDisk >= 0) console.printOutput(", \"replacesDisk\": %d", file.replacesDisk);
        // Digests and a path are written only for a file whose state is not missing.
        if (file.read != FileState::missing) {
            char path[platform::kLongestPath + 1];
            console.printOutput(", \"crc32\": \"%s\", \"sha1\": \"%s\", ", file.crc32, file.sha1);
            // A failed write, or a directory and name that cannot be joined, reports the file's
            // own path; otherwise the path shown is into joined with the file name.
            printJsonPath(console, "path", file.outcome == CutOutcome::failed || platform::joinPath(into, file.name, path, sizeof path) != 0
                                      ? file.path
                                      : path);
        }
        if (file.outcome == CutOutcome::failed) {
            console.printOutput(", \"reason\": ");
            printJsonString(console, describeWriteFailure(file.failure.error, file.failure.detail).text);
        } else if (file.outcome == CutOutcome::kept && file.unreadable != 0) {
            console.printOutput(", \"reason\": ");
            printJsonString(console, platform::errorText(file.unreadable));
        }
        console.printOutput("}");
    }
    console.printOutput("]");
}

void CutPrinter::disk(const DiskCut& cut, d88::D88Image& reader) {
    if (!json) {
        if (cut.diskA) console.printJapanese(platform::Stream::output, kRecognisedMessage);
        for (int row = 0; row < cut.files; ++row) {
            const FileCut& file = cut.file[row];
            // The progress line stands after a missing file's warning and before the others.
            fileWarnings(file, cut.disk, [&](const WarningValue& warning) {
                if (warning.kind == WarningKind::missing) printWarning(console, kProgram, warning);
            });
            // Without clobbering, a file kept or left as it was is not said to be cut.
            if (file.outcome == CutOutcome::kept)
                console.printOutput("keeping ... %s\n", file.name);
            else if (file.outcome == CutOutcome::unchanged)
                console.printOutput("unchanged ... %s\n", file.name);
            else if (file.read != FileState::missing)
                console.printOutput("cutting ... %s\n", file.name);
            // Second pass over the same warnings, printing every kind the first pass skipped.
            fileWarnings(file, cut.disk, [&](const WarningValue& warning) {
                if (warning.kind != WarningKind::missing) printWarning(console, kProgram, warning);
            });
            if (file.outcome == CutOutcome::failed)
                printWriteFailure(console, kProgram, file.path,
                                  describeWriteFailure(file.failure.error, file.failure.detail).text,
                                  file.failure.temporary, file.failure.leftover);
        }
        // The read error is reported after the disk's files, and the budget warning still follows
        // it.
        if (cut.readError != 0) readFailed(cut.readError);
        if (cut.recordBudgetSpent) printWarning(console, kProgram, budgetSpentWarning(cut.disk));
        return;
    }
    console.printOutput("%s{\"index\": %d, \"diskA\": %s", firstDisk ? "" : ", ", cut.disk, cut.diskA ? "true" : "false");
    firstDisk = false;
    // A disk whose read failed gets no whyNotDiskA: the error member written after the disks array
    // says why.
    if (!cut.diskA && cut.readError == 0) {
        console.printOutput(", \"whyNotDiskA\": ");
        printJsonString(console, whyNotDiskA(reader, layout).text);
    }
    if (cut.diskA) files(cut);
    console.printOutput(", \"recordBudgetSpent\": %s, \"warnings\": [", cut.recordBudgetSpent ? "true" : "false");
    firstWarning = true;
    for (int row = 0; row < cut.files; ++row) {
        const FileCut& file = cut.file[row];
        fileWarnings(file, cut.disk, [&](const WarningValue& warning) { warn(warning); });
        // Write failures still go to standard error as text; in the document they appear as the
        // file's outcome and reason.
        if (file.outcome == CutOutcome::failed)
            printWriteFailure(console, kProgram, file.path, describeWriteFailure(file.failure.error, file.failure.detail).text,
                              file.failure.temporary, file.failure.leftover);
    }
    if (cut.recordBudgetSpent) warn(budgetSpentWarning(cut.disk));
    console.printOutput("]}");
    // Called only after this disk's object is closed, so readFailed can close the disks array and
    // add the error beside it.
    if (cut.readError != 0) readFailed(cut.readError);
}

void CutPrinter::readFailed(int error) {
    char buffer[16 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatCannotRead(text, kProgram, image, error);
    console.printError("%s", text.text());
    if (!json) return;
    if (started) console.printOutput("]");
    started = false;
    console.printOutput(", \"error\": {\"kind\": \"%s\", \"message\": ", errorName(ErrorKind::readFailed));
    printJsonString(console, text.words());
    console.printOutput("}");
}

void CutPrinter::finish() {
    if (!json || !documentOpen) return;
    documentOpen = false;
    // Closes the disks array only if it is still open, then the top-level object; in text mode, or
    // before any document was opened, nothing is written.
    console.printOutput("%s}\n", started ? "]" : "");
}

}  // namespace d88cut
