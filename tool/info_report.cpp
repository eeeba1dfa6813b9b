/*
 * Renders d88info's report of an image from the DiskFacts that an Examiner produces for each disk,
 * either as text lines or as one JSON object. printImageReport and printImageJson walk the disks
 * in order, calling examiner.examine for each, and stop at the first read error. The JSON form
 * still closes its array and object and adds an "error" key. The per-disk helpers share
 * printLabel, so a label is escaped the same way in both forms. printNotD88Json and
 * printImageErrorJson open with the same "path" key as printImageJson for files that never reach
 * the disk walk.
 */
#include "tool/info_report.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "d88/d88_image.h"
#include "core/cut.h"
#include "core/disk_a.h"
#include "core/text.h"
#include "platform/platform.h"
#include "tool/json.h"
#include "tool/console.h"

namespace d88cut {

namespace {

// "map: ...; O M S E sectors of OP, MAIN, SUB, ED; ...": a file's letter is its name's first.
void printLegend(Console& console, const DiskLayout& layout) {
    console.printOutput("map: . sector of 256 bytes or more, s shorter, - not found;");
    for (const LayoutFile& file : layout.files()) console.printOutput(" %c", file.name[0]);
    TableList names;
    // names is the storage tableNames fills; it lives until this line has been printed.
    console.printOutput(" sectors of %s; ! such a sector short or not found\n", tableNames(names, layout, ", "));
}

// {"path": ...: the path, and its bytes when they are not UTF-8. Leaves the object open.
void openImageObject(Console& console, const char* path) {
    console.printOutput("{");
    printJsonPath(console, "path", path);
}

// A label as the text report shows it: bytes outside printable ASCII as \xNN. In JSON that
// same text is a string, its backslashes escaped.
void printLabel(Console& console, const char* label, bool forJson) {
    // Four characters per byte is room for a label whose every byte becomes \xNN, plus the NUL, as
    // long as the label is at most d88::kNameLength bytes.
    char escaped[4 * d88::kNameLength + 1];
    escapeBytes(reinterpret_cast<const unsigned char*>(label), static_cast<int>(std::strlen(label)), escaped,
                sizeof escaped);
    // In JSON the escaped text passes through printJsonString, so a label byte shown as \x81 in
    // text appears as "\\x81".
    if (forJson)
        printJsonString(console, escaped);
    else
        console.printOutput("\"%s\"", escaped);
}

// A line per file of a disk A, then the disk's content: what d88cut would write, and what the
// disk holds, whatever its name or flags.
void printDigestsText(Console& console, const DiskFacts& facts) {
    // The loop test includes facts.diskA, so a disk that is not disk A prints only the content
    // line.
    for (int row = 0; row < facts.layout.fileCount() && facts.diskA; ++row) {
        const char* name = facts.layout.file(row).name;
        // Zero bytes means nothing of the file was read, and no digests are printed for it.
        if (facts.fileBytes[row] == 0)
            console.printOutput("  %s: missing, nothing to digest\n", name);
        else
            console.printOutput("  %s: crc32 %s, sha1 %s\n", name, facts.fileCrc32[row], facts.fileSha1[row]);
    }
    console.printOutput("  content: sha1 %s\n", facts.contentSha1);
}

void printDiskText(Console& console, const DiskFacts& facts, const InfoOptions& options) {
    const char* media = mediaName(facts.media);
    // The media name in parentheses appears only when mediaName knows the code. Otherwise only the
    // hex code is printed. "track" is singular only for exactly 1; 0 prints "tracks".
    console.printOutput("disk %d: offset %d, size %u, media 0x%02X%s%s%s, %d readable track%s, label ", facts.index,
                facts.offset, static_cast<unsigned>(facts.size), facts.media, media != nullptr ? " (" : "", media != nullptr ? media : "",
                media != nullptr ? ")" : "", facts.readableTracks, facts.readableTracks == 1 ? "" : "s");
    printLabel(console, facts.label, false);
    if (facts.diskA)
        console.printOutput(", disk A");
    else
        console.printOutput(", not disk A (%s)", facts.whyNotDiskA.text);
    // present is how many of this disk's size bytes the file really holds.
    if (facts.truncated)
        console.printOutput(", file ends inside this disk (%lld of %u bytes present)", static_cast<long long>(facts.present),
                    static_cast<unsigned>(facts.size));
    console.printOutput("\n");
    if (facts.diskA) {
        console.printOutput("  files:");
        for (int row = 0; row < facts.layout.fileCount(); ++row) {
            const LayoutFile& file = facts.layout.file(row);
            // Only the first entry has no leading comma, giving "files: NAME state, NAME state,
            // ...".
            console.printOutput("%s %s %s", row == 0 ? "" : ",", file.name, fileState(facts, row));
            // The byte count appears only for a partial file; none read (0) or whole (size) adds
            // nothing.
            if (facts.fileBytes[row] > 0 && facts.fileBytes[row] < file.size)
                console.printOutput(" (%d of %d bytes)", facts.fileBytes[row], file.size);
        }
        console.printOutput("\n");
    }
    if (options.hashes) printDigestsText(console, facts);
    // The text form prints as many map rows and track lists as the facts hold, with no check of
    // options.map or options.tracks here.
    for (int track = 0; track < facts.mapRows; ++track) console.printOutput("  track %3d  %s\n", track, facts.map[track]);
    for (int index = 0; index < facts.trackLists; ++index) {
        const TrackIds& list = facts.tracks[index];
        console.printOutput("  track %d (C%d H%d):", list.track, d88::cylinderOf(list.track), d88::headOf(list.track));
        for (int id = 0; id < list.listed(); ++id) {
            // Each ID takes d88::kSectorIdLength bytes in ids, and its first four bytes are
            // printed.
            const unsigned char* at = list.ids + id * d88::kSectorIdLength;
            console.printOutput(" %d/%d/%d/%d", at[0], at[1], at[2], at[3]);
        }
        // IDs beyond listed() were counted but not stored, so only their number is shown.
        if (list.count > list.listed()) console.printOutput(" ... %d more", list.count - list.listed());
        console.printOutput("\n");
    }
}

void printDiskJson(Console& console, const DiskFacts& facts, const InfoOptions& options) {
    const char* media = mediaName(facts.media);
    console.printOutput("{\"index\": %d, \"offset\": %d, \"size\": %u, \"media\": %d, \"mediaName\": ", facts.index,
                facts.offset, static_cast<unsigned>(facts.size), facts.media);
    // An unknown media code gives JSON null instead of a name.
    if (media != nullptr)
        console.printOutput("\"%s\"", media);
    else
        console.printOutput("null");
    console.printOutput(", \"label\": ");
    printLabel(console, facts.label, true);
    // labelBytes always holds the raw bytes in hex, unlike printJsonPath, which adds bytes only
    // for invalid UTF-8.
    console.printOutput(", \"labelBytes\": \"");
    for (const char* p = facts.label; *p != '\0'; ++p) console.printOutput("%02x", static_cast<unsigned char>(*p));
    console.printOutput("\", \"writeProtected\": %s, \"readableTracks\": %d, \"truncated\": %s, \"diskA\": %s",
                facts.writeProtected ? "true" : "false", facts.readableTracks, facts.truncated ? "true" : "false",
                facts.diskA ? "true" : "false");
    // whyNotDiskA appears only for a disk that is not disk A, and files appears only for disk A,
    // so exactly one of the two keys is present.
    if (!facts.diskA) {
        console.printOutput(", \"whyNotDiskA\": ");
        printJsonString(console, facts.whyNotDiskA.text);
    }
    if (facts.diskA) {
        console.printOutput(", \"files\": [");
        for (int row = 0; row < facts.layout.fileCount(); ++row) {
            console.printOutput("%s{\"name\": \"%s\", \"state\": \"%s\", \"bytes\": %d", row == 0 ? "" : ", ",
                        facts.layout.file(row).name, fileState(facts, row), facts.fileBytes[row]);
            // A file with no bytes read gets null digests, matching the text form's "missing".
            if (facts.fileBytes[row] == 0)
                console.printOutput(", \"crc32\": null, \"sha1\": null}");
            else
                console.printOutput(", \"crc32\": \"%s\", \"sha1\": \"%s\"}", facts.fileCrc32[row], facts.fileSha1[row]);
        }
        console.printOutput("]");
    }
    console.printOutput(", \"contentSha1\": \"%s\"", facts.contentSha1);
    // Unlike the text form, tracks and map appear only when the options ask for them.
    if (options.tracks) {
        console.printOutput(", \"tracks\": [");
        for (int index = 0; index < facts.trackLists; ++index) {
            const TrackIds& list = facts.tracks[index];
            console.printOutput("%s{\"track\": %d, \"ids\": [", index == 0 ? "" : ", ", list.track);
            for (int id = 0; id < list.listed(); ++id) {
                const unsigned char* at = list.ids + id * d88::kSectorIdLength;
                console.printOutput("%s[%d, %d, %d, %d]", id == 0 ? "" : ", ", at[0], at[1], at[2], at[3]);
            }
            console.printOutput("]");
            if (list.count > list.listed()) console.printOutput(", \"moreIds\": %d", list.count - list.listed());
            console.printOutput("}");
        }
        console.printOutput("]");
    }
    if (options.map) {
        console.printOutput(", \"map\": [");
        for (int track = 0; track < facts.mapRows; ++track)
            console.printOutput("%s\"%s\"", track == 0 ? "" : ", ", facts.map[track]);
        console.printOutput("]");
        // mapFiles appears only for disk A, inside the map option.
        if (facts.diskA) {
            console.printOutput(", \"mapFiles\": [");
            for (int track = 0; track < facts.mapRows; ++track)
                console.printOutput("%s\"%s\"", track == 0 ? "" : ", ", facts.mapFiles[track]);
            console.printOutput("]");
        }
    }
    // Only a hostile disk has it: what it says may miss sectors beyond the reader's budget.
    if (facts.recordBudgetSpent) console.printOutput(", \"recordBudgetSpent\": true");
    console.printOutput("}");
}

}  // namespace

ImageTotals printImageReport(Console& console, Examiner& examiner, d88::D88Image& image, const InfoOptions& options) {
    ImageTotals totals;
    totals.disks = image.diskCount();
    // A read that failed while the disks were catalogued spoils the whole report.
    totals.readError = image.readError();
    // A catalogue read error returns before anything is printed.
    if (totals.readError != 0) return totals;
    for (int disk = 0; disk < totals.disks; ++disk) {
        const DiskFacts& facts = examiner.examine(image, disk, options);
        totals.readError = facts.readError;
        // Returning here skips this disk's lines, the legend and the closing count. Earlier disks'
        // lines stay printed.
        if (totals.readError != 0) return totals;
        if (facts.diskA) ++totals.disksA;
        printDiskText(console, facts, options);
        // The warning follows the disk's own lines.
        if (facts.recordBudgetSpent) printWarning(console, "d88info", budgetSpentWarning(disk));
    }
    // The legend is printed once, after every disk, and only when there are map rows to explain.
    if (options.map && totals.disks > 0) printLegend(console, examiner.diskLayout());
    totals.moreDisks = image.hasMoreDisks();
    // With zero disks only this line is printed, and the map legend is skipped above.
    if (totals.disks == 0)
        console.printOutput("no disks: the file holds no whole disk header\n");
    else if (totals.moreDisks)
        console.printOutput("%d disks, %d of them disk A; the file holds more than %d disks, only the first %d are read\n",
                    totals.disks, totals.disksA, d88::kMaxDisks, d88::kMaxDisks);
    else
        console.printOutput("%d disk%s, %d of them disk A\n", totals.disks, totals.disks == 1 ? "" : "s", totals.disksA);
    return totals;
}

ImageTotals printImageJson(Console& console, Examiner& examiner, d88::D88Image& image, const char* path, const InfoOptions& options) {
    ImageTotals totals;
    totals.disks = image.diskCount();
    totals.moreDisks = image.hasMoreDisks();
    // Unlike the text form, the header is written before readError is checked, so even a failed
    // read yields one whole JSON object.
    openImageObject(console, path);
    console.printOutput(", \"fileSize\": %lld, \"moreDisks\": %s, \"disks\": [", static_cast<long long>(image.fileLength()),
                totals.moreDisks ? "true" : "false");
    // A catalogue error skips the loop entirely, leaving "disks" empty and adding the "error" key
    // below.
    totals.readError = image.readError();
    for (int disk = 0; disk < totals.disks && totals.readError == 0; ++disk) {
        const DiskFacts& facts = examiner.examine(image, disk, options);
        totals.readError = facts.readError;
        if (totals.readError != 0) break;
        if (facts.diskA) ++totals.disksA;
        // Every disk object but the first is preceded by a separator.
        if (disk > 0) console.printOutput(", ");
        printDiskJson(console, facts, options);
        if (facts.recordBudgetSpent) printWarning(console, "d88info", budgetSpentWarning(disk));
    }
    console.printOutput("]");
    // The error key carries platform::errorText's wording of the first read error, whether it came
    // from the catalogue or from a disk.
    if (totals.readError != 0) {
        console.printOutput(", \"error\": ");
        printJsonString(console, platform::errorText(totals.readError));
    }
    console.printOutput("}");
    return totals;
}

// The object keeps the same keys printImageJson always writes, with moreDisks false and an empty
// disks array, so a script can read either shape.
void printNotD88Json(Console& console, d88::D88Image& image, const char* path, const NotD88& why) {
    openImageObject(console, path);
    console.printOutput(", \"fileSize\": %lld, \"notD88\": ", static_cast<long long>(image.fileLength()));
    printJsonString(console, why.text);
    console.printOutput(", \"moreDisks\": false, \"disks\": []}");
}

// Only path and error are written, with no fileSize, since the image never opened.
void printImageErrorJson(Console& console, const char* path, const char* reason) {
    openImageObject(console, path);
    console.printOutput(", \"error\": ");
    printJsonString(console, reason);
    console.printOutput("}");
}

}  // namespace d88cut
