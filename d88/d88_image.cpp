#include "d88/d88_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace d88 {

namespace {

constexpr std::int64_t kLargestPosition = std::numeric_limits<std::int32_t>::max();
// Beyond this many records no record's count could still end a walk, so none goes further.
constexpr int kMaxRecordsPerWalk = 65535;

}  // namespace

bool D88Image::open(const char* path, bool regularOnly) {
    if (path == nullptr) {
        file.close();
        disks = 0;
        moreDisks = false;
        current = -1;
        media = -1;
        return true;
    }
    // A second open never leaks the first stream nor keeps its disk current.
    if (file.isOpen()) {
        file.close();
        resetSelection();
    }
    forgetPrefix();
    if (!file.open(path, regularOnly)) {
        disks = 0;
        moreDisks = false;
        return false;
    }
    return catalogue();
}

bool D88Image::openBytes(std::span<const unsigned char> bytes) {
    if (file.isOpen()) {
        file.close();
        resetSelection();
    }
    file.openBytes(bytes.data(), bytes.size());
    forgetPrefix();
    return catalogue();
}

void D88Image::renewBudgets() {
    recordsLeft = kRecordBudget;
    bytesLeft = kByteBudgetFactor * file.length();
    dataLeft = kDataBudgetFactor * file.length();
    budgetSpent = false;
}

// Chains the disks' size fields from the start of the file, up to kMaxDisks.
bool D88Image::catalogue() {
    disks = 0;
    moreDisks = false;
    renewBudgets();
    std::int64_t position = 0;
    while (disks < kMaxDisks) {
        diskStart[disks] = static_cast<int>(position);
        // A disk is a disk if its whole header is there; only its size is read now, aside from
        // the block, which the disk's first selection reads from its start.
        unsigned char size[4];
        if (position + kHeaderLength > file.length() || !file.seekTo(position + kHeaderDiskSize)) break;
        if (file.readAside(size, sizeof size) != sizeof size) break;
        position += readLe32(size);
        ++disks;
        // A size field that sends the next header outside the file's offset range ends the catalogue.
        if (position < 0 || position > kLargestPosition) return true;
    }
    // Only a header past the last disk's start is another disk: a size field of 0 or one that
    // leads back names a disk the catalogue holds already.
    moreDisks = disks == kMaxDisks && position > diskStart[disks - 1] && position < file.length();
    return true;
}

void D88Image::resetSelection() {
    forgetPrefix();
    budgetSpent = false;
    diskBase = -1;
    current = -1;
    media = -1;
    protectByte = 0;
    diskSize = 0;
    label[0] = '\0';
}

bool D88Image::selectDisk(int index) {
    if (!file.isOpen()) return false;
    resetSelection();
    if (index < 0 || index >= disks) return false;
    diskBase = diskStart[index];
    current = index;

    // Zeroed first: if the file shrank since it was catalogued, the missing bytes read as 0.
    unsigned char header[kHeaderLength] = {};
    if (file.seekTo(diskBase)) file.read(header, kHeaderLength);
    for (int track = 0; track < kTrackCount; ++track)
        trackTable[track] = readLe32(header + kHeaderTrackTable + kTrackEntryLength * track);
    media = header[kHeaderMedia];
    protectByte = header[kHeaderWriteProtect];
    diskSize = readLe32(header + kHeaderDiskSize);

    const unsigned char* name = header + kHeaderName;
    int length = 0;
    while (length < kNameLength && name[length] != 0) ++length;
    std::memset(label, 0, kNameLength);
    std::memcpy(label, name, static_cast<std::size_t>(length));
    return true;
}

void D88Image::setSectorRange(int first, int last) {
    firstSector = first;
    lastSector = last;
}

bool D88Image::trackReadable(int track) const {
    std::int64_t start = 0;
    return trackStart(track, start) && start + kRecordHeaderLength <= file.length();
}

bool D88Image::holdTracks(int first, int last, std::span<unsigned char> window) {
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = -1;
    for (int track = std::max(first, 0); track <= std::min(last, kTrackCount - 1); ++track) {
        std::int64_t start = 0;
        if (!trackStart(track, start)) continue;
        low = std::min(low, start);
        high = std::max(high, start);
    }
    // The highest track ends where the next one in the file starts, or with the disk.
    std::int64_t end = static_cast<std::int64_t>(diskBase) + diskSize;
    for (int track = 0; track < kTrackCount; ++track) {
        std::int64_t start = 0;
        if (trackStart(track, start) && start > high) end = std::min(end, start);
    }
    end = std::min(end, file.length());
    forgetPrefix();
    // A disk whose size field ends before its own tracks is left to the block.
    if (high < 0 || end <= high) {
        file.release();
        return false;
    }
    return file.hold(low, end - low, window);
}

