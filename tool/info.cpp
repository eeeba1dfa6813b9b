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
constexpr int kMapColumns = d88::kLastSector - d88::kFirstSector + 1;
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
    int highestReadable = -1;
    bool truncated = false;
    std::int64_t present = 0;  // bytes of the disk inside the file, when truncated
    bool diskA = false;
    int fileBytes[kTableFiles] = {};  // what d88cut's run of each file reads
};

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
    const std::int64_t end = static_cast<std::int64_t>(facts.offset) + facts.size;
    facts.truncated = facts.size > 0 && end > image.fileLength();
    facts.present = image.fileLength() - facts.offset;
    facts.diskA = isDiskA(image);
    if (facts.diskA)
        for (int row = 0; row < kTableFiles; ++row) facts.fileBytes[row] = readCutRun(image, cutTable[row], runBuffer);
    return facts;
}

const char* fileState(const DiskFacts& facts, int row) {
    if (facts.fileBytes[row] == 0) return "missing";
    return facts.fileBytes[row] < cutTable[row].size ? "incomplete" : "whole";
}

// Printable ASCII stays; every other byte, and the quote and backslash that would make the
// text ambiguous, becomes \xNN, so a Shift_JIS name can be read back byte for byte.
void printEscaped(const char* text, bool forJson) {
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
            printOutput("%c", byte);
        else
            printOutput(forJson ? "\\\\x%02X" : "\\x%02X", byte);  // in JSON the backslash is escaped itself
    }
}

// The letter of the file whose extent holds each sector of the current disk A, or 0.
using ExtentMap = char[d88::kTrackCount][kMapColumns];

void markExtents(d88::D88Image& image, ExtentMap& extent) {
    std::memset(extent, 0, sizeof extent);
    for (int row = 0; row < kTableFiles; ++row) {
        const CutEntry& entry = cutTable[row];
        d88::SectorRun run = cutRun(image, entry);
        for (int step = 0; step < entry.size / d88::kSectorLength; ++step, run.advance()) {
            const int column = run.r() - d88::kFirstSector;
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
        if (image.locateSector(track, d88::cylinderOf(track), d88::headOf(track), r, d88::kSectorSizeCode, place))
            mark = place.length >= d88::kSectorLength ? '.' : 's';
        const char letter = track < d88::kTrackCount && extent != nullptr ? (*extent)[track][column] : 0;
        row[column] = letter == 0 ? mark : mark == '.' ? letter : '!';
    }
    row[kMapColumns] = '\0';
}

int mapRowCount(const DiskFacts& facts) { return std::max(kMapTracks, facts.highestReadable + 1); }

// Room for the IDs of the longest track a record's count can announce.
unsigned char trackIds[d88::kSectorIdLength * 65536];
ExtentMap extents;

int readIds(d88::D88Image& image, int track) {
    return image.readTrackIds(track, trackIds, static_cast<int>(sizeof trackIds));
}

void printDiskText(d88::D88Image& image, const DiskFacts& facts, const InfoOptions& options) {
    const char* media = mediaName(facts.media);
    printOutput("disk %d: offset %d, size %d, media 0x%02X%s%s%s, %d readable track%s, label \"", facts.index,
                facts.offset, facts.size, facts.media, media != nullptr ? " (" : "", media != nullptr ? media : "",
                media != nullptr ? ")" : "", facts.readableTracks, facts.readableTracks == 1 ? "" : "s");
    printEscaped(image.diskLabel(), false);
    printOutput("\", %s", facts.diskA ? "disk A" : "not disk A");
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
        for (int at = 0; at < length; at += d88::kSectorIdLength)
            printOutput(" %d/%d/%d/%d", trackIds[at], trackIds[at + 1], trackIds[at + 2], trackIds[at + 3]);
        if (length == static_cast<int>(sizeof trackIds)) printOutput(" ...");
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
    printOutput(", \"label\": \"");
    printEscaped(image.diskLabel(), true);
    printOutput("\", \"labelBytes\": \"");
    for (const char* p = image.diskLabel(); *p != '\0'; ++p) printOutput("%02x", static_cast<unsigned char>(*p));
    printOutput("\", \"readableTracks\": %d, \"truncated\": %s, \"diskA\": %s", facts.readableTracks,
                facts.truncated ? "true" : "false", facts.diskA ? "true" : "false");
    if (facts.diskA) {
        printOutput(", \"files\": [");
        for (int row = 0; row < kTableFiles; ++row)
            printOutput("%s{\"name\": \"%s\", \"state\": \"%s\", \"bytes\": %d}", row == 0 ? "" : ", ",
                        cutTable[row].name, fileState(facts, row), facts.fileBytes[row]);
        printOutput("]");
    }
    if (options.tracks) {
        printOutput(", \"tracks\": [");
        const char* separator = "";
        for (int track = 0; track < d88::kTrackCount; ++track) {
            if (!image.trackReadable(track)) continue;
            const int length = readIds(image, track);
            printOutput("%s{\"track\": %d, \"ids\": [", separator, track);
            for (int at = 0; at < length; at += d88::kSectorIdLength)
                printOutput("%s[%d, %d, %d, %d]", at == 0 ? "" : ", ", trackIds[at], trackIds[at + 1], trackIds[at + 2],
                            trackIds[at + 3]);
            printOutput("]}");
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
    printOutput("}");
}

}  // namespace

ImageTotals printImageReport(d88::D88Image& image, const InfoOptions& options) {
    ImageTotals totals;
    totals.disks = image.diskCount();
    for (int disk = 0; disk < totals.disks; ++disk) {
        const DiskFacts facts = examineDisk(image, disk);
        if (facts.diskA) ++totals.disksA;
        printDiskText(image, facts, options);
    }
    if (options.map && totals.disks > 0) printOutput("%s", kLegend);
    if (totals.disks == 0)
        printOutput("no disks: the file holds no whole disk header\n");
    else
        printOutput("%d disk%s, %d of them disk A\n", totals.disks, totals.disks == 1 ? "" : "s", totals.disksA);
    return totals;
}

ImageTotals printImageJson(d88::D88Image& image, const char* path, const InfoOptions& options) {
    ImageTotals totals;
    totals.disks = image.diskCount();
    printOutput("{\"path\": \"");
    printEscaped(path, true);
    printOutput("\", \"fileSize\": %lld, \"disks\": [", static_cast<long long>(image.fileLength()));
    for (int disk = 0; disk < totals.disks; ++disk) {
        const DiskFacts facts = examineDisk(image, disk);
        if (facts.diskA) ++totals.disksA;
        if (disk > 0) printOutput(", ");
        printDiskJson(image, facts, options);
    }
    printOutput("]}");
    return totals;
}

void printImageErrorJson(const char* path, const char* reason) {
    printOutput("{\"path\": \"");
    printEscaped(path, true);
    printOutput("\", \"error\": \"%s\"}", reason);
}

}  // namespace d88cut
