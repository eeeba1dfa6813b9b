#include "core/put.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace d88cut {

namespace {

// What the reader reads of a disk outside its files' tracks: its header and boot sector, a
// page from the disk's start.
constexpr std::int64_t kPage = 4096;
// Fresh bytes closer than this join: a gap smaller than a block is copied fresh anyway.
constexpr std::int64_t kJoinGap = 4096;

// The hold on the image that a replacing put keeps from before its first read to after its
// rename, so that a second put waits and then works on the first one's result.
class ImageHold {
public:
    explicit ImageHold(platform::FileSystem& files) : system(files) {}
    ~ImageHold() { system.unlock(lock); }
    ImageHold(const ImageHold&) = delete;
    ImageHold& operator=(const ImageHold&) = delete;
    // Waits for the hold while the request's limit and the reporter allow; EWOULDBLOCK when
    // they do not.
    int take(const PutRequest& request, PutReporter& reporter) {
        Wait wait(request.waitLimit, reporter);
        return system.lockForReplacing(request.image, lock, &wait);
    }

private:
    class Wait final : public platform::LockWait {
    public:
        Wait(std::int64_t waitLimit, PutReporter& told) : limit(waitLimit), reporter(told) {}
        bool keepWaiting(std::int64_t waited) override {
            return (limit < 0 || waited < limit) && reporter.waiting(waited);
        }

    private:
        std::int64_t limit;
        PutReporter& reporter;
    };

    platform::FileSystem& system;
    platform::Lock lock = platform::kNoLock;
};

}  // namespace

void PutProblem::keepFailure(const WriteFailure& report) {
    failure = report;
    std::snprintf(failedTemporary, sizeof failedTemporary, "%s", report.temporary);
    failure.temporary = failedTemporary;
}

bool PutOutcome::anyChange() const {
    for (int target = 0; target < targetCount; ++target)
        for (int row = 0; row < layout.fileCount(); ++row)
            if (putting[row] && !unchanged[target][row]) return true;
    return false;
}

bool Putter::refuse(PutProblem::Kind kind) {
    outcome.problem.kind = kind;
    return false;
}

// Reads a layout file whole: its NAME as given, or its own name, inside the directory.
// Answers false for a refusal; loaded says whether the file was there.
bool Putter::loadFile(const PutRequest& request, int row, bool mayBeAbsent, bool& loaded) {
    const LayoutFile& entry = layout().file(row);
    const char* name = request.paths[row] != nullptr ? request.paths[row] : entry.name;
    PutProblem& problem = outcome.problem;
    char* path = filePath[row];
    loaded = false;
    fileInMemory[row] = request.fileBytes[row].has_value();
    if (fileInMemory[row]) {
        std::snprintf(path, platform::kLongestPath + 1, "%s", name);
        loaded = takeFileBytes(request, row);
        return loaded;
    }
    if (const int error = platform::joinPath(request.directory, name, path, platform::kLongestPath + 1); error != 0) {
        problem.path = name;
        problem.directory = request.directory;
        problem.error = error;
        return refuse(PutProblem::Kind::fileNameTooLong);
    }
    platform::File file = platform::kNoFile;
    std::int64_t length = 0;
    int error = system->openForReading(path, true, file, fileIdentity[row], length);
    if (error == ENOENT && mayBeAbsent) return true;
    if (error == 0 && length != entry.size) {
        system->closeFile(file);
        return refuseWrongSize(row, length);
    }
    std::size_t got = 0;
    if (error == 0) error = system->readAt(file, dataOf(row), static_cast<std::size_t>(entry.size), 0, got);
    // A file that shrank since it was measured cannot be put whole.
    if (error == 0 && got != static_cast<std::size_t>(entry.size)) error = EIO;
    system->closeFile(file);
    if (error != 0) {
        problem.path = path;
        problem.error = error;
        return refuse(PutProblem::Kind::fileUnreadable);
    }
    outcome.putting[row] = true;
    loaded = true;
    return true;
}

// A layout file of another length than its run holds, under the name it was given as.
bool Putter::refuseWrongSize(int row, std::int64_t length) {
    outcome.problem.path = filePath[row];
    outcome.problem.size = length;
    outcome.problem.row = row;
    return refuse(PutProblem::Kind::fileWrongSize);
}

