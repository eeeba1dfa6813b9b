/*
 * Builds d88info's report of an image. examineDisk selects each disk and gathers its facts once
 * into DiskFacts, then printDiskText or printDiskJson prints them and, as the options ask, reads
 * the image again for the sector map and the track IDs. printImageReport and printImageJson walk
 * the disks in order and stop at the first read error, before printing the disk whose facts it
 * spoiled. The static buffers runBuffer, trackIds and extents are shared by every disk, so each
 * disk's extent map is rebuilt before use. printJsonString does its own UTF-8 check and writes
 * every string that may carry bytes from the image or the path.
 */
#include "tool/info.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "d88/d88_image.h"
#include "tool/cut.h"
#include "tool/disk_a.h"
#include "tool/messages.h"

namespace d88cut {

namespace {

// The map always shows the 80 cylinders of a two-sided disk, and any readable track beyond.
constexpr int kMapTracks = 80;
// One column per sector number from kFirstSector to kLastSector inclusive; column c stands for
// sector kFirstSector + c.
constexpr int kMapColumns = d88::kLastSector - d88::kFirstSector + 1;
// In cutTable's row order, so row 0's sectors show as O, row 1's as M, and so on.
constexpr char kFileLetters[kTableFiles] = {'O', 'M', 'S', 'E'};
constexpr char kLegend[] =
    "map: . sector of 256 bytes or more, s shorter, - not found; O M S E sectors of OP, MAIN, SUB, ED;"
    " ! such a sector short or not found\n";

// Where the runs of the files land; only their lengths are reported.
unsigned char runBuffer[kLargestCutFile];

// What one disk is, read once and printed as text or JSON.
struct DiskFacts {
    int index = 0;
    int offset = 0;
    int size = 0;
    int media = 0;
    int readableTracks = 0;
    // Stays -1 while no track is readable, so mapRowCount stays at kMapTracks.
    int highestReadable = -1;
    bool truncated = false;
    std::int64_t present = 0;  // bytes of the disk inside the file, when truncated
    bool diskA = false;
    const char* whyNotDiskA = nullptr;
    int fileBytes[kTableFiles] = {};  // what d88cut's run of each file reads
};

// Any other code gives null: the text report then shows the hex code alone, and JSON writes a null
// mediaName.
const char* mediaName(int media) {
    switch (media) {
        case 0x00: return "2D";
        case 0x10: return "2DD";
        case 0x20: return "2HD";
        case 0x30: return "1D";
        case 0x40: return "1DD";
        default: return nullptr;
    }
}

DiskFacts examineDisk(d88::D88Image& image, int index) {
    DiskFacts facts;
    // Every read below works on the disk selected here and within this sector range.
    image.selectDisk(index);
    image.setSectorRange(d88::kFirstSector, d88::kLastSector);
    facts.index = index;
    facts.offset = image.currentDiskOffset();
    facts.size = image.currentDiskSize();
    facts.media = image.mediaType();
    for (int track = 0; track < d88::kTrackCount; ++track) {
        if (!image.trackReadable(track)) continue;
        ++facts.readableTracks;
        facts.highestReadable = track;
    }
    // 64-bit so that offset plus size cannot overflow: offset 100 and size 1000 in a file of 800
    // bytes gives end 1100, truncated, and present 700.
    const std::int64_t end = static_cast<std::int64_t>(facts.offset) + facts.size;
    facts.truncated = facts.size > 0 && end > image.fileLength();
    facts.present = image.fileLength() - facts.offset;
    facts.diskA = isDiskA(image);
    // whyNotDiskA's text lives in its static buffer; it stays valid because this disk is printed
    // before the next examineDisk call.
    if (!facts.diskA) facts.whyNotDiskA = whyNotDiskA(image);
    // Only a disk A has its files read; for any other, fileBytes stays all 0.
    if (facts.diskA)
        for (int row = 0; row < kTableFiles; ++row) facts.fileBytes[row] = readCutRun(image, cutTable[row], runBuffer);
    return facts;
}

const char* fileState(const DiskFacts& facts, int row) {
    // A run that read no byte is missing, one shorter than the table's size is incomplete,
    // anything else is whole.
    if (facts.fileBytes[row] == 0) return "missing";
    return facts.fileBytes[row] < cutTable[row].size ? "incomplete" : "whole";
}

// The length of the valid UTF-8 sequence that starts at bytes, or 0 when its first byte is
// not the start of one: no overlong forms, no surrogates, nothing past U+10FFFF.
int utf8SequenceLength(const unsigned char* bytes) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    int length = 0;
    // The second byte's allowed range, narrowed for four leads: E0 needs A0 or more (no overlong
    // three-byte forms), ED at most 9F (no surrogates), F0 needs 90 or more, F4 at most 8F
    // (nothing past U+10FFFF). E3 81 82, for example, answers 3.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // C0, C1, F5 to FF and the continuation bytes 80 to BF cannot start a sequence.
        return 0;
    }
    // The string's NUL ends it early and fails the range test like any other wrong byte.
    if (bytes[1] < low || bytes[1] > high) return 0;
    // Each test returns at the first wrong byte, so a NUL here ends the check before anything past
    // it is read.
    for (int at = 2; at < length; ++at)
        if (bytes[at] < 0x80 || bytes[at] > 0xBF) return 0;
    return length;
}

