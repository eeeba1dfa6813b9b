// D88Image: a read-only view of the disks in one D88 file. It never prints;
// every operation answers true/false or a count of bytes, 0 meaning nothing.
#pragma once

#include <cstdint>
#include <span>

#include "d88/image_stream.h"
#include "d88/layout.h"

namespace d88 {

// Where a sector's data stands in the file, and how many of the bytes its record announces
// the file really holds (fewer when the file ends inside the data).
struct SectorPlace {
    std::int64_t offset = 0;
    int length = 0;
};

// The sectors of a run, one step at a time: R + 1 each step; after the last sector of a
// track, the first sector of the next track in the two-sided order.
class SectorRun {
public:
    SectorRun(int track, int c, int h, int r, int firstSector, int lastSector)
        : trackAt(track), cylinder(c), head(h), sector(r), first(firstSector), last(lastSector) {}
    int track() const { return trackAt; }
    int c() const { return cylinder; }
    int h() const { return head; }
    int r() const { return sector; }
    void advance();

private:
    int trackAt;
    int cylinder;
    int head;
    int sector;
    int first;
    int last;
};

// Receives the records of a track one at a time: its ID and the bytes of its data that the
// file holds.
class RecordVisitor {
public:
    virtual void record(const unsigned char* id, const unsigned char* data, int length) = 0;

protected:
    ~RecordVisitor() = default;
};

class D88Image {
public:
    // A walk over a track reads its first kRecordsPerWalk records freely: a track of a real
    // disk holds a few dozen at most. Records past them are charged to one budget for the whole
    // open image, two walks of the longest track a record's count can announce; once it is
    // spent, walks stop there. A hostile image, whose tracks all lead into one endless chain of
    // records, would otherwise cost every lookup tens of thousands of records.
    static constexpr int kRecordsPerWalk = 64;
    static constexpr int kRecordBudget = 2 * 65536;
    // Likewise for bytes: a walk steps over (or reads) its first kBytesPerWalk bytes of headers
    // and data freely, more than any real track holds; bytes past them are charged to a budget
    // of kByteBudgetFactor times the file's length. A few records that each announce 64 KB
    // would otherwise make every lookup read megabytes, within any budget of records.
    static constexpr std::int64_t kBytesPerWalk = 32 * 1024;
    static constexpr std::int64_t kByteBudgetFactor = 2;
    // And the data that readTrackData hands out, all of it: twice the file's length, so that a
    // digest of every track reads each record of a real image once, and one whose tracks all
    // share their records no more than that either.
    static constexpr std::int64_t kDataBudgetFactor = 2;

    D88Image() = default;
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // With a path: opens it and catalogues its disks; on failure openError() says why (an errno
    // value, or platform::kNotRegularFile for a device or a FIFO when regularOnly). With
    // nullptr: closes the file.
    bool open(const char* path, bool regularOnly = false);
    int openError() const { return file.openError(); }
    // The file-system calls the reader makes from its next open on (the system's by default);
    // files must outlive the reader.
    void useFileSystem(platform::FileSystem& files) { file.useFileSystem(files); }
    platform::FileSystem& fileSystem() const { return file.fileSystem(); }
    // Reads the image from bytes in memory, which the caller keeps unchanged until the next
    // open; catalogues its disks as open does.
    bool openBytes(std::span<const unsigned char> bytes);
    // Begins a new reading of the open image, as a fresh open would: the budgets of records,
    // bytes and data start again, so that what one reading spent cannot make another's
    // sectors missing. A caller that answers many requests from one open image (a library
    // call, a script's) renews them at each.
    void renewBudgets();
    int diskCount() const { return disks; }
    // Whether the catalogue is full and bytes follow its last disk: disks it does not hold.
    bool hasMoreDisks() const { return moreDisks; }
    int currentDisk() const { return current; }
    bool selectDisk(int index);
    // The current disk's name, at most 16 characters; valid until the next selection.
    const char* diskLabel() const { return label; }
    int mediaType() const { return media; }
    bool writeProtected() const { return protectByte != 0; }
    // The header's write-protect byte as it stands: 0x00 or 0x10 where D88 writers set it.
    int writeProtectByte() const { return protectByte; }
    // The current disk's offset in the file and its size field, as its header gives it.
    int currentDiskOffset() const { return diskBase; }
    int currentDiskSize() const { return diskSize; }
    // The open file, to be read by position only and left open (kNoFile for bytes in memory).
    platform::File fileHandle() const { return file.handle(); }
    // The open file's identity and its length when it was opened; see ImageStream.
    const FileIdentity& fileIdentity() const { return file.identity(); }
    std::int64_t fileLength() const { return file.length(); }
    // Why a read of the file failed, 0 if none has since open: a failed read answers like
    // the end of the file, so every caller that trusts an answer asks this too.
    int readError() const { return file.readError(); }
    // Whether a walk over the current disk's tracks stopped because the image's budget of
    // records or of bytes was spent, since the disk was selected: a record beyond the walk's
    // first kRecordsPerWalk, or past its first kBytesPerWalk bytes, was not looked at, so a
    // sector it holds counts as missing.
    bool recordBudgetSpent() const { return budgetSpent; }
    // Whether a track of the current disk can be read: in range, present, inside the disk,
    // and its first record header wholly inside the file.
    bool trackReadable(int track) const;

