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
#include "tool/messages.h"

namespace d88cut {

namespace {

// "map: ...; O M S E sectors of OP, MAIN, SUB, ED; ...": a file's letter is its name's first.
void printLegend(const DiskLayout& layout) {
    printOutput("map: . sector of 256 bytes or more, s shorter, - not found;");
    for (const LayoutFile& file : layout.files()) printOutput(" %c", file.name[0]);
    TableList names;
    printOutput(" sectors of %s; ! such a sector short or not found\n", tableNames(names, layout, ", "));
}

// {"path": ...: the path, and its bytes when they are not UTF-8. Leaves the object open.
void openImageObject(const char* path) {
    printOutput("{");
    printJsonPath("path", path);
}

// A label as the text report shows it: bytes outside printable ASCII as \xNN. In JSON that
// same text is a string, its backslashes escaped.
void printLabel(const char* label, bool forJson) {
    char escaped[4 * d88::kNameLength + 1];
    escapeBytes(reinterpret_cast<const unsigned char*>(label), static_cast<int>(std::strlen(label)), escaped,
                sizeof escaped);
    if (forJson)
        printJsonString(escaped);
    else
        printOutput("\"%s\"", escaped);
}

// A line per file of a disk A, then the disk's content: what d88cut would write, and what the
// disk holds, whatever its name or flags.
void printDigestsText(const DiskFacts& facts) {
    for (int row = 0; row < facts.layout.fileCount() && facts.diskA; ++row) {
        const char* name = facts.layout.file(row).name;
        if (facts.fileBytes[row] == 0)
            printOutput("  %s: missing, nothing to digest\n", name);
        else
            printOutput("  %s: crc32 %s, sha1 %s\n", name, facts.fileCrc32[row], facts.fileSha1[row]);
    }
    printOutput("  content: sha1 %s\n", facts.contentSha1);
}

void printDiskText(const DiskFacts& facts, const InfoOptions& options) {
    const char* media = mediaName(facts.media);
    printOutput("disk %d: offset %d, size %u, media 0x%02X%s%s%s, %d readable track%s, label ", facts.index,
                facts.offset, static_cast<unsigned>(facts.size), facts.media, media != nullptr ? " (" : "", media != nullptr ? media : "",
                media != nullptr ? ")" : "", facts.readableTracks, facts.readableTracks == 1 ? "" : "s");
    printLabel(facts.label, false);
    if (facts.diskA)
        printOutput(", disk A");
    else
        printOutput(", not disk A (%s)", facts.whyNotDiskA.text);
    if (facts.truncated)
        printOutput(", file ends inside this disk (%lld of %u bytes present)", static_cast<long long>(facts.present),
                    static_cast<unsigned>(facts.size));
    printOutput("\n");
    if (facts.diskA) {
        printOutput("  files:");
        for (int row = 0; row < facts.layout.fileCount(); ++row) {
            const LayoutFile& file = facts.layout.file(row);
            printOutput("%s %s %s", row == 0 ? "" : ",", file.name, fileState(facts, row));
            if (facts.fileBytes[row] > 0 && facts.fileBytes[row] < file.size)
                printOutput(" (%d of %d bytes)", facts.fileBytes[row], file.size);
        }
        printOutput("\n");
    }
    if (options.hashes) printDigestsText(facts);
    for (int track = 0; track < facts.mapRows; ++track) printOutput("  track %3d  %s\n", track, facts.map[track]);
    for (int index = 0; index < facts.trackLists; ++index) {
        const TrackIds& list = facts.tracks[index];
        printOutput("  track %d (C%d H%d):", list.track, d88::cylinderOf(list.track), d88::headOf(list.track));
        for (int id = 0; id < list.listed(); ++id) {
            const unsigned char* at = list.ids + id * d88::kSectorIdLength;
            printOutput(" %d/%d/%d/%d", at[0], at[1], at[2], at[3]);
        }
        if (list.count > list.listed()) printOutput(" ... %d more", list.count - list.listed());
        printOutput("\n");
    }
}

void printDiskJson(const DiskFacts& facts, const InfoOptions& options) {
    const char* media = mediaName(facts.media);
    printOutput("{\"index\": %d, \"offset\": %d, \"size\": %u, \"media\": %d, \"mediaName\": ", facts.index,
                facts.offset, static_cast<unsigned>(facts.size), facts.media);
    if (media != nullptr)
        printOutput("\"%s\"", media);
    else
        printOutput("null");
    printOutput(", \"label\": ");
    printLabel(facts.label, true);
    printOutput(", \"labelBytes\": \"");
    for (const char* p = facts.label; *p != '\0'; ++p) printOutput("%02x", static_cast<unsigned char>(*p));
    printOutput("\", \"writeProtected\": %s, \"readableTracks\": %d, \"truncated\": %s, \"diskA\": %s",
                facts.writeProtected ? "true" : "false", facts.readableTracks, facts.truncated ? "true" : "false",
                facts.diskA ? "true" : "false");
    if (!facts.diskA) {
        printOutput(", \"whyNotDiskA\": ");
        printJsonString(facts.whyNotDiskA.text);
    }
    if (facts.diskA) {
        printOutput(", \"files\": [");
        for (int row = 0; row < facts.layout.fileCount(); ++row) {
            printOutput("%s{\"name\": \"%s\", \"state\": \"%s\", \"bytes\": %d", row == 0 ? "" : ", ",
                        facts.layout.file(row).name, fileState(facts, row), facts.fileBytes[row]);
            if (facts.fileBytes[row] == 0)
                printOutput(", \"crc32\": null, \"sha1\": null}");
            else
                printOutput(", \"crc32\": \"%s\", \"sha1\": \"%s\"}", facts.fileCrc32[row], facts.fileSha1[row]);
        }
        printOutput("]");
    }
    printOutput(", \"contentSha1\": \"%s\"", facts.contentSha1);
    if (options.tracks) {
        printOutput(", \"tracks\": [");
        for (int index = 0; index < facts.trackLists; ++index) {
            const TrackIds& list = facts.tracks[index];
            printOutput("%s{\"track\": %d, \"ids\": [", index == 0 ? "" : ", ", list.track);
            for (int id = 0; id < list.listed(); ++id) {
                const unsigned char* at = list.ids + id * d88::kSectorIdLength;
                printOutput("%s[%d, %d, %d, %d]", id == 0 ? "" : ", ", at[0], at[1], at[2], at[3]);
            }
            printOutput("]");
            if (list.count > list.listed()) printOutput(", \"moreIds\": %d", list.count - list.listed());
            printOutput("}");
        }
        printOutput("]");
    }
    if (options.map) {
        printOutput(", \"map\": [");
        for (int track = 0; track < facts.mapRows; ++track)
            printOutput("%s\"%s\"", track == 0 ? "" : ", ", facts.map[track]);
        printOutput("]");
        if (facts.diskA) {
            printOutput(", \"mapFiles\": [");
            for (int track = 0; track < facts.mapRows; ++track)
                printOutput("%s\"%s\"", track == 0 ? "" : ", ", facts.mapFiles[track]);
            printOutput("]");
        }
    }
    // Only a hostile disk has it: what it says may miss sectors beyond the reader's budget.
    if (facts.recordBudgetSpent) printOutput(", \"recordBudgetSpent\": true");
    printOutput("}");
}

}  // namespace

ImageTotals printImageReport(Examiner& examiner, d88::D88Image& image, const InfoOptions& options) {
    ImageTotals totals;
    totals.disks = image.diskCount();
    // A read that failed while the disks were catalogued spoils the whole report.
    totals.readError = image.readError();
    if (totals.readError != 0) return totals;
    for (int disk = 0; disk < totals.disks; ++disk) {
        const DiskFacts& facts = examiner.examine(image, disk, options);
        totals.readError = facts.readError;
        if (totals.readError != 0) return totals;
        if (facts.diskA) ++totals.disksA;
        printDiskText(facts, options);
        if (facts.recordBudgetSpent) warnOfRecordBudget("d88info", disk);
    }
    if (options.map && totals.disks > 0) printLegend(examiner.diskLayout());
    totals.moreDisks = image.hasMoreDisks();
    if (totals.disks == 0)
        printOutput("no disks: the file holds no whole disk header\n");
    else if (totals.moreDisks)
        printOutput("%d disks, %d of them disk A; the file holds more than %d disks, only the first %d are read\n",
                    totals.disks, totals.disksA, d88::kMaxDisks, d88::kMaxDisks);
    else
        printOutput("%d disk%s, %d of them disk A\n", totals.disks, totals.disks == 1 ? "" : "s", totals.disksA);
    return totals;
}

ImageTotals printImageJson(Examiner& examiner, d88::D88Image& image, const char* path, const InfoOptions& options) {
    ImageTotals totals;
    totals.disks = image.diskCount();
    totals.moreDisks = image.hasMoreDisks();
    openImageObject(path);
    printOutput(", \"fileSize\": %lld, \"moreDisks\": %s, \"disks\": [", static_cast<long long>(image.fileLength()),
                totals.moreDisks ? "true" : "false");
    totals.readError = image.readError();
    for (int disk = 0; disk < totals.disks && totals.readError == 0; ++disk) {
        const DiskFacts& facts = examiner.examine(image, disk, options);
        totals.readError = facts.readError;
        if (totals.readError != 0) break;
        if (facts.diskA) ++totals.disksA;
        if (disk > 0) printOutput(", ");
        printDiskJson(facts, options);
        if (facts.recordBudgetSpent) warnOfRecordBudget("d88info", disk);
    }
    printOutput("]");
    if (totals.readError != 0) {
        printOutput(", \"error\": ");
        printJsonString(platform::errorText(totals.readError));
    }
    printOutput("}");
    return totals;
}

void printNotD88Json(d88::D88Image& image, const char* path, const NotD88& why) {
    openImageObject(path);
    printOutput(", \"fileSize\": %lld, \"notD88\": ", static_cast<long long>(image.fileLength()));
    printJsonString(why.text);
    printOutput(", \"moreDisks\": false, \"disks\": []}");
}

void printImageErrorJson(const char* path, const char* reason) {
    openImageObject(path);
    printOutput(", \"error\": ");
    printJsonString(reason);
    printOutput("}");
}

}  // namespace d88cut