// {"path": ...: the path as a JSON string, and its exact bytes in hex when they are not UTF-8,
// so that a script can still open it. Leaves the object open.
void printJsonPath(const char* path) {
    printOutput("{\"path\": ");
    // Valid UTF-8 needs no pathBytes; the object is left open either way for the caller's fields.
    if (printJsonString(path)) return;
    printOutput(", \"pathBytes\": \"");
    // Two lowercase hex digits per byte, taken from the raw path rather than the escaped string.
    for (const char* p = path; *p != '\0'; ++p) printOutput("%02x", static_cast<unsigned char>(*p));
    printOutput("\"");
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

// The letter of the file whose extent holds each sector of the current disk A, or 0.
using ExtentMap = char[d88::kTrackCount][kMapColumns];

void markExtents(d88::D88Image& image, ExtentMap& extent) {
    // Cleared first: the array is shared and still holds the previous disk A's letters.
    std::memset(extent, 0, sizeof extent);
    for (int row = 0; row < kTableFiles; ++row) {
        const CutEntry& entry = cutTable[row];
        d88::SectorRun run = cutRun(image, entry);
        // One step per whole sector of the file's size; where extents overlap, a later row's
        // letter replaces an earlier one.
        for (int step = 0; step < entry.size / d88::kSectorLength; ++step, run.advance()) {
            const int column = run.r() - d88::kFirstSector;
            // A run may step off the map; such sectors are left unmarked.
            if (run.track() >= 0 && run.track() < d88::kTrackCount && column >= 0 && column < kMapColumns)
                extent[run.track()][column] = kFileLetters[row];
        }
    }
}

// One map row: each sector read as a run would read it, with the file letters of disk A.
void mapRow(d88::D88Image& image, int track, const ExtentMap* extent, char (&row)[kMapColumns + 1]) {
    for (int column = 0; column < kMapColumns; ++column) {
        const int r = d88::kFirstSector + column;
        d88::SectorPlace place;
        char mark = '-';
        // A found sector with a full 256 bytes gives '.', shorter data 's'; a sector not found
        // stays '-'.
        if (image.locateSector(track, d88::cylinderOf(track), d88::headOf(track), r, d88::kSectorSizeCode, place))
            mark = place.length >= d88::kSectorLength ? '.' : 's';
        // Tracks from kTrackCount on have no extent row, and a disk that is not disk A passes
        // null.
        const char letter = track < d88::kTrackCount && extent != nullptr ? (*extent)[track][column] : 0;
        // Inside a file's extent only a full sector shows the letter, and a short or missing one
        // there becomes '!'; outside every extent the plain mark stays.
        row[column] = letter == 0 ? mark : mark == '.' ? letter : '!';
    }
    row[kMapColumns] = '\0';
}

// highestReadable 85 gives 86 rows; -1, or any value up to 79, gives 80.
int mapRowCount(const DiskFacts& facts) { return std::max(kMapTracks, facts.highestReadable + 1); }

// Room for the IDs of the longest track a record's count can announce; a report lists the
// first kListedIds of a track and says how many more there are.
unsigned char trackIds[d88::kSectorIdLength * 65536];
constexpr int kListedIds = 64;
ExtentMap extents;

// The answer is in bytes, kSectorIdLength per record, which the callers divide back into records.
int readIds(d88::D88Image& image, int track) {
    return image.readTrackIds(track, trackIds, static_cast<int>(sizeof trackIds));
}

void printDiskText(d88::D88Image& image, const DiskFacts& facts, const InfoOptions& options) {
    const char* media = mediaName(facts.media);
    printOutput("disk %d: offset %d, size %d, media 0x%02X%s%s%s, %d readable track%s, label ", facts.index,
                facts.offset, facts.size, facts.media, media != nullptr ? " (" : "", media != nullptr ? media : "",
                media != nullptr ? ")" : "", facts.readableTracks, facts.readableTracks == 1 ? "" : "s");
    printLabel(image.diskLabel(), false);
    if (facts.diskA)
        printOutput(", disk A");
    else
        printOutput(", not disk A (%s)", facts.whyNotDiskA);
    if (facts.truncated)
        printOutput(", file ends inside this disk (%lld of %d bytes present)", static_cast<long long>(facts.present),
                    facts.size);
    printOutput("\n");
    if (facts.diskA) {
        printOutput("  files:");
        for (int row = 0; row < kTableFiles; ++row) {
            printOutput("%s %s %s", row == 0 ? "" : ",", cutTable[row].name, fileState(facts, row));
            if (facts.fileBytes[row] > 0 && facts.fileBytes[row] < cutTable[row].size)
                printOutput(" (%d of %d bytes)", facts.fileBytes[row], cutTable[row].size);
        }
        printOutput("\n");
    }
    if (options.map) {
        // Rebuilt for each disk A; for other disks null is passed, so stale letters in extents are
        // never read.
        if (facts.diskA) markExtents(image, extents);
        for (int track = 0; track < mapRowCount(facts); ++track) {
            char row[kMapColumns + 1];
            mapRow(image, track, facts.diskA ? &extents : nullptr, row);
            printOutput("  track %3d  %s\n", track, row);
        }
    }
    if (!options.tracks) return;
    for (int track = 0; track < d88::kTrackCount; ++track) {
        if (!image.trackReadable(track)) continue;
        const int length = readIds(image, track);
        printOutput("  track %d (C%d H%d):", track, d88::cylinderOf(track), d88::headOf(track));
        // At most kListedIds records are printed: a track of 70 records lists 64, then "... 6
        // more".
        const int listed = std::min(length, kListedIds * d88::kSectorIdLength);
        for (int at = 0; at < listed; at += d88::kSectorIdLength)
            printOutput(" %d/%d/%d/%d", trackIds[at], trackIds[at + 1], trackIds[at + 2], trackIds[at + 3]);
        if (length > listed) printOutput(" ... %d more", (length - listed) / d88::kSectorIdLength);
        printOutput("\n");
    }
}

void printDiskJson(d88::D88Image& image, const DiskFacts& facts, const InfoOptions& options) {
    const char* media = mediaName(facts.media);
    printOutput("{\"index\": %d, \"offset\": %d, \"size\": %d, \"media\": %d, \"mediaName\": ", facts.index,
                facts.offset, facts.size, facts.media);
    if (media != nullptr)
        printOutput("\"%s\"", media);
    else
        printOutput("null");
    printOutput(", \"label\": ");
    printLabel(image.diskLabel(), true);
    printOutput(", \"labelBytes\": \"");
    // labelBytes is always written as the raw label in hex, unlike pathBytes, which appears only
    // for a path that is not valid UTF-8.
    for (const char* p = image.diskLabel(); *p != '\0'; ++p) printOutput("%02x", static_cast<unsigned char>(*p));
    printOutput("\", \"readableTracks\": %d, \"truncated\": %s, \"diskA\": %s", facts.readableTracks,
                facts.truncated ? "true" : "false", facts.diskA ? "true" : "false");
    // whyNotDiskA and files exclude each other: the first for a disk that is not disk A, the
    // second for a disk A.
    if (!facts.diskA) {
        printOutput(", \"whyNotDiskA\": ");
        printJsonString(facts.whyNotDiskA);
    }
    if (facts.diskA) {
        printOutput(", \"files\": [");
        for (int row = 0; row < kTableFiles; ++row)
            printOutput("%s{\"name\": \"%s\", \"state\": \"%s\", \"bytes\": %d}", row == 0 ? "" : ", ",
                        cutTable[row].name, fileState(facts, row), facts.fileBytes[row]);
        printOutput("]");
    }
    if (options.tracks) {
        printOutput(", \"tracks\": [");
        // Unreadable tracks are skipped, so the first entry need not be track 0 and the separator
        // is tracked on its own.
        const char* separator = "";
        for (int track = 0; track < d88::kTrackCount; ++track) {
            if (!image.trackReadable(track)) continue;
            const int length = readIds(image, track);
            printOutput("%s{\"track\": %d, \"ids\": [", separator, track);
            const int listed = std::min(length, kListedIds * d88::kSectorIdLength);
            for (int at = 0; at < listed; at += d88::kSectorIdLength)
                printOutput("%s[%d, %d, %d, %d]", at == 0 ? "" : ", ", trackIds[at], trackIds[at + 1], trackIds[at + 2],
                            trackIds[at + 3]);
            printOutput("]");
            if (length > listed) printOutput(", \"moreIds\": %d", (length - listed) / d88::kSectorIdLength);
            printOutput("}");
            separator = ", ";
        }
        printOutput("]");
    }
    if (options.map) {
        if (facts.diskA) markExtents(image, extents);
        printOutput(", \"map\": [");
        for (int track = 0; track < mapRowCount(facts); ++track) {
            char row[kMapColumns + 1];
            mapRow(image, track, facts.diskA ? &extents : nullptr, row);
            printOutput("%s\"%s\"", track == 0 ? "" : ", ", row);
        }
        printOutput("]");
    }
    // Only a hostile disk has it: what it says may miss sectors beyond the reader's budget.
    if (image.recordBudgetSpent()) printOutput(", \"recordBudgetSpent\": true");
    printOutput("}");
}

}  // namespace