// A file handed over as bytes: checked as a file read from a path is.
bool Putter::takeFileBytes(const PutRequest& request, int row) {
    const LayoutFile& entry = layout().file(row);
    const std::span<const unsigned char> bytes = *request.fileBytes[row];
    if (bytes.size() != static_cast<std::size_t>(entry.size))
        return refuseWrongSize(row, static_cast<std::int64_t>(bytes.size()));
    std::memcpy(dataOf(row), bytes.data(), bytes.size());
    outcome.putting[row] = true;
    return true;
}

bool Putter::loadFiles(const PutRequest& request) {
    bool any = false;
    for (int row = 0; row < layout().fileCount(); ++row) {
        if (request.anyChosen && !request.chosen[row]) continue;
        bool loaded = false;
        if (!loadFile(request, row, !request.anyChosen, loaded)) return false;
        any = any || loaded;
    }
    if (any) return true;
    outcome.problem.directory = request.directory;
    return refuse(PutProblem::Kind::noFiles);
}

// A failed read of the image answers like its end; nothing found after one can be trusted.
bool Putter::readFailed(const d88::D88Image& from, const char* path) {
    if (from.readError() == 0) return false;
    outcome.problem.path = path;
    outcome.problem.error = from.readError();
    refuse(PutProblem::Kind::readFailed);
    return true;
}

void Putter::noteRecordBudget(const d88::D88Image& from) {
    const int disk = from.currentDisk();
    if (disk < 0 || budgetSaid[disk] || !from.recordBudgetSpent()) return;
    budgetSaid[disk] = true;
    outcome.budgetDisks[outcome.budgetDiskCount++] = disk;
}

// Reads a file's run on the current disk, which is target, once: whether it is the first
// target's, whether the disk holds it already, and otherwise where each of its steps goes
// (unless an earlier placement was refused: placing keeps the first refusal).
void Putter::planFile(int target, int row, bool compare, PutProblem& placing) {
    const LayoutFile& entry = layout().file(row);
    const auto size = static_cast<std::size_t>(entry.size);
    holdCutRun(image, entry, heldTracks);
    const int got = readCutRun(image, entry, compareBuffer, stepPlaces);
    noteRecordBudget(image);
    unsigned char* first = firstTargetFiles + layout().offsetOf(row);
    if (target == 0) {
        std::memcpy(first, compareBuffer, size);
    } else if (compare && std::memcmp(first, compareBuffer, size) != 0) {
        int& count = outcome.differingCount[row];
        if (count == 0) outcome.differing[row][count++] = outcome.targetDisks[0];
        outcome.differing[row][count++] = outcome.targetDisks[target];
    }
    const bool unchanged = got == entry.size && std::memcmp(compareBuffer, dataOf(row), size) == 0;
    outcome.unchanged[target][row] = unchanged;
    // What the disk's own reads covered, for the read back to tell whether a write reached it.
    held[target][row] = {image.heldFrom(), image.heldUntil(), image.readsStayedHeld()};
    if (unchanged || placing.kind != PutProblem::Kind::none) return;
    if (!placeFile(outcome.targetDisks[target], row, got / d88::kSectorLength)) {
        placing = outcome.problem;
        outcome.problem = PutProblem();
    }
}

// One pass over the disks, each read once: which are the targets (every disk A, or the one
// chosen), whether they agree on each file, what each holds already and where the rest goes.
bool Putter::planDisks(const PutRequest& request) {
    const bool single = request.disk != PutRequest::kEveryDiskA && request.disk != PutRequest::kAllDisksA;
    if (single) {
        outcome.problem.choice = chooseDiskA(image, request.disk, layout());
        noteRecordBudget(image);
        if (outcome.problem.choice.kind != DiskChoice::Kind::diskA) {
            outcome.problem.disk = request.disk;
            outcome.problem.path = request.image;
            return refuse(PutProblem::Kind::diskNotChosen);
        }
    }
    // Different disk A's are different games or versions: a file put into all would be a guess,
    // unless the user asked for every one of them.
    const bool mustAgree = request.disk == PutRequest::kEveryDiskA;
    PutProblem placing;
    const int from = single ? request.disk : 0;
    const int until = single ? request.disk + 1 : image.diskCount();
    for (int disk = from; disk < until; ++disk) {
        if (!single) {
            image.selectDisk(disk);
            const bool diskA = isDiskA(image, layout());
            noteRecordBudget(image);
            if (readFailed(image, request.image)) return false;
            if (!diskA) continue;
        }
        const int target = outcome.targetCount++;
        outcome.targetDisks[target] = disk;
        diskStarts[target] = image.currentDiskOffset();
        image.setSectorRange(d88::kFirstSector, d88::kLastSector);
        for (int row = 0; row < layout().fileCount(); ++row)
            if (outcome.putting[row]) planFile(target, row, mustAgree, placing);
        if (readFailed(image, request.image)) return false;
    }
    image.releaseTracks();
    if (outcome.targetCount == 0) return refuse(PutProblem::Kind::noDiskA);
    for (int row = 0; row < layout().fileCount(); ++row)
        if (outcome.differingCount[row] > 0) return refuse(PutProblem::Kind::disksDiffer);
    // A sector that cannot take a file is said once the disks are known to agree.
    if (placing.kind != PutProblem::Kind::none) {
        outcome.problem = placing;
        return false;
    }
    return true;
}

