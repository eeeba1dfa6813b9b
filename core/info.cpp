/*
 * Decides whether a file is a D88 image at all and gathers the facts of one disk for reporting.
 * whyNotD88 tries every disk for a readable track and a disk A, then falls back on disk 0's header
 * bytes. Examiner::examine resets its own facts, selects the disk, and records its header,
 * readable tracks, truncation and disk A test, plus each file's run and digests. When asked, it
 * also records the content hash, the sector map and the track ID lists. Each call of either
 * function may leave a different disk selected on the image.
 */
#include "core/info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/digest.h"
#include "core/disk_a.h"

#include "d88/d88_image.h"

namespace d88cut {

namespace {

// Why the disks hold no track to read: said of disk 0, whose header every other one follows.
void sayWhyNoTrack(d88::D88Image& image, NotD88& why) {
    // The size field is 32 bits on the disk; read as the unsigned count of bytes it stands for.
    const auto size = static_cast<std::uint32_t>(image.currentDiskSize());
    // The cast makes a size field of 2^31 or more read as its large unsigned count, so 0x80000000
    // falls into the past-the-end branch instead of passing as negative. The branches are tested
    // in order: zero, shorter than the header, longer than the file, then the track entries.
    if (size == 0)
        std::snprintf(why.text, sizeof why.text, "disk 0's size field is 0");
    else if (size < static_cast<std::uint32_t>(d88::kHeaderLength))
        std::snprintf(why.text, sizeof why.text, "disk 0's size field, %u, ends before its %d-byte header does", size,
                      d88::kHeaderLength);
    else if (size > image.fileLength())
        std::snprintf(why.text, sizeof why.text, "disk 0's size field, %u, runs past the end of the file (%lld bytes)",
                      size, static_cast<long long>(image.fileLength()));
    else
        std::snprintf(why.text, sizeof why.text, "none of disk 0's track entries points at a record inside the file");
}

// Selects each disk in turn and stops at the first readable track, leaving that disk selected.
bool anyTrackReadable(d88::D88Image& image) {
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        image.selectDisk(disk);
        for (int track = 0; track < d88::kTrackCount; ++track)
            if (image.trackReadable(track)) return true;
    }
    return false;
}

bool anyDiskA(d88::D88Image& image, const DiskLayout& layout) {
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        image.selectDisk(disk);
        if (isDiskA(image, layout)) return true;
    }
    return false;
}

}  // namespace

NotD88 whyNotD88(d88::D88Image& image, const DiskLayout& layout) {
    NotD88 why;
    if (image.readError() != 0) return why;
    if (image.diskCount() == 0) {
        std::snprintf(why.text, sizeof why.text, "the file holds no whole disk header");
        return why;
    }
    if (anyTrackReadable(image)) {
        // A disk A anywhere makes the file an image, whatever its headers say.
        if (anyDiskA(image, layout) || image.readError() != 0) return why;
        // Without one, only the header bytes D88 writers set tell an image from other bytes
        // whose track entries happen to fall inside the file, as most large files' do.
        image.selectDisk(0);
        const int protect = image.writeProtectByte();
        const int media = image.mediaType();
        // The media byte is judged only when the write-protect byte passes; when both pass, the
        // reason stays empty and the file counts as an image.
        if (protect != 0x00 && protect != 0x10)
            std::snprintf(why.text, sizeof why.text,
                          "no disk A, and disk 0's write-protect byte is 0x%02x, neither 0x00 nor 0x10", protect);
        else if (mediaName(media) == nullptr)
            std::snprintf(why.text, sizeof why.text,
                          "no disk A, and disk 0's media byte is 0x%02x, none of 0x00, 0x10, 0x20, 0x30 and 0x40",
                          media);
        return why;
    }
    image.selectDisk(0);
    // Selecting disk 0 can fail a read, and then the reason stays empty, as for every read
    // failure.
    if (image.readError() != 0) return why;
    sayWhyNoTrack(image, why);
    return why;
}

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

const char* fileState(const DiskFacts& facts, int row) {
    return fileStateName(fileStateOf(facts.fileBytes[row], facts.layout.file(row).size));
}

