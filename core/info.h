// The facts d88info reports of a disk: what it is, whether it is disk A and why not, what
// d88cut would get from it, the map of its sectors and the IDs of its tracks. Read once, as
// data; the text, the map and the JSON are renderings of the same facts.
#pragma once

#include <cstdint>

#include "core/cut.h"
#include "core/disk_a.h"
#include "d88/layout.h"

namespace d88 {
class D88Image;
}  // namespace d88

namespace d88cut {

struct InfoOptions {
    bool tracks = false;  // the IDs of each readable track's records
    bool map = false;     // one row of sector marks per track
    bool hashes = false;  // the digests of the files and of the disk's content
};

// The map shows the 80 cylinders of a two-sided disk, and any readable track beyond; a row
// has a mark per sector R = 1 to 16.
inline constexpr int kMapTracks = 80;
inline constexpr int kMapColumns = d88::kLastSector - d88::kFirstSector + 1;
// A track's list holds its first kListedIds IDs; the count says how many the walk gave.
inline constexpr int kListedIds = 64;

struct TrackIds {
    int track = 0;
    int count = 0;  // IDs of the whole track, as far as a walk reads it
    unsigned char ids[kListedIds * d88::kSectorIdLength] = {};
    int listed() const { return count < kListedIds ? count : kListedIds; }
};

struct DiskFacts {
    int index = 0;
    int offset = 0;
    int size = 0;
    int media = 0;
    char label[d88::kNameLength + 1] = {};
    bool writeProtected = false;
    int readableTracks = 0;
    int highestReadable = -1;
    bool truncated = false;
    std::int64_t present = 0;  // bytes of the disk inside the file, when truncated
    DiskLayout layout;  // the disk A these facts look for: its files name the rows below
    bool diskA = false;
    NotDiskA whyNotDiskA;
    int fileBytes[DiskLayout::kMostFiles] = {};  // what d88cut's run of each file reads
    // With the hashes: CRC-32 and SHA-1 of the bytes d88cut would write of each file (empty
    // for a missing file, which it does not write), and the SHA-1 of the data of every record
    // of every readable track, in track order and each track's own: the disk's content, the
    // same for a renamed or write-protected copy.
    char fileCrc32[DiskLayout::kMostFiles][9] = {};
    char fileSha1[DiskLayout::kMostFiles][41] = {};
    char contentSha1[41] = {};
    int mapRows = 0;                  // with the map
    char map[d88::kTrackCount][kMapColumns + 1] = {};
    // With the map, for disk A: the letter of the file whose extent holds each sector, or '.';
    // it names the file of a '!' mark.
    char mapFiles[d88::kTrackCount][kMapColumns + 1] = {};
    int trackLists = 0;               // with the tracks: one list per readable track
    TrackIds tracks[d88::kTrackCount];
    bool recordBudgetSpent = false;   // the walks stopped at the reader's budget of records
    int readError = 0;                // a read of the image failed: these facts are spoiled
};

// Why a file is no D88 image at all: it holds no whole disk header, or none of its disks has a
// readable track, or it holds no disk A and its first disk's write-protect byte is neither 0x00
// nor 0x10 or its media byte is not one D88 writers set. The reason says which, and for the first
// disk why. Empty for a file with a disk A anywhere, for an image with a readable track and those
// header bytes (even a truncated one), and when a read failed. Leaves no disk chosen to rely on.
struct NotD88 {
    char text[200] = {};
    bool notD88() const { return text[0] != '\0'; }
};
NotD88 whyNotD88(d88::D88Image& image, const DiskLayout& layout);

// "2D", "2DD", "2HD", "1D", "1DD", or null for another media byte.
const char* mediaName(int media);
// "whole", "incomplete" or "missing": what d88cut would get of a layout file.
const char* fileState(const DiskFacts& facts, int row);

// Reads the facts of one disk at a time, with buffers of its own.
class Examiner {
public:
    // The layout is copied: each DiskFacts carries it.
    explicit Examiner(const DiskLayout& diskA = DiskLayout()) : layout(diskA) {}
    const DiskLayout& diskLayout() const { return layout; }
    Examiner(const Examiner&) = delete;
    Examiner& operator=(const Examiner&) = delete;

    // Selects disk and reads its facts; valid until the next call.
    const DiskFacts& examine(d88::D88Image& image, int disk, const InfoOptions& options);

private:
    void markExtents(d88::D88Image& image);
    void mapRow(d88::D88Image& image, int track, bool withFiles, char (&row)[kMapColumns + 1]);
    void listTracks(d88::D88Image& image);
    void hashContent(d88::D88Image& image);

    DiskLayout layout;
    unsigned char runBuffer[DiskLayout::kMostBytes];
    // A record's data, as long as a record can announce.
    unsigned char dataBuffer[65535];
    // Room for the IDs of the longest track a record's count can announce.
    unsigned char trackIds[d88::kSectorIdLength * 65536];
    // The letter of the file whose extent holds each sector of a disk A, or 0.
    char extent[d88::kTrackCount][kMapColumns];
    DiskFacts facts;
};

}  // namespace d88cut