// Finds every step of one file's run on the current disk, by the very rules d88cut reads it
// with; each must hold a whole sector inside the file and inside the disk. The first known
// steps are where the file's read found them (stepPlaces): only the others are looked for.
bool Putter::placeFile(int disk, int row, int known) {
    const LayoutFile& entry = layout().file(row);
    d88::SectorRun run = cutRun(image, entry);
    // The step that cannot take its sector is said with its disk, file, track and sector.
    const auto refuseStep = [&](PutProblem::Kind kind) {
        outcome.problem.disk = disk;
        outcome.problem.row = row;
        outcome.problem.track = run.track();
        outcome.problem.sector = run.r();
        return refuse(kind);
    };
    for (int step = 0; step < entry.size / d88::kSectorLength; ++step, run.advance()) {
        d88::SectorPlace place = step < known ? stepPlaces[step] : d88::SectorPlace();
        const bool found =
            step < known || image.locateSector(run.track(), run.c(), run.h(), run.r(), d88::kSectorSizeCode, place);
        noteRecordBudget(image);
        if (readFailed(image, imageName)) return false;
        if (!found) return refuseStep(PutProblem::Kind::sectorMissing);
        // The located length counts only the bytes inside the file, so the output never grows.
        if (place.length < d88::kSectorLength) {
            outcome.problem.bytes = place.length;
            return refuseStep(PutProblem::Kind::sectorShort);
        }
        // A track table may point into the bytes of another disk, which reads fine but must
        // never be written as this disk's.
        const std::int64_t diskStart = image.currentDiskOffset();
        const std::int64_t diskEnd = diskStart + image.currentDiskSize();
        if (place.offset < diskStart || place.offset + d88::kSectorLength > diskEnd)
            return refuseStep(PutProblem::Kind::outsideDisk);
        placements[placementCount++] = {place.offset, dataOf(row) + step * d88::kSectorLength, disk, row};
    }
    return true;
}

// The output may not be one of the files it is made from.
bool Putter::outputIsAnInput(const char* output) const {
    for (int row = 0; row < layout().fileCount(); ++row)
        if (outcome.putting[row] && !fileInMemory[row] && system->namesFile(output, fileIdentity[row])) return true;
    return false;
}

// Reads the output's bytes from low to high, puts the placements first..last over them in
// their order, and writes the bytes back: one read and one write for many sectors.
int Putter::patchSpan(platform::File to, int first, int last, std::int64_t low, std::int64_t high) {
    const auto length = static_cast<std::size_t>(high - low);
    std::size_t got = 0;
    if (const int error = system->readAt(to, copyBuffer, length, low, got); error != 0) return error;
    if (got != length) return EIO;  // the copy is shorter than the image
    for (int index = first; index < last; ++index)
        std::memcpy(copyBuffer + (placements[index].offset - low), placements[index].data, d88::kSectorLength);
    return system->writeAt(to, copyBuffer, length, low);
}

// Writes the placements in their order, gathering neighbours into spans that fit the buffer.
int Putter::writeSectors(platform::File to) {
    for (int first = 0; first < placementCount;) {
        std::int64_t low = placements[first].offset;
        std::int64_t high = low + d88::kSectorLength;
        int last = first + 1;
        for (; last < placementCount; ++last) {
            const std::int64_t from = std::min(low, placements[last].offset);
            const std::int64_t until = std::max(high, placements[last].offset + d88::kSectorLength);
            if (until - from > static_cast<std::int64_t>(sizeof copyBuffer)) break;
            low = from;
            high = until;
        }
        if (const int error = patchSpan(to, first, last, low, high); error != 0) return error;
        first = last;
    }
    return 0;
}