    // Holds the bytes of the current disk's tracks first..last in window (see ImageStream::hold):
    // from the lowest start among them to the start of the track that follows the highest, or
    // the disk's end. Answers false, holding nothing, when they do not fit or have no bytes.
    bool holdTracks(int first, int last, std::span<unsigned char> window);
    // Reads outside held tracks load length bytes at a time (at most a block of the stream's).
    void readInBlocksOf(std::size_t length) { file.setBlockLength(length); }
    void releaseTracks() {
        file.release();
        forgetPrefix();
    }
    // The bytes the last holdTracks holds, and whether every read since was served by them (or
    // by the block already there): then what was read lies inside them.
    std::int64_t heldFrom() const { return file.heldFrom(); }
    std::int64_t heldUntil() const { return file.heldFrom() + static_cast<std::int64_t>(file.heldBytes()); }
    bool readsStayedHeld() const { return file.heldBytes() > 0 && file.blockReads() == 0; }

    // Every track is taken to number its sectors first..last; only run reads use it.
    void setSectorRange(int first, int last);
    // The run that starts at sector (c, h, r) of track, under the current sector range.
    SectorRun runFrom(int track, int c, int h, int r) const { return {track, c, h, r, firstSector, lastSector}; }
    // Finds sector (c, h, r, n) of a track: the first record with that ID wins.
    bool locateSector(int track, int c, int h, int r, int n, SectorPlace& place);
    // Copies at most maxLength bytes of sector (c, h, r, n) of a track; answers the bytes delivered.
    int readSector(int track, int c, int h, int r, int n, unsigned char* buffer, int maxLength);
    // Reads length bytes of consecutive sectors from (c, h, r, n) on, crossing into the next
    // track after the last sector; answers the bytes read in whole steps of 128 << n. When
    // places is given, it gets where each whole step was found, one entry a step.
    int readSectors(int track, int c, int h, int r, int n, unsigned char* buffer, int length,
                    SectorPlace* places = nullptr);
    // Writes the 4-byte ID of each record of a track, in order; answers the bytes written.
    int readTrackIds(int track, unsigned char* buffer, int length);
    // Hands each record of a track, in the order readTrackIds lists them, to visitor with its
    // data, read into buffer (room for 65,535 bytes, the longest data a record can announce).
    void readTrackData(int track, unsigned char* buffer, RecordVisitor& visitor);

private:
    enum class Walk { next, stop };
    // Where a walk starts: at a track's first record, or where an earlier walk of it stopped.
    struct WalkFrom {
        int index = 0;
        std::int64_t position = -1;  // -1: the track's start
        std::int64_t walked = 0;     // bytes of headers and data before it
    };
    // The records an earlier lookup walked over on one track of the current disk, within the
    // walk's free records and bytes, so that the run's next sector is found without walking the
    // same headers again. Forgotten when the disk, the file or the held tracks change: every
    // answer rests on bytes read since.
    struct TrackPrefix {
        int track = -1;
        int count = 0;
        bool ended = false;  // the walk ends after these records
        WalkFrom next;       // where a walk goes on after them
        struct Entry {
            RecordHeader header;
            std::int64_t dataOffset;
        } entries[kRecordsPerWalk];
        // A bit for each ID among the entries, by idBit: the run's next sector, not among them
        // yet, is known to be missing without a look at each.
        std::uint64_t ids[4] = {};
        static unsigned idBit(int c, int h, int r, int n) {
            const auto value = [](int part) { return static_cast<unsigned>(part); };
            return (value(r) + 31u * value(c) + 7u * value(h) + 3u * value(n)) & 255u;
        }
        void noteId(const RecordHeader& header) {
            const unsigned bit = idBit(header.id[0], header.id[1], header.id[2], header.id[3]);
            ids[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
        bool mayHold(int c, int h, int r, int n) const {
            const unsigned bit = idBit(c, h, r, n);
            return (ids[bit / 64] >> (bit % 64) & 1) != 0;
        }
    };

    void resetSelection();
    bool catalogue();
    bool trackStart(int track, std::int64_t& start) const;
    template <typename Visit>
    void walkTrack(int track, int maxRecords, Visit visit, WalkFrom from);
    bool findInPrefix(int c, int h, int r, int n, SectorPlace& place, bool& ended) const;
    void forgetPrefix() { prefix.track = -1; }
    bool chargeBytes(std::int64_t walked, std::int64_t recordBytes);
    int readAt(const SectorPlace& place, unsigned char* buffer, int maxLength);

    ImageStream file;
    int current = -1;
    int disks = 0;
    bool moreDisks = false;
    int firstSector = kFirstSector;
    int lastSector = kLastSector;
    int diskStart[kMaxDisks] = {};
    int diskSize = 0;
    int diskBase = 0;
    int trackTable[kTrackCount] = {};
    int media = -1;
    int protectByte = 0;
    char label[kNameLength + 1] = {};
    int recordsLeft = kRecordBudget;
    std::int64_t bytesLeft = 0;
    std::int64_t dataLeft = 0;
    bool budgetSpent = false;
    TrackPrefix prefix;
};

}  // namespace d88