// The facts are reset first, so nothing of an earlier disk survives into this one.
const DiskFacts& Examiner::examine(d88::D88Image& image, int disk, const InfoOptions& options) {
    facts = DiskFacts();
    facts.layout = layout;
    image.selectDisk(disk);
    image.setSectorRange(d88::kFirstSector, d88::kLastSector);
    facts.index = disk;
    facts.offset = image.currentDiskOffset();
    facts.size = image.currentDiskSize();
    facts.media = image.mediaType();
    facts.writeProtected = image.writeProtected();
    // Copies one byte fewer than the field holds, so the last byte stays the NUL the reset left.
    std::memcpy(facts.label, image.diskLabel(), sizeof facts.label - 1);
    for (int track = 0; track < d88::kTrackCount; ++track) {
        if (!image.trackReadable(track)) continue;
        ++facts.readableTracks;
        // highestReadable stays -1 when no track is readable.
        facts.highestReadable = track;
    }
    // The end is summed in 64 bits, so an offset plus a size near the int limit cannot overflow. A
    // size of 0 never counts as truncated.
    const std::int64_t end = static_cast<std::int64_t>(facts.offset) + facts.size;
    facts.truncated = facts.size > 0 && end > image.fileLength();
    facts.present = image.fileLength() - facts.offset;
    facts.diskA = isDiskA(image, layout);
    if (!facts.diskA) facts.whyNotDiskA = whyNotDiskA(image, layout);
    for (int row = 0; row < layout.fileCount() && facts.diskA; ++row) {
        const auto size = static_cast<std::size_t>(layout.file(row).size);
        // Every file's run reuses the one runBuffer. The digests cover the file's full size even
        // when the run stopped short, and a missing file keeps empty digest strings.
        facts.fileBytes[row] = readCutRun(image, layout.file(row), runBuffer);
        if (!options.hashes || facts.fileBytes[row] == 0) continue;
        std::snprintf(facts.fileCrc32[row], sizeof facts.fileCrc32[row], "%08x",
                      static_cast<unsigned>(crc32(0, runBuffer, size)));
        Sha1 sha1;
        sha1.update(runBuffer, size);
        sha1.finish(facts.fileSha1[row]);
    }
    if (options.hashes) hashContent(image);
    if (options.map) {
        if (facts.diskA) markExtents(image);
        // At least 80 rows, more when a higher track is readable: for example, a highest readable
        // track of 83 gives 84 rows, and the loop stays within kTrackCount.
        facts.mapRows = std::max(kMapTracks, facts.highestReadable + 1);
        for (int track = 0; track < facts.mapRows && track < d88::kTrackCount; ++track) {
            mapRow(image, track, facts.diskA, facts.map[track]);
            if (!facts.diskA) continue;
            for (int column = 0; column < kMapColumns; ++column)
                facts.mapFiles[track][column] = extent[track][column] == 0 ? '.' : extent[track][column];
        }
    }
    if (options.tracks) listTracks(image);
    facts.recordBudgetSpent = image.recordBudgetSpent();
    facts.readError = image.readError();
    return facts;
}

// Every sector of a file's extent, stepped as its run steps, whether or not a run reaches it;
// each marked with its file's first letter.
void Examiner::markExtents(d88::D88Image& image) {
    // Steps size / kSectorLength sectors per file and ignores steps outside the map. Where extents
    // overlap, a later file's letter replaces an earlier one's.
    std::memset(extent, 0, sizeof extent);
    for (int row = 0; row < layout.fileCount(); ++row) {
        const LayoutFile& entry = layout.file(row);
        d88::SectorRun run = cutRun(image, entry);
        for (int step = 0; step < entry.size / d88::kSectorLength; ++step, run.advance()) {
            const int column = run.r() - d88::kFirstSector;
            if (run.track() >= 0 && run.track() < d88::kTrackCount && column >= 0 && column < kMapColumns)
                extent[run.track()][column] = entry.name[0];
        }
    }
}

// One map row: each sector read as a run would read it, with the file letters of disk A.
void Examiner::mapRow(d88::D88Image& image, int track, bool withFiles, char (&row)[kMapColumns + 1]) {
    for (int column = 0; column < kMapColumns; ++column) {
        const int r = d88::kFirstSector + column;
        d88::SectorPlace place;
        char mark = '-';
        if (image.locateSector(track, d88::cylinderOf(track), d88::headOf(track), r, d88::kSectorSizeCode, place))
            mark = place.length >= d88::kSectorLength ? '.' : 's';
        const char letter = track < d88::kTrackCount && withFiles ? extent[track][column] : 0;
        // Within a file's extent, a whole sector shows the file's letter and a missing or short
        // one shows '!'. For example, letter 'A' over '.' gives 'A', and over '-' gives '!'.
        row[column] = letter == 0 ? mark : mark == '.' ? letter : '!';
    }
    row[kMapColumns] = '\0';
}

void Examiner::hashContent(d88::D88Image& image) {
    struct Hasher final : d88::RecordVisitor {
        Sha1 sha1;
        // The ID argument is ignored: only record data goes into the digest, so it does not depend
        // on the header fields.
        void record(const unsigned char*, const unsigned char* data, int length) override {
            sha1.update(data, static_cast<std::size_t>(length));
        }
    } hasher;
    for (int track = 0; track < d88::kTrackCount; ++track)
        if (image.trackReadable(track)) image.readTrackData(track, dataBuffer, hasher);
    hasher.sha1.finish(facts.contentSha1);
}

void Examiner::listTracks(d88::D88Image& image) {
    for (int track = 0; track < d88::kTrackCount; ++track) {
        if (!image.trackReadable(track)) continue;
        TrackIds& list = facts.tracks[facts.trackLists++];
        // The count comes from the bytes the walk wrote divided by the ID length, while only the
        // first listed() IDs are kept in the list.
        const int length = image.readTrackIds(track, trackIds, static_cast<int>(sizeof trackIds));
        list.track = track;
        list.count = length / d88::kSectorIdLength;
        std::memcpy(list.ids, trackIds, static_cast<std::size_t>(list.listed()) * d88::kSectorIdLength);
    }
}

}  // namespace d88cut