// Whether each placement lies past the one before, none overlapping: then copied bytes can be
// patched in one sweep, and the order they are written in does not matter.
bool Putter::placementsAscend() const {
    for (int index = 1; index < placementCount; ++index)
        if (placements[index].offset < placements[index - 1].offset + d88::kSectorLength) return false;
    return true;
}

// The placements put over fresh bytes as they are copied, in ascending order.
class Putter::SectorPatch final : public platform::FreshPatch {
public:
    explicit SectorPatch(const Putter& owner) : putter(owner) {}
    void patch(std::int64_t offset, unsigned char* bytes, std::size_t length) override {
        const std::int64_t end = offset + static_cast<std::int64_t>(length);
        while (next < putter.placementCount && putter.placements[next].offset + d88::kSectorLength <= offset) ++next;
        for (int index = next; index < putter.placementCount && putter.placements[index].offset < end; ++index) {
            const Placement& placement = putter.placements[index];
            const std::int64_t low = std::max(offset, placement.offset);
            const std::int64_t high = std::min(end, placement.offset + d88::kSectorLength);
            std::memcpy(bytes + (low - offset), placement.data + (low - placement.offset), static_cast<std::size_t>(high - low));
        }
    }

private:
    const Putter& putter;
    int next = 0;
};

// The bytes to copy fresh rather than share with the image: every sector written, the tracks
// of each file the read back reads, which are then in memory, and the disks' first pages that
// lie next to them. Sorted and merged into freshExtents; answers how many, or -1 when they are
// too scattered to be worth it.
int Putter::gatherFreshExtents(std::int64_t length) {
    int count = 0;
    const auto add = [&](std::int64_t low, std::int64_t high) {
        // Neighbours, a run's sectors, join.
        platform::Extent* last = count > 0 ? &freshExtents[count - 1] : nullptr;
        if (last != nullptr && low >= last->from && low <= last->until + kJoinGap)
            last->until = std::max(last->until, high);
        else if (count < kMostFreshExtents)
            freshExtents[count++] = {low, high};
        else
            count = kMostFreshExtents + 1;
    };
    for (int target = 0; target < outcome.targetCount && count <= kMostFreshExtents; ++target)
        for (int row = 0; row < layout().fileCount(); ++row)
            if (mustReadBack(target, row) && held[target][row].until > held[target][row].from)
                add(held[target][row].from, held[target][row].until);
    for (int index = 0; index < placementCount && count <= kMostFreshExtents; ++index)
        add(placements[index].offset, placements[index].offset + d88::kSectorLength);
    if (count > kMostFreshExtents) return -1;
    std::sort(freshExtents, freshExtents + count,
              [](const platform::Extent& a, const platform::Extent& b) { return a.from < b.from; });
    return takeInDiskStarts(mergeFreshExtents(count, length), length);
}

// Merges the sorted fresh extents where they meet, each cut to the output's length.
int Putter::mergeFreshExtents(int count, std::int64_t length) {
    int merged = 0;
    for (int index = 0; index < count; ++index) {
        const platform::Extent extent = {std::max<std::int64_t>(0, freshExtents[index].from),
                                         std::min(length, freshExtents[index].until)};
        if (extent.until <= extent.from) continue;
        if (merged > 0 && extent.from <= freshExtents[merged - 1].until)
            freshExtents[merged - 1].until = std::max(freshExtents[merged - 1].until, extent.until);
        else
            freshExtents[merged++] = extent;
    }
    return merged;
}

// The read back reads each disk's first page before its files. Where that page lies next to
// fresh bytes it is copied fresh with them, at no range more to share; the others are read
// ahead while the fresh bytes are written (shared, they are not in memory for the output).
int Putter::takeInDiskStarts(int merged, std::int64_t length) {
    readAheadCount = 0;
    platform::Extent* end = freshExtents + merged;
    for (int target = 0; target < outcome.targetCount; ++target) {
        const platform::Extent page = {diskStarts[target], std::min(length, diskStarts[target] + kPage)};
        // The first extent that ends near or past the page's start; the one before ends short of it.
        platform::Extent* near =
            std::lower_bound(freshExtents, end, page.from,
                             [](const platform::Extent& extent, std::int64_t at) { return extent.until + kJoinGap < at; });
        if (near == end || near->from > page.until + kJoinGap) {
            readAheads[readAheadCount++] = page;
            continue;
        }
        near->from = std::min(near->from, page.from);
        near->until = std::max(near->until, page.until);
        // The page may reach the extents after it: they join, and the list stays sorted and apart.
        platform::Extent* next = near + 1;
        for (; next != end && next->from <= near->until; ++next) near->until = std::max(near->until, next->until);
        end = std::copy(next, end, near + 1);
    }
    return static_cast<int>(end - freshExtents);
}