ImageTotals printImageReport(d88::D88Image& image, const InfoOptions& options) {
    ImageTotals totals;
    totals.disks = image.diskCount();
    // The test on readError also stops the walk when the previous disk's map or ID reads failed.
    for (int disk = 0; disk < totals.disks && image.readError() == 0; ++disk) {
        const DiskFacts facts = examineDisk(image, disk);
        // examineDisk's own reads may have failed; its facts are then not printed.
        if (image.readError() != 0) break;
        if (facts.diskA) ++totals.disksA;
        printDiskText(image, facts, options);
        // Said after each disk while that disk is still selected, since the warning names the
        // current disk.
        warnOfRecordBudget("d88info", image);
    }
    totals.readError = image.readError();
    // After a read failure neither the legend nor the closing count is printed.
    if (totals.readError != 0) return totals;
    if (options.map && totals.disks > 0) printOutput("%s", kLegend);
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

ImageTotals printImageJson(d88::D88Image& image, const char* path, const InfoOptions& options) {
    ImageTotals totals;
    totals.disks = image.diskCount();
    // Read before the walk, so moreDisks comes ahead of the disks array.
    totals.moreDisks = image.hasMoreDisks();
    printJsonPath(path);
    printOutput(", \"fileSize\": %lld, \"moreDisks\": %s, \"disks\": [", static_cast<long long>(image.fileLength()),
                totals.moreDisks ? "true" : "false");
    for (int disk = 0; disk < totals.disks && image.readError() == 0; ++disk) {
        const DiskFacts facts = examineDisk(image, disk);
        if (image.readError() != 0) break;
        if (facts.diskA) ++totals.disksA;
        if (disk > 0) printOutput(", ");
        printDiskJson(image, facts, options);
        warnOfRecordBudget("d88info", image);
    }
    // The disks array and the object are closed even after a read failure, so the JSON is still a
    // complete document.
    printOutput("]");
    totals.readError = image.readError();
    // The failure becomes an error field holding the platform's words for it.
    if (totals.readError != 0) {
        printOutput(", \"error\": ");
        printJsonString(platform::errorText(totals.readError));
    }
    printOutput("}");
    return totals;
}

bool printJsonString(const char* text) {
    bool valid = true;
    printOutput("\"");
    // Walks the text one UTF-8 sequence at a time until its NUL.
    for (const auto* byte = reinterpret_cast<const unsigned char*>(text); *byte != 0;) {
        const int length = utf8SequenceLength(byte);
        if (length == 0) {
            printOutput("\\ufffd");
            valid = false;
            ++byte;
        } else if (*byte == '"' || *byte == '\\') {
            printOutput("\\%c", *byte++);
        } else if (*byte < 0x20) {
            printOutput("\\u%04x", *byte++);
        } else {
            printOutput("%.*s", length, reinterpret_cast<const char*>(byte));
            byte += length;
        }
    }
    printOutput("\"");
    return valid;
}

void printImageErrorJson(const char* path, const char* reason) {
    printJsonPath(path);
    printOutput(", \"error\": ");
    printJsonString(reason);
    printOutput("}");
}

}  // namespace d88cut
