#include "core/cut.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/digest.h"
#include "core/disk_a.h"
#include "d88/d88_image.h"

namespace d88cut {

namespace {

// A cut file is written into the output directory under its own name, never elsewhere.
int checkCutName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || platform::lastComponent(name) != name) return EINVAL;
    // A cut file's name must fit in a directory entry; its temporary name is shortened to fit.
    if (length > platform::longestFileName()) return ENAMETOOLONG;
    return 0;
}

void digest(FileCut& file, const unsigned char* data) {
    const auto size = static_cast<std::size_t>(file.size);
    std::snprintf(file.crc32, sizeof file.crc32, "%08x", static_cast<unsigned>(crc32(0, data, size)));
    Sha1 sha1;
    sha1.update(data, size);
    sha1.finish(file.sha1);
}

}  // namespace

// A failed write, its paths kept in the slot of its file.
void Cutter::refuse(FileCut& file, int slot, const char* path, int error, const WriteFailure* failure) {
    file.outcome = CutOutcome::failed;
    std::snprintf(failedPath[slot], sizeof failedPath[slot], "%s", path);
    file.path = failedPath[slot];
    file.failure = failure != nullptr ? *failure : WriteFailure();
    if (error != 0) file.failure.error = error;
    std::snprintf(failedTemporary[slot], sizeof failedTemporary[slot], "%s", file.failure.temporary);
    file.failure.temporary = failedTemporary[slot];
}

bool DiskCut::anyWriteFailed() const {
    for (int row = 0; row < files; ++row)
        if (file[row].outcome == CutOutcome::failed) return true;
    return false;
}

d88::SectorRun cutRun(const d88::D88Image& image, const LayoutFile& entry) {
    return image.runFrom(entry.track, d88::cylinderOf(entry.track), d88::headOf(entry.track), entry.sector);
}

bool holdCutRun(d88::D88Image& image, const LayoutFile& entry, std::span<unsigned char> window) {
    d88::SectorRun run = cutRun(image, entry);
    const int first = run.track();
    for (int step = 1; step < entry.size / d88::kSectorLength; ++step) run.advance();
    return image.holdTracks(first, run.track(), window);
}

int readRunAsCut(d88::D88Image& image, int track, int c, int h, int r, int n, unsigned char* buffer, int length,
                 d88::SectorPlace* places) {
    if (length <= 0) return 0;
    const int got = image.readSectors(track, c, h, r, n, buffer, length, places);
    // A whole run overwrites the buffer; one that stops early is read again into a cleared one,
    // so that what it does not reach is zeros, never an earlier read's bytes.
    if (got == length || image.readError() != 0) return got;
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    return image.readSectors(track, c, h, r, n, buffer, length, places);
}

int readCutRun(d88::D88Image& image, const LayoutFile& entry, unsigned char* buffer, d88::SectorPlace* places) {
    return readRunAsCut(image, entry.track, d88::cylinderOf(entry.track), d88::headOf(entry.track), entry.sector,
                        d88::kSectorSizeCode, buffer, entry.size, places);
}

Cutter::Cutter(const char* into, const DiskLayout& disk) : layout(disk), directory(into) { restart(); }

void Cutter::restart() {
    system->closeFile(outputDirectory);
    outputDirectory = platform::kNoFile;
    std::fill(std::begin(lastCutDisk), std::end(lastCutDisk), -1);
}

Cutter::~Cutter() { system->closeFile(outputDirectory); }

void Cutter::useFileSystem(platform::FileSystem& files) {
    // The directory was opened by the other calls: they close it.
    system->closeFile(outputDirectory);
    system = &files;
}

void Cutter::directTo(const char* into) {
    if (into != directory) system->closeFile(outputDirectory);
    directory = into;
}

// Reads a file's run into the buffer. Answers the bytes read, 0 for none, -1 when the image
// could not be read.
int Cutter::readRun(d88::D88Image& image, FileCut& file, int c, int h, int n, int skip, int length) {
    if (skip < 0 || length <= 0 || length > kCutBufferLength - skip) return 0;
    const int wanted = skip + length;
    const int got = readRunAsCut(image, file.track, c, h, file.sector, n, buffer, wanted);
    if (image.readError() != 0) return -1;
    // The count is of the file's own bytes: the skipped start of the run is not the file's.
    file.bytesRead = got > skip ? got - skip : 0;
    file.read = got == 0 ? FileState::missing : got < wanted ? FileState::incomplete : FileState::whole;
    return got;
}

// Without clobbering, a file already at path is never replaced: it is either the very bytes
// of the cut, or an edit to keep, or one this user cannot read, which may be an edit too.
// Answers whether it stays as it is.
bool Cutter::leaveExisting(const char* path, FileCut& file, const unsigned char* data) {
    platform::File there = platform::kNoFile;
    platform::FileIdentity identity;
    std::int64_t length = 0;
    const int opened = system->openForReading(path, true, there, identity, length);
    // Nothing there, or something a plain write would refuse anyway: the write says what.
    if (opened == ENOENT || opened == EISDIR || opened == kNotRegularFile || opened == ESPIPE) return false;
    if (opened != 0) {
        file.outcome = CutOutcome::kept;
        file.unreadable = opened;
        return true;
    }
    std::size_t got = 0;
    const auto size = static_cast<std::size_t>(file.size);
    const int error = length == file.size ? system->readAt(there, existing, size, 0, got) : 0;
    system->closeFile(there);
    const bool same = error == 0 && length == file.size && got == size && std::memcmp(existing, data, size) == 0;
    file.outcome = same ? CutOutcome::unchanged : CutOutcome::kept;
    file.unreadable = error;
    return true;
}