// Copies the image into the new output: sharing every block but the fresh ones where the file
// system can (a block shared and then written would be copied whole first), else as a whole.
// sectorsWritten says whether the placements went in with the copy.
int Putter::copyImage(platform::File to, bool& sectorsWritten) {
    const platform::File from = image.fileHandle();
    const std::int64_t length = image.fileLength();
    sectorsWritten = false;
    const int fresh = gatherFreshExtents(length);
    if (fresh >= 0) {
        // Overlapping placements (a hostile layout) are written over the copy in their order.
        SectorPatch patch(*this);
        const bool ascend = placementsAscend();
        const int error = system->copyAround(from, to, length, {freshExtents, static_cast<std::size_t>(fresh)},
                                               {readAheads, static_cast<std::size_t>(readAheadCount)},
                                               ascend ? &patch : nullptr);
        sectorsWritten = error == 0 && ascend;
        if (error != ENOTSUP) return error;
    }
    return system->copyFile(from, to, length);
}

// The row of the file whose sectors cover disk's boot sector, as located in the image, or -1.
int Putter::fileOverBootSector(int disk) {
    image.selectDisk(disk);
    d88::SectorPlace boot;
    if (!image.locateSector(d88::kBootTrack, d88::cylinderOf(d88::kBootTrack), d88::headOf(d88::kBootTrack),
                            d88::kBootSector, d88::kSectorSizeCode, boot))
        return -1;
    for (int index = 0; index < placementCount; ++index) {
        const Placement& placement = placements[index];
        if (placement.disk == disk && placement.offset < boot.offset + layout().bootReadLength() &&
            boot.offset < placement.offset + d88::kSectorLength)
            return placement.row;
    }
    return -1;
}

// Whether the current disk of the new output, disk, is still disk A, by d88cut's own test.
bool Putter::staysDiskA(const char* output, int disk) {
    const bool diskA = isDiskA(readBack, layout());
    noteRecordBudget(readBack);
    if (readFailed(readBack, output)) return false;
    if (diskA) return true;
    outcome.problem.row = fileOverBootSector(disk);
    outcome.problem.disk = disk;
    return refuse(PutProblem::Kind::unmakesDiskA);
}

// Reads one file back from the current disk of the new output as d88cut would, and compares.
bool Putter::readsBackFile(const char* output, int disk, int row) {
    const LayoutFile& entry = layout().file(row);
    const int got = readCutRun(readBack, entry, compareBuffer);
    noteRecordBudget(readBack);
    if (readFailed(readBack, output)) return false;
    const unsigned char* given = dataOf(row);
    const auto size = static_cast<std::size_t>(entry.size);
    if (got == entry.size && std::memcmp(compareBuffer, given, size) == 0) return true;
    // Only a file that reads back wrong is searched for where.
    int at = 0;
    while (at < entry.size && compareBuffer[at] == given[at]) ++at;
    PutProblem& problem = outcome.problem;
    problem.path = output;
    problem.disk = disk;
    problem.row = row;
    if (got < entry.size && at >= got) {
        problem.bytes = got;
        return refuse(PutProblem::Kind::readBackShort);
    }
    problem.bytes = at;
    return refuse(PutProblem::Kind::readBackDiffers);
}

