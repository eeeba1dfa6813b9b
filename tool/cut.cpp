#include "tool/cut.h"

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The temporary file beside a cut file is named .NAME.d88cut-N.tmp, and must fit in a directory entry.
constexpr std::size_t kLongestName = NAME_MAX - (sizeof "." - 1) - (sizeof ".d88cut-99.tmp" - 1);

// A cut file is written into the current directory under its own name, never elsewhere.
int checkCutName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || std::strchr(name, '/') != nullptr) return EINVAL;
    if (length > kLongestName) return ENAMETOOLONG;
    return 0;
}

}  // namespace

CutResult cutFile(d88::D88Image& image, const char* name, int track, int c, int h, int r, int n,
                  int skip, int length) {
    if (const int error = checkCutName(name); error != 0) {
        printError("d88cut: cannot write %s: %s\n", name, std::strerror(error));
        return CutResult::writeFailed;
    }
    if (skip < 0 || length <= 0 || length > kCutBufferLength - skip) return CutResult::nothingRead;
    const int wanted = skip + length;
    // Whatever the run does not reach reads as zeros, never as an earlier read's bytes.
    std::memset(cutBuffer, 0, static_cast<std::size_t>(wanted));
    const int got = image.readSectors(track, c, h, r, n, cutBuffer, wanted);
    if (got == 0) {
        printError("d88cut: warning: %s is missing: track %d sector %d cannot be read\n", name, track, r);
        return CutResult::nothingRead;
    }

    printOutput("cutting ... %s\n", name);
    // Both counts are of the file's own bytes: the skipped start of the run is not the file's.
    if (got < wanted) {
        const int read = got > skip ? got - skip : 0;
        printError("d88cut: warning: %s is incomplete: %d of %d bytes read\n", name, read, length);
    }
    SafeOutput output("d88cut");
    if (!output.begin(name, &image.fileIdentity()) || !output.write(cutBuffer + skip, static_cast<std::size_t>(length)) ||
        !output.commit(false)) {
        printWriteFailure("d88cut", name, output.error(), output.temporaryPath(), output.leftoverReason());
        return CutResult::writeFailed;
    }
    return CutResult::written;
}

d88::SectorRun cutRun(const d88::D88Image& image, const CutEntry& entry) {
    return image.runFrom(entry.track, d88::cylinderOf(entry.track), d88::headOf(entry.track), entry.sector);
}

int readCutRun(d88::D88Image& image, const CutEntry& entry, unsigned char* buffer) {
    return image.readSectors(entry.track, d88::cylinderOf(entry.track), d88::headOf(entry.track), entry.sector,
                             d88::kSectorSizeCode, buffer, entry.size);
}

bool cutIfDiskA(d88::D88Image& image) {
    image.setSectorRange(d88::kFirstSector, d88::kLastSector);
    if (!isDiskA(image, cutBuffer)) return true;
    printOutput("%s", kRecognisedMessage);

    bool allWritten = true;
    for (const CutEntry* entry = cutTable; entry->sector != 0; ++entry) {
        const CutResult result = cutFile(image, entry->name, entry->track, d88::cylinderOf(entry->track),
                                         d88::headOf(entry->track), entry->sector, d88::kSectorSizeCode, 0, entry->size);
        if (result == CutResult::writeFailed) allWritten = false;
    }
    return allWritten;
}

bool cutAllDisks(d88::D88Image& image) {
    bool allWritten = true;
    const int disks = image.diskCount();
    for (int disk = 0; disk < disks; ++disk) {
        image.selectDisk(disk);
        if (!cutIfDiskA(image)) allWritten = false;
    }
    return allWritten;
}

}  // namespace d88cut