// Writes the file whole; without clobbering, only under a name that no file holds when it
// lands (EEXIST otherwise). Answers whether it landed; either is noted in file.
bool Cutter::place(d88::D88Image& image, int slot, const char* path, FileCut& file, const unsigned char* data,
                   bool replacing) {
    SafeOutput output(temporaryTag, *system);
    if (output.begin(path, &image.fileIdentity(), outputDirectory, &createdOwner) &&
        output.write(data, static_cast<std::size_t>(file.size)) &&
        (replacing ? output.commit(false) : output.commitWithoutReplacing(false))) {
        file.outcome = CutOutcome::written;
        return true;
    }
    const WriteFailure failure = output.failureReport();
    refuse(file, slot, path, 0, &failure);
    return false;
}

void Cutter::write(d88::D88Image& image, int slot, FileCut& file, const unsigned char* data) {
    char path[platform::kLongestPath + 1];
    if (const int error = platform::joinPath(directory, file.name, path, sizeof path); error != 0)
        return refuse(file, slot, file.name, error);
    if (outputDirectory == platform::kNoFile) {
        if (const int error = system->openDirectory(directory, outputDirectory); error != 0)
            return refuse(file, slot, path, error);
        // Not knowing only costs a look at each new file's owner.
        if (system->createdOwnerIn(outputDirectory, createdOwner) != 0) createdOwner = {};
    }
    if (!keep) {
        place(image, slot, path, file, data, true);
        return;
    }
    // A file that appears between the look and the landing is looked at in its turn: kept,
    // never replaced. One that comes and goes again each time is given up on.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (leaveExisting(path, file, data)) return;
        if (place(image, slot, path, file, data, false) || file.failure.error != EEXIST) return;
        file.outcome = CutOutcome::skipped;
        file.failure = {};
    }
    refuse(file, slot, path, EEXIST);
}

// Copies of one disk stay quiet; a disk A whose file differs from the one an earlier disk A
// gave says that it replaces it.
// Answers the earlier disk whose file this one differs from, or -1.
int Cutter::noteReplacement(int disk, int row) {
    unsigned char* kept = lastCut + layout.offsetOf(row);
    const auto size = static_cast<std::size_t>(layout.file(row).size);
    const bool same = lastCutDisk[row] >= 0 && std::memcmp(kept, buffer, size) == 0;
    const int replaced = lastCutDisk[row] >= 0 && lastCutDisk[row] != disk && !same ? lastCutDisk[row] : -1;
    // Copies of one disk need no copy here: what is kept is already the same.
    if (!same) std::memcpy(kept, buffer, size);
    lastCutDisk[row] = disk;
    return replaced;
}

FileCut Cutter::cutFile(d88::D88Image& image, const char* name, int track, int c, int h, int r, int n, int skip,
                        int length) {
    FileCut file;
    file.name = name;
    file.track = track;
    file.sector = r;
    file.size = length;
    if (const int error = checkCutName(name); error != 0) {
        refuse(file, kFileCutSlot, name, error);
        return file;
    }
    const int got = readRun(image, file, c, h, n, skip, length);
    if (got > 0) write(image, kFileCutSlot, file, buffer + skip);
    return file;
}

const DiskCut& Cutter::cutDisk(d88::D88Image& image, int disk) {
    result = DiskCut();
    result.disk = disk;
    image.selectDisk(disk);
    image.setSectorRange(d88::kFirstSector, d88::kLastSector);
    result.diskA = isDiskA(image, buffer, layout);
    result.readError = image.readError();
    // A boot sector that could not be read tells nothing: the disk is not known to be disk A.
    if (result.readError != 0) result.diskA = false;
    if (result.diskA) {
        for (int row = 0; row < layout.fileCount(); ++row) {
            const LayoutFile& entry = layout.file(row);
            FileCut& file = result.file[row];
            file.name = entry.name;
            file.track = entry.track;
            file.sector = entry.sector;
            file.size = entry.size;
            const int got = readRun(image, file, d88::cylinderOf(entry.track), d88::headOf(entry.track),
                                    d88::kSectorSizeCode, 0, entry.size);
            if (got < 0) {
                result.readError = image.readError();
                break;
            }
            result.files = row + 1;
            if (got == 0) continue;
            const int replaced = noteReplacement(disk, row);
            if (digests) digest(file, buffer);
            write(image, row, file, buffer);
            // Without clobbering, a file kept or left as it was replaced nothing.
            if (file.outcome == CutOutcome::written) file.replacesDisk = replaced;
        }
    }
    result.recordBudgetSpent = image.recordBudgetSpent();
    return result;
}

}  // namespace d88cut