bool D88Image::trackStart(int track, std::int64_t& start) const {
    if (!file.isOpen() || track < 0 || track >= kTrackCount) return false;
    const int entry = trackTable[track];
    if (entry == 0 || entry > diskSize) return false;
    start = static_cast<std::int64_t>(diskBase) + entry;
    // An entry below 0 passes the test above, but a start before the file cannot be sought.
    return start >= 0 && start <= kLargestPosition;
}

// The one walk over a track's records: from the first, a 16-byte header at a time, skipping
// each record's data, until the visitor stops, a record's count says it was the last,
// maxRecords were seen, the file cannot supply a whole header, or the disk's budget of
// records is spent.
template <typename Visit>
void D88Image::walkTrack(int track, int maxRecords, Visit visit, WalkFrom from) {
    std::int64_t start = 0;
    if (!trackStart(track, start) || !file.seekTo(from.position < 0 ? start : from.position)) return;
    std::int64_t walked = from.walked;
    for (int index = from.index; index < maxRecords; ++index) {
        // Bounds the work a hostile image can cause: every program's time stays in proportion
        // to the image's size, and the caller says that the answer may miss a record.
        if (index >= kRecordsPerWalk) {
            if (recordsLeft == 0) {
                budgetSpent = true;
                return;
            }
            --recordsLeft;
        }
        unsigned char bytes[kRecordHeaderLength];
        if (file.read(bytes, kRecordHeaderLength) != kRecordHeaderLength) return;
        const RecordHeader record = RecordHeader::parse(bytes);
        // Only what lies past the walk's free bytes is charged: a real track never gets there.
        walked += kRecordHeaderLength + record.dataLength;
        if (walked > kBytesPerWalk && !chargeBytes(walked, kRecordHeaderLength + record.dataLength)) return;
        if (visit(record) == Walk::stop) return;
        if (!file.seekBy(record.dataLength)) return;
        if (index == record.sectorCount - 1) return;
    }
}

// Charges the part of a record's bytes that lies past the walk's free bytes (walked already
// counts the record) to the image's budget. Answers false, the budget spent, when it cannot.
bool D88Image::chargeBytes(std::int64_t walked, std::int64_t recordBytes) {
    const std::int64_t charged = walked - std::max(walked - recordBytes, kBytesPerWalk);
    if (charged <= 0) return true;
    if (charged > bytesLeft) {
        budgetSpent = true;
        return false;
    }
    bytesLeft -= charged;
    return true;
}

// The answer the walk below gives, from the records an earlier one walked over; ended when
// they tell it all (else the walk goes on after them).
bool D88Image::findInPrefix(int c, int h, int r, int n, SectorPlace& place, bool& ended) const {
    // None of the entries has the ID. One with a count of 0 ended the walk: ended says so.
    if (!prefix.mayHold(c, h, r, n)) {
        ended = prefix.ended;
        return false;
    }
    ended = true;
    for (int index = 0; index < prefix.count; ++index) {
        const TrackPrefix::Entry& entry = prefix.entries[index];
        if (entry.header.sectorCount == 0) return false;
        if (entry.header.hasId(c, h, r, n)) {
            const std::int64_t inFile = std::max<std::int64_t>(0, file.length() - entry.dataOffset);
            place.offset = entry.dataOffset;
            place.length = static_cast<int>(std::min<std::int64_t>(entry.header.dataLength, inFile));
            return true;
        }
    }
    ended = prefix.ended;
    return false;
}