// Reads the new output as d88cut would: every target disk still disk A, every file as given,
// each disk selected once. A disk that is no longer disk A is said before any file that reads
// back wrong, wherever it stands.
bool Putter::readsBackAsGiven(const char* output, const char* temporary) {
    // The new output's pages are mostly not in memory (shared with the image, or written back
    // already): what the read back needs outside the files' tracks is a header and a boot
    // sector a disk, read so, a page each.
    readBack.readInBlocksOf(static_cast<std::size_t>(kPage));
    if (!readBack.open(temporary)) {
        outcome.problem.path = output;
        outcome.problem.error = readBack.openError();
        return refuse(PutProblem::Kind::readBackUnopenable);
    }
    bool same = !readFailed(readBack, output);
    PutProblem fileProblem;
    for (int target = 0; target < outcome.targetCount && same; ++target) {
        const int disk = outcome.targetDisks[target];
        readBack.selectDisk(disk);
        readBack.setSectorRange(d88::kFirstSector, d88::kLastSector);
        same = staysDiskA(output, disk);
        for (int row = 0; row < layout().fileCount() && same && fileProblem.kind == PutProblem::Kind::none; ++row) {
            if (!mustReadBack(target, row)) continue;
            holdCutRun(readBack, layout().file(row), heldTracks);
            if (readsBackFile(output, disk, row)) continue;
            // A failed read ends the read back at once; a file that differs waits for the disks.
            if (outcome.problem.kind == PutProblem::Kind::readFailed) {
                same = false;
                break;
            }
            fileProblem = outcome.problem;
            outcome.problem = PutProblem();
        }
    }
    readBack.open(nullptr);
    if (same && fileProblem.kind != PutProblem::Kind::none) {
        outcome.problem = fileProblem;
        same = false;
    }
    return same;
}

// A file written to a disk is read back. One the disk held already was not written, and
// reads back as it read before unless a write reached the bytes its reads covered, or the
// disk's header that leads to them; where those bytes are not known, it is read back too.
bool Putter::mustReadBack(int target, int row) const {
    if (!outcome.putting[row]) return false;
    const HeldBytes& covered = held[target][row];
    if (!outcome.unchanged[target][row] || !covered.clean) return true;
    const std::int64_t header = diskStarts[target];
    for (int index = 0; index < placementCount; ++index) {
        const std::int64_t low = placements[index].offset;
        const std::int64_t high = low + d88::kSectorLength;
        if ((low < covered.until && covered.from < high) || (low < header + d88::kHeaderLength && header < high))
            return true;
    }
    return false;
}

// Whether the image is still the very file that was read, with the same length and times:
// another program may have written it in place, or renamed another file over it.
bool Putter::imageUnchanged(const PutRequest& request) {
    // Bytes in memory are the caller's to keep unchanged.
    if (request.imageBytes) return true;
    platform::FileVersion now;
    const int error = system->versionOf(request.image, now);
    if (error == 0 && now == imageVersion) return true;
    outcome.problem.path = request.image;
    // A look that failed says nothing of a change: it is said as what it is.
    if (error != 0 && error != ENOENT) {
        outcome.problem.error = error;
        return refuse(PutProblem::Kind::readFailed);
    }
    return refuse(PutProblem::Kind::imageChangedWhilePut);
}

// Writes the new image beside output, reads it back, reports, and only then replaces output:
// a report that cannot be written leaves everything as it was.
bool Putter::writeOutput(const PutRequest& request, const char* output, PutReporter& reporter) {
    SafeOutput out(request.temporaryTag, *system);
    PutProblem& problem = outcome.problem;
    const bool fromMemory = request.imageBytes.has_value();
    // The image is copied from the very file the put read, opened once (copyImage): no second
    // open of its name could reach another file.
    const platform::FileIdentity& identity = image.fileIdentity();
    const auto writeFailed = [&](int error) {
        out.abandon();
        problem.path = output;
        problem.keepFailure(out.failureReport());
        if (error != 0) problem.failure.error = error;
        return refuse(PutProblem::Kind::writeFailed);
    };
    // Refused after the temporary file was made: it is removed, or said to be left behind.
    const auto abandoned = [&] {
        out.abandon();
        problem.leftover = out.leftoverReason();
        if (problem.leftover != 0) std::snprintf(problem.temporary, sizeof problem.temporary, "%s", out.temporaryPath());
        return false;
    };
    // With -o, the output is never the image itself, under whatever name.
    if (!out.begin(output, request.output != nullptr && !fromMemory ? &identity : nullptr)) return writeFailed(0);
    int error = 0;
    if (fromMemory && !out.write(request.imageBytes->data(), request.imageBytes->size())) return writeFailed(0);
    bool sectorsWritten = false;
    if (!fromMemory) error = copyImage(out.file(), sectorsWritten);
    if (error == 0 && !sectorsWritten) error = writeSectors(out.file());
    if (error != 0) return writeFailed(error);
    if (!readsBackAsGiven(output, out.temporaryPath())) return abandoned();
    // The image may be replaced: the new one must be on the disk before the rename.
    if (!out.finish(true)) return writeFailed(0);
    if (!imageUnchanged(request)) return abandoned();
    if (!reporter.report(outcome, false)) {
        refuse(PutProblem::Kind::reportFailed);
        return abandoned();
    }
    // Nothing more is read from the image: closed, it can be replaced on every platform.
    image.open(nullptr);
    // Once more just before the rename, which makes a change made while the report was written
    // the only one that can still be lost, and only to a writer that takes no lock.
    if (!imageUnchanged(request)) return abandoned();
    // Said after the report, whose "wrote" it takes back: on Windows another program that has
    // the image open can refuse the rename even after the platform's retries.
    if (!out.replace()) {
        problem.path = output;
        problem.keepFailure(out.failureReport());
        return refuse(PutProblem::Kind::replaceFailed);
    }
    outcome.directorySyncError = out.directorySyncError();
    return true;
}


