#include "tool/cut.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "d88/d88_image.h"
#include "tool/disk_a.h"
#include "tool/messages.h"
#include "tool/safe_write.h"

namespace d88cut {

namespace {

// Every sector read of the tool lands here, each run at its start.
unsigned char cutBuffer[kCutBufferLength];

// "DISK Aを認識しました.\n" in Shift_JIS: disk A was recognised.
constexpr char kRecognisedMessage[] =
    "\x44\x49\x53\x4B\x20\x41\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x2E\n";



// Where the cut files go (null for the current directory), and the image's name for messages.
const char* outputDirectory = nullptr;
const char* imageName = "image";

// What this walk cut last under each table name, and from which disk (-1: nothing yet).
unsigned char lastCut[kTableBytes];
int lastCutDisk[kTableFiles] = {-1, -1, -1, -1};
static_assert(kTableFiles == 4, "one -1 a file");

// A cut file is written into the output directory under its own name, never elsewhere.
int checkCutName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || platform::lastComponent(name) != name) return EINVAL;
    // A cut file's name must fit in a directory entry; its temporary name is shortened to fit.
    if (length > platform::longestFileName()) return ENAMETOOLONG;
    return 0;
}

// A failed read looks like the end of the file to the reader; here it ends the walk.
bool readFailed(const d88::D88Image& image) {
    if (image.readError() == 0) return false;
    printReadFailure("d88cut", imageName, image.readError());
    return true;
}

// Reads a file's run into cutBuffer and announces it. Answers the bytes read, 0 for none,
// -1 when the image could not be read.
int readCut(d88::D88Image& image, const char* name, int track, int c, int h, int r, int n, int skip, int length) {
    if (skip < 0 || length <= 0 || length > kCutBufferLength - skip) return 0;
    const int wanted = skip + length;
    int got = image.readSectors(track, c, h, r, n, cutBuffer, wanted);
    // Whatever a run that stops early does not reach reads as zeros, never as an earlier read's
    // bytes: cleared, the buffer takes the same run again. A whole run overwrites it all.
    if (got < wanted && image.readError() == 0) {
        std::memset(cutBuffer, 0, static_cast<std::size_t>(wanted));
        got = image.readSectors(track, c, h, r, n, cutBuffer, wanted);
    }
    if (readFailed(image)) return -1;
    if (got == 0) {
        printError("d88cut: warning: %s is missing: track %d sector %d cannot be read\n", name, track, r);
        return 0;
    }
    printOutput("cutting ... %s\n", name);
    // Both counts are of the file's own bytes: the skipped start of the run is not the file's.
    if (got < wanted) {
        const int read = got > skip ? got - skip : 0;
        printError("d88cut: warning: %s is incomplete: %d of %d bytes read\n", name, read, length);
    }
    return got;
}

CutResult writeCut(d88::D88Image& image, const char* name, const unsigned char* data, int length) {
    char path[platform::kLongestPath + 1];
    SafeOutput output("d88cut");
    if (const int error = platform::joinPath(outputDirectory, name, path, sizeof path); error != 0) {
        printWriteFailure("d88cut", name, platform::errorText(error), "", 0);
        return CutResult::writeFailed;
    }
    if (!output.begin(path, &image.fileIdentity()) || !output.write(data, static_cast<std::size_t>(length)) ||
        !output.commit(false)) {
        printWriteFailure("d88cut", path, output.describeError(), output.temporaryPath(), output.leftoverReason());
        return CutResult::writeFailed;
    }
    return CutResult::written;
}

// Copies of one disk stay quiet; a disk A whose file differs from the one an earlier disk A
// gave says that it replaces it.
void noteReplacement(int disk, int row, const unsigned char* data) {
    unsigned char* kept = lastCut + tableOffset(row);
    const auto size = static_cast<std::size_t>(cutTable[row].size);
    const bool same = lastCutDisk[row] >= 0 && std::memcmp(kept, data, size) == 0;
    if (lastCutDisk[row] >= 0 && lastCutDisk[row] != disk && !same)
        printError("d88cut: warning: disk %d is disk A too: its %s replaces the one cut from disk %d\n", disk,
                   cutTable[row].name, lastCutDisk[row]);
    // Copies of one disk need no copy here: what is kept is already the same.
    if (!same) std::memcpy(kept, data, size);
    lastCutDisk[row] = disk;
}

void startWalk(const CutOptions& options) {
    outputDirectory = options.directory;
    imageName = options.image;
    std::fill(std::begin(lastCutDisk), std::end(lastCutDisk), -1);
}

}  // namespace

CutResult cutFile(d88::D88Image& image, const char* name, int track, int c, int h, int r, int n,
                  int skip, int length) {
    if (const int error = checkCutName(name); error != 0) {
        printError("d88cut: cannot write %s: %s\n", name, platform::errorText(error));
        return CutResult::writeFailed;
    }
    const int got = readCut(image, name, track, c, h, r, n, skip, length);
    if (got <= 0) return got < 0 ? CutResult::readFailed : CutResult::nothingRead;
    return writeCut(image, name, cutBuffer + skip, length);
}

d88::SectorRun cutRun(const d88::D88Image& image, const CutEntry& entry) {
    return image.runFrom(entry.track, d88::cylinderOf(entry.track), d88::headOf(entry.track), entry.sector);
}

int readCutRun(d88::D88Image& image, const CutEntry& entry, unsigned char* buffer) {
    return image.readSectors(entry.track, d88::cylinderOf(entry.track), d88::headOf(entry.track), entry.sector,
                             d88::kSectorSizeCode, buffer, entry.size);
}

CutResult cutIfDiskA(d88::D88Image& image) {
    image.setSectorRange(d88::kFirstSector, d88::kLastSector);
    const bool diskA = isDiskA(image, cutBuffer);
    if (readFailed(image)) return CutResult::readFailed;
    if (!diskA) return CutResult::nothingRead;
    printOutput("%s", kRecognisedMessage);

    CutResult result = CutResult::written;
    for (int row = 0; cutTable[row].sector != 0; ++row) {
        const CutEntry& entry = cutTable[row];
        const int got = readCut(image, entry.name, entry.track, d88::cylinderOf(entry.track),
                                d88::headOf(entry.track), entry.sector, d88::kSectorSizeCode, 0, entry.size);
        if (got < 0) return CutResult::readFailed;
        if (got == 0) continue;
        noteReplacement(image.currentDisk(), row, cutBuffer);
        if (writeCut(image, entry.name, cutBuffer, entry.size) == CutResult::writeFailed) result = CutResult::writeFailed;
    }
    return result;
}

bool cutOneDisk(d88::D88Image& image, int disk, const CutOptions& options) {
    startWalk(options);
    image.selectDisk(disk);
    const CutResult result = cutIfDiskA(image);
    warnOfRecordBudget("d88cut", image);
    return result != CutResult::writeFailed && result != CutResult::readFailed;
}

bool cutAllDisks(d88::D88Image& image, const CutOptions& options) {
    startWalk(options);
    bool allWritten = true;
    const int disks = image.diskCount();
    for (int disk = 0; disk < disks; ++disk) {
        image.selectDisk(disk);
        const CutResult result = cutIfDiskA(image);
        warnOfRecordBudget("d88cut", image);
        if (result == CutResult::readFailed) return false;
        if (result == CutResult::writeFailed) allWritten = false;
    }
    return allWritten;
}

}  // namespace d88cut