bool D88Image::locateSector(int track, int c, int h, int r, int n, SectorPlace& place) {
    if (prefix.track != track) {
        prefix.track = track;
        prefix.count = 0;
        prefix.ended = false;
        prefix.next = WalkFrom();
        std::fill(std::begin(prefix.ids), std::end(prefix.ids), 0);
    }
    bool ended = false;
    if (findInPrefix(c, h, r, n, place, ended)) return true;
    if (ended) return false;
    bool found = false;
    bool kept = true;  // every record so far lies within the walk's free records and bytes
    WalkFrom at = prefix.next;
    walkTrack(
        track, kMaxRecordsPerWalk,
        [&](const RecordHeader& record) {
            // The walk stands right after this record's header: its data starts here.
            const std::int64_t dataOffset = file.tell();
            at.walked += kRecordHeaderLength + record.dataLength;
            kept = kept && at.index < kRecordsPerWalk && at.walked <= kBytesPerWalk;
            if (kept) {
                prefix.entries[prefix.count++] = {record, dataOffset};
                prefix.noteId(record);
                prefix.next = {at.index + 1, dataOffset + record.dataLength, at.walked};
                // A count of 0 stops every lookup there; the last record by its count ends the walk.
                prefix.ended = record.sectorCount == 0 || at.index == record.sectorCount - 1;
            }
            ++at.index;
            if (record.sectorCount == 0) return Walk::stop;
            if (!record.hasId(c, h, r, n)) return Walk::next;
            // Data cut short by the end of the file holds only the bytes that are there.
            place.offset = dataOffset;
            const std::int64_t inFile = std::max<std::int64_t>(0, file.length() - place.offset);
            place.length = static_cast<int>(std::min<std::int64_t>(record.dataLength, inFile));
            found = true;
            return Walk::stop;
        },
        prefix.next);
    // A walk that ended for want of bytes or of budget, or went past its free records, is not
    // kept: the next lookup walks again, and is charged, as it always was.
    if (!found && !prefix.ended) prefix.track = -1;
    if (!kept || file.readError() != 0) prefix.track = -1;
    return found;
}

int D88Image::readAt(const SectorPlace& place, unsigned char* buffer, int maxLength) {
    const int wanted = std::min(place.length, maxLength);
    if (!file.seekTo(place.offset)) return 0;
    // A file that shrank since it was opened answers only the bytes that arrived.
    return static_cast<int>(file.read(buffer, static_cast<std::size_t>(wanted)));
}

int D88Image::readSector(int track, int c, int h, int r, int n, unsigned char* buffer, int maxLength) {
    if (maxLength < 0) return 0;
    SectorPlace place;
    if (!locateSector(track, c, h, r, n, place)) return 0;
    return readAt(place, buffer, maxLength);
}

void SectorRun::advance() {
    if (sector != last) {
        ++sector;
        return;
    }
    // Head 0 goes on at head 1 of the same cylinder, head 1 at head 0 of the next one.
    ++trackAt;
    if (head == 0) {
        head = 1;
    } else {
        head = 0;
        ++cylinder;
    }
    sector = first;
}

int D88Image::readSectors(int track, int c, int h, int r, int n, unsigned char* buffer, int length,
                          SectorPlace* places) {
    if (length <= 0 || n < 0 || n > kMaxSizeCode) return 0;
    int step = 128 << n;
    int total = 0;
    // A step is taken only after a sector was found, so c, h and r stay byte values: no overflow.
    for (SectorRun run = runFrom(track, c, h, r); total < length; run.advance()) {
        if (length - total < step) step = length - total;
        SectorPlace place;
        if (!locateSector(run.track(), run.c(), run.h(), run.r(), n, place) || readAt(place, buffer + total, step) < step)
            return total;
        if (places != nullptr) *places++ = place;
        total += step;
    }
    return total;
}

void D88Image::readTrackData(int track, unsigned char* buffer, RecordVisitor& visitor) {
    // As many records as the longest list of IDs: a count of 0 does not end this walk either.
    walkTrack(track, kMaxRecordsPerWalk + 1, [&](const RecordHeader& record) {
        const std::int64_t data = file.tell();
        const std::int64_t inFile = std::max<std::int64_t>(0, file.length() - data);
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(record.dataLength, inFile));
        if (static_cast<std::int64_t>(wanted) > dataLeft) {
            budgetSpent = true;
            return Walk::stop;
        }
        dataLeft -= static_cast<std::int64_t>(wanted);
        const std::size_t got = file.read(buffer, wanted);
        // Back to the end of the header, where the walk's own step over the data starts.
        file.seekTo(data);
        visitor.record(record.id, buffer, static_cast<int>(got));
        return Walk::next;
    }, WalkFrom());
}

int D88Image::readTrackIds(int track, unsigned char* buffer, int length) {
    if (length < kSectorIdLength) return 0;
    int total = 0;
    // A record whose count is 0 cannot end this walk; only the buffer's size or the file can.
    walkTrack(track, length / kSectorIdLength, [&](const RecordHeader& record) {
        std::memcpy(buffer + total, record.id, kSectorIdLength);
        total += kSectorIdLength;
        return Walk::next;
    }, WalkFrom());
    return total;
}

}  // namespace d88