// Opens the image, from its file or its bytes, once any hold on it is taken (heldError says why
// it could not be).
bool Putter::openImage(const PutRequest& request, int heldError) {
    PutProblem& problem = outcome.problem;
    int error = heldError;
    // Each file's tracks are held whole when read: outside them a put reads a header and a
    // boot sector a disk, a page each.
    image.readInBlocksOf(static_cast<std::size_t>(kPage));
    if (request.imageBytes) {
        image.openBytes(*request.imageBytes);
        return !readFailed(image, request.image);
    }
    if (error == EWOULDBLOCK) {
        problem.path = request.image;
        return refuse(PutProblem::Kind::imageHeld);
    }
    if (error == 0) error = system->versionOf(request.image, imageVersion);
    if (error == 0 && !image.open(request.image)) error = image.openError();
    if (error != 0) {
        problem.path = request.image;
        problem.error = error;
        return refuse(PutProblem::Kind::imageUnopenable);
    }
    if (readFailed(image, request.image)) return false;
    if (!(image.fileIdentity() == imageVersion.identity) || image.fileLength() != imageVersion.length) {
        problem.path = request.image;
        return refuse(PutProblem::Kind::imageChanged);
    }
    return true;
}

const PutOutcome& Putter::put(const PutRequest& request, PutReporter& reporter) {
    outcome = PutOutcome();
    outcome.layout = request.layout;
    placementCount = 0;
    std::fill(std::begin(budgetSaid), std::end(budgetSaid), false);
    imageName = request.image;
    const char* output = request.output != nullptr ? request.output : request.image;
    outcome.output = output;
    PutProblem& problem = outcome.problem;
    const bool fromMemory = request.imageBytes.has_value();
    if (fromMemory && request.output == nullptr && !request.dryRun) {
        problem.path = request.image;
        refuse(PutProblem::Kind::noImageFile);
        return outcome;
    }
    // An image that is not there is said first: the files wait for it.
    platform::FileVersion there;
    if (!fromMemory) {
        if (const int error = system->versionOf(request.image, there); error != 0) {
            problem.path = request.image;
            problem.error = error;
            refuse(PutProblem::Kind::imageUnopenable);
            return outcome;
        }
    }
    if (!loadFiles(request)) return outcome;
    // A put that replaces the image holds it from before its first read until its rename.
    ImageHold hold(*system);
    const bool replacing = request.output == nullptr && !request.dryRun;
    if (!openImage(request, replacing ? hold.take(request, reporter) : 0)) return outcome;
    outcome.moreDisks = image.hasMoreDisks();
    if (!planDisks(request)) return outcome;
    // An image that no file changes is not rewritten: the same file, the same times. An output
    // of its own is written all the same: the user asked for it.
    outcome.writes = request.output != nullptr || outcome.anyChange();
    problem.path = output;
    // Bytes with no output are only ever a dry run: nothing is written anywhere.
    const bool outputIsFile = request.output != nullptr || !fromMemory;
    if (outputIsFile && outputIsAnInput(output)) {
        refuse(PutProblem::Kind::outputIsInput);
        return outcome;
    }
    if (request.output != nullptr && !fromMemory && system->namesFile(request.output, image.fileIdentity())) {
        refuse(PutProblem::Kind::outputIsImage);
        return outcome;
    }
    problem.path = nullptr;
    if (request.dryRun || !outcome.writes) {
        if (!reporter.report(outcome, request.dryRun)) refuse(PutProblem::Kind::reportFailed);
        return outcome;
    }
    writeOutput(request, output, reporter);
    return outcome;
}

}  // namespace d88cut
