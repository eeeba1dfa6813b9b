#include "core/put.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "d88/d88_image.h"
#include "core/disk_a.h"
#include "tool/messages.h"
#include "core/safe_write.h"

namespace d88cut {

namespace {

constexpr int kMostSteps = d88::kMaxDisks * (kTableBytes / d88::kSectorLength);

// The files to put, each at its own place in one buffer.
unsigned char fileData[kTableBytes];
platform::FileIdentity fileIdentity[kTableFiles];
bool putting[kTableFiles];

// The disks that get the files, in file order.
int targetDisks[d88::kMaxDisks];
int targetCount = 0;
// Where each 256-byte step of each file goes, in the order they are written.
struct Placement {
    std::int64_t offset;
    const unsigned char* data;
    int disk;
    int row;
};
Placement placements[kMostSteps];
int placementCount = 0;

d88::D88Image image;
d88::D88Image readBack;
const char* imageName = "";
// Which disks were said to have spent the reader's budget of records: once a disk is enough.
bool budgetSaid[d88::kMaxDisks];

void noteRecordBudget(const d88::D88Image& from) {
    const int disk = from.currentDisk();
    if (disk < 0 || budgetSaid[disk]) return;
    if (!from.recordBudgetSpent()) return;
    warnOfRecordBudget("d88put", disk);
    budgetSaid[disk] = true;
}

// The image as it was when the put began to read it: a put replaces only that very file.
platform::FileVersion imageVersion;

// The hold on the image that a replacing put keeps from before its first read to after its
// rename, so that a second put waits and then works on the first one's result.
class ImageHold {
public:
    ImageHold() = default;
    ~ImageHold() { platform::unlock(lock); }
    ImageHold(const ImageHold&) = delete;
    ImageHold& operator=(const ImageHold&) = delete;
    int take(const char* path) { return platform::lockForReplacing(path, lock); }

private:
    platform::Lock lock = platform::kNoLock;
};
unsigned char compareBuffer[kLargestCutFile];
unsigned char firstDiskBuffer[kLargestCutFile];
unsigned char copyBuffer[64 * 1024];

unsigned char* dataOf(int row) { return fileData + tableOffset(row); }

// Reads a table file whole: its NAME as given, or its table name, inside the directory.
// Answers 0, 1 for a failure already reported, or -1 when the file is absent and absence is
// allowed.
int loadFile(const PutRequest& request, int row, bool mayBeAbsent) {
    const CutEntry& entry = cutTable[row];
    const char* name = request.paths[row] != nullptr ? request.paths[row] : entry.name;
    char path[platform::kLongestPath + 1];
    if (const int error = platform::joinPath(request.directory, name, path, sizeof path); error != 0) {
        printError("d88put: cannot read %s in %s: %s\n", ShownPath(name).text(), ShownPath(request.directory).text(),
                   platform::errorText(error));
        return 1;
    }
    platform::File file = platform::kNoFile;
    std::int64_t length = 0;
    int error = platform::openForReading(path, true, file, fileIdentity[row], length);
    if (error == ENOENT && mayBeAbsent) return -1;
    if (error == 0 && length != entry.size) {
        platform::closeFile(file);
        printError("d88put: %s is %lld bytes; it must be %d\n", ShownPath(path).text(), static_cast<long long>(length), entry.size);
        return 1;
    }
    std::size_t got = 0;
    if (error == 0) error = platform::readAt(file, dataOf(row), static_cast<std::size_t>(entry.size), 0, got);
    // A file that shrank since it was measured cannot be put whole.
    if (error == 0 && got != static_cast<std::size_t>(entry.size)) error = EIO;
    platform::closeFile(file);
    if (error != 0) {
        printError("d88put: cannot read %s: %s\n", ShownPath(path).text(), platform::errorText(error));
        return 1;
    }
    putting[row] = true;
    return 0;
}

bool loadFiles(const PutRequest& request) {
    bool any = false;
    for (int row = 0; row < kTableFiles; ++row) {
        if (request.anyChosen && !request.chosen[row]) continue;
        const int loaded = loadFile(request, row, !request.anyChosen);
        if (loaded == 1) return false;
        if (loaded == 0) any = true;
    }
    if (!any && request.directory != nullptr)
        printError("d88put: none of OP, MAIN, SUB, ED is in %s\n", ShownPath(request.directory).text());
    else if (!any)
        printError("d88put: none of OP, MAIN, SUB, ED is in the current directory\n");
    return any;
}

// A failed read of the image answers like its end; nothing found after one can be trusted.
bool readFailed(const d88::D88Image& from, const char* path) {
    if (from.readError() == 0) return false;
    printReadFailure("d88put", path, from.readError());
    return true;
}

// Whether every target disk holds today the same bytes of a file, as d88cut would cut them.
bool targetsAgreeOn(int row) {
    const auto size = static_cast<std::size_t>(cutTable[row].size);
    for (int target = 0; target < targetCount; ++target) {
        unsigned char* buffer = target == 0 ? firstDiskBuffer : compareBuffer;
        image.selectDisk(targetDisks[target]);
        image.setSectorRange(d88::kFirstSector, d88::kLastSector);
        std::memset(buffer, 0, size);
        readCutRun(image, cutTable[row], buffer);
        noteRecordBudget(image);
        if (target > 0 && std::memcmp(firstDiskBuffer, compareBuffer, size) != 0) return false;
    }
    return true;
}

bool chooseDisks(const PutRequest& request) {
    if (request.disk >= 0) {
        const bool diskA = printDiskChoice("d88put", request.image, request.disk, chooseDiskA(image, request.disk));
        noteRecordBudget(image);
        if (!diskA) return false;
        targetDisks[targetCount++] = request.disk;
        return true;
    }
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        image.selectDisk(disk);
        if (isDiskA(image)) targetDisks[targetCount++] = disk;
        noteRecordBudget(image);
    }
    if (readFailed(image, request.image)) return false;
    if (targetCount == 0) {
        printError("d88put: %s holds no disk A\n", ShownPath(request.image).text());
        return false;
    }
    // Different disk A's are different games or versions: a file put into all would be a guess.
    for (int row = 0; row < kTableFiles; ++row) {
        const bool agree = !putting[row] || targetsAgreeOn(row);
        if (readFailed(image, request.image)) return false;
        if (agree) continue;
        ListText disks;
        for (int target = 0; target < targetCount; ++target) disks.add(targetDisks[target]);
        printError("d88put: %s holds different files in its disk A's (%s); choose one with -d N\n",
                   ShownPath(request.image).text(), disks.text());
        return false;
    }
    return true;
}

// Finds every step of one file's run on the current disk, by the very rules d88cut reads it
// with; each must hold a whole sector inside the file.
bool placeFile(int disk, int row) {
    const CutEntry& entry = cutTable[row];
    d88::SectorRun run = cutRun(image, entry);
    for (int step = 0; step < entry.size / d88::kSectorLength; ++step, run.advance()) {
        d88::SectorPlace place;
        const bool found = image.locateSector(run.track(), run.c(), run.h(), run.r(), d88::kSectorSizeCode, place);
        noteRecordBudget(image);
        if (readFailed(image, imageName)) return false;
        if (!found) {
            printError("d88put: disk %d: %s does not fit: track %d sector %d is missing\n", disk, entry.name,
                       run.track(), run.r());
            return false;
        }
        // The located length counts only the bytes inside the file, so the output never grows.
        if (place.length < d88::kSectorLength) {
            printError("d88put: disk %d: %s does not fit: track %d sector %d holds only %d bytes\n", disk,
                       entry.name, run.track(), run.r(), place.length);
            return false;
        }
        // A track table may point into the bytes of another disk, which reads fine but must
        // never be written as this disk's.
        const std::int64_t diskStart = image.currentDiskOffset();
        const std::int64_t diskEnd = diskStart + image.currentDiskSize();
        if (place.offset < diskStart || place.offset + d88::kSectorLength > diskEnd) {
            printError("d88put: disk %d's %s lies outside disk %d: track %d sector %d is not in the disk's bytes\n",
                       disk, entry.name, disk, run.track(), run.r());
            return false;
        }
        placements[placementCount++] = {place.offset, dataOf(row) + step * d88::kSectorLength, disk, row};
    }
    return true;
}

bool placeFiles() {
    for (int target = 0; target < targetCount; ++target) {
        image.selectDisk(targetDisks[target]);
        image.setSectorRange(d88::kFirstSector, d88::kLastSector);
        for (int row = 0; row < kTableFiles; ++row)
            if (putting[row] && !placeFile(targetDisks[target], row)) return false;
    }
    return true;
}

// The output may not be one of the files it is made from.
bool outputIsAnInput(const char* output) {
    for (int row = 0; row < kTableFiles; ++row)
        if (putting[row] && platform::namesFile(output, fileIdentity[row])) return true;
    return false;
}

// Reads the output's bytes from low to high, puts the placements first..last over them in
// their order, and writes the bytes back: one read and one write for many sectors.
int patchSpan(platform::File to, int first, int last, std::int64_t low, std::int64_t high) {
    const auto length = static_cast<std::size_t>(high - low);
    std::size_t got = 0;
    if (const int error = platform::readAt(to, copyBuffer, length, low, got); error != 0) return error;
    if (got != length) return EIO;  // the copy is shorter than the image
    for (int index = first; index < last; ++index)
        std::memcpy(copyBuffer + (placements[index].offset - low), placements[index].data, d88::kSectorLength);
    return platform::writeAt(to, copyBuffer, length, low);
}

// Writes the placements in their order, gathering neighbours into spans that fit the buffer.
int writeSectors(platform::File to) {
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

// The file whose sectors cover disk's boot sector, as located in the image, or nullptr.
const char* fileOverBootSector(int disk) {
    image.selectDisk(disk);
    d88::SectorPlace boot;
    if (!image.locateSector(d88::kBootTrack, d88::cylinderOf(d88::kBootTrack), d88::headOf(d88::kBootTrack),
                            d88::kBootSector, d88::kSectorSizeCode, boot))
        return nullptr;
    for (int index = 0; index < placementCount; ++index) {
        const Placement& placement = placements[index];
        if (placement.disk == disk && placement.offset < boot.offset + kBootReadLength &&
            boot.offset < placement.offset + d88::kSectorLength)
            return cutTable[placement.row].name;
    }
    return nullptr;
}

// Whether every target disk of the new output is still disk A, by d88cut's own test.
bool staysDiskA(const char* output) {
    for (int target = 0; target < targetCount; ++target) {
        readBack.selectDisk(targetDisks[target]);
        readBack.setSectorRange(d88::kFirstSector, d88::kLastSector);
        const bool diskA = isDiskA(readBack);
        noteRecordBudget(readBack);
        if (readFailed(readBack, output)) return false;
        if (diskA) continue;
        const char* name = fileOverBootSector(targetDisks[target]);
        printError("d88put: the new %s would change disk %d's boot sector so that it is no longer disk A\n",
                   name != nullptr ? name : "files", targetDisks[target]);
        return false;
    }
    return true;
}

// Reads one file back from the current disk of the new output as d88cut would, and compares.
bool readsBackFile(const char* output, int disk, int row) {
    const CutEntry& entry = cutTable[row];
    std::memset(compareBuffer, 0, sizeof compareBuffer);
    const int got = readCutRun(readBack, entry, compareBuffer);
    noteRecordBudget(readBack);
    if (readFailed(readBack, output)) return false;
    const unsigned char* given = dataOf(row);
    int at = 0;
    while (at < entry.size && compareBuffer[at] == given[at]) ++at;
    if (got == entry.size && at == entry.size) return true;
    if (got < entry.size && at >= got)
        printError("d88put: %s would not read back %s as given: disk %d reads only %d of %d bytes\n",
                   ShownPath(output).text(),
                   entry.name, disk, got, entry.size);
    else
        printError("d88put: %s would not read back %s as given: disk %d differs at byte %d\n",
                   ShownPath(output).text(), entry.name,
                   disk, at);
    return false;
}

// Reads the new output as d88cut would: every target disk still disk A, every file as given.
bool readsBackAsGiven(const char* output, const char* temporary) {
    if (!readBack.open(temporary)) {
        printError("d88put: cannot read back %s: %s\n", ShownPath(output).text(), platform::errorText(errno));
        return false;
    }
    bool same = !readFailed(readBack, output) && staysDiskA(output);
    for (int target = 0; target < targetCount && same; ++target) {
        readBack.selectDisk(targetDisks[target]);
        readBack.setSectorRange(d88::kFirstSector, d88::kLastSector);
        for (int row = 0; row < kTableFiles && same; ++row)
            if (putting[row]) same = readsBackFile(output, targetDisks[target], row);
    }
    readBack.open(nullptr);
    return same;
}

void report(const PutRequest& request, const char* output);

// Whether the image is still the very file that was read, with the same length and times:
// another program may have written it in place, or renamed another file over it.
bool imageUnchanged(const PutRequest& request) {
    platform::FileVersion now;
    if (platform::versionOf(request.image, now) == 0 && now == imageVersion) return true;
    printError("d88put: %s changed while it was being put; nothing was written\n", ShownPath(request.image).text());
    return false;
}

// Writes the new image beside output, reads it back, reports, and only then replaces output:
// a report that cannot be written leaves everything as it was.
bool writeOutput(const PutRequest& request, const char* output) {
    SafeOutput out("d88put");
    platform::FileIdentity identity;
    std::int64_t length = 0;
    platform::File from = platform::kNoFile;
    const int opened = platform::openForReading(request.image, false, from, identity, length);
    const auto failed = [&](const char* name, const char* reason) {
        out.abandon();
        printWriteFailure("d88put", name, reason, out.temporaryPath(), out.leftoverReason());
        platform::closeFile(from);
        return false;
    };
    if (opened != 0) return failed(output, platform::errorText(opened));
    // The sectors were located in the image as it was opened; another file now is another image.
    if (!(identity == image.fileIdentity()) || length != image.fileLength()) {
        platform::closeFile(from);
        printError("d88put: %s changed while it was read\n", ShownPath(request.image).text());
        return false;
    }
    // With -o, the output is never the image itself, under whatever name.
    if (!out.begin(output, request.output != nullptr ? &identity : nullptr)) return failed(output, out.describeError());
    int error = platform::copyFile(from, out.file(), image.fileLength());
    if (error == 0) error = writeSectors(out.file());
    if (error != 0) return failed(output, platform::errorText(error));
    platform::closeFile(from);
    const auto abandoned = [&] {
        out.abandon();
        if (out.leftoverReason() != 0)
            printError("d88put: cannot remove %s: %s\n", ShownPath(out.temporaryPath()).text(),
                       platform::errorText(out.leftoverReason()));
        return false;
    };
    if (!readsBackAsGiven(output, out.temporaryPath())) return abandoned();
    // The image may be replaced: the new one must be on the disk before the rename.
    if (!out.finish(true)) return failed(output, out.describeError());
    if (!imageUnchanged(request)) return abandoned();
    report(request, output);
    if (!flushStandardOutput()) return abandoned();
    // Nothing more is read from the image: closed, it can be replaced on every platform.
    image.open(nullptr);
    // Once more just before the rename, which makes a change made while the report was written
    // the only one that can still be lost, and only to a writer that takes no lock.
    if (!imageUnchanged(request)) return abandoned();
    if (!out.replace()) {
        printWriteFailure("d88put", output, out.describeError(), out.temporaryPath(), out.leftoverReason());
        return false;
    }
    if (out.directorySyncError() != 0)
        printError("d88put: warning: %s was replaced, but its directory could not be flushed to the disk: %s\n",
                   ShownPath(output).text(), platform::errorText(out.directorySyncError()));
    return true;
}

void report(const PutRequest& request, const char* output) {
    ListText files;
    for (int row = 0; row < kTableFiles; ++row)
        if (putting[row]) files.add(cutTable[row].name);
    ListText disks;
    for (int target = 0; target < targetCount; ++target) {
        disks.add(targetDisks[target]);
        for (int row = 0; row < kTableFiles; ++row) {
            if (!putting[row]) continue;
            const CutEntry& entry = cutTable[row];
            printOutput("disk %d: %s into track %d sector %d, %d sectors\n", targetDisks[target], entry.name,
                        entry.track, entry.sector, entry.size / d88::kSectorLength);
        }
    }
    const char* disksWord = targetCount == 1 ? "disk" : "disks";
    if (request.dryRun)
        printOutput("would write %s: %s into %s %s (dry run: nothing written)\n", ShownPath(output).text(),
                    files.text(), disksWord,
                    disks.text());
    else
        printOutput("wrote %s: %s into %s %s\n", ShownPath(output).text(), files.text(), disksWord, disks.text());
}

}  // namespace

int cutTableRow(const char* name) {
    for (int row = 0; row < kTableFiles; ++row)
        if (std::strcmp(name, cutTable[row].name) == 0) return row;
    return -1;
}

int putFiles(const PutRequest& request) {
    targetCount = 0;
    placementCount = 0;
    std::fill(std::begin(budgetSaid), std::end(budgetSaid), false);
    imageName = request.image;
    std::fill(std::begin(putting), std::end(putting), false);
    const char* output = request.output != nullptr ? request.output : request.image;
    if (!loadFiles(request)) return 1;
    // A put that replaces the image holds it from before its first read until its rename.
    ImageHold hold;
    const bool replacing = request.output == nullptr && !request.dryRun;
    int error = replacing ? hold.take(request.image) : 0;
    if (error == 0) error = platform::versionOf(request.image, imageVersion);
    if (error == 0 && !image.open(request.image)) error = errno;
    if (error != 0) {
        printError("d88put: cannot open %s: %s\n", ShownPath(request.image).text(), platform::errorText(error));
        return 1;
    }
    if (readFailed(image, request.image)) return 1;
    if (!(image.fileIdentity() == imageVersion.identity) || image.fileLength() != imageVersion.length) {
        printError("d88put: %s changed while it was read\n", ShownPath(request.image).text());
        return 1;
    }
    warnOfMoreDisks("d88put", image, request.image);
    if (!chooseDisks(request) || !placeFiles()) return 1;
    if (outputIsAnInput(output)) {
        printError("d88put: cannot write %s: it is one of the files being put\n", ShownPath(output).text());
        return 1;
    }
    if (request.output != nullptr && platform::namesFile(request.output, image.fileIdentity())) {
        printError("d88put: cannot write %s: it is the image being read (leave out -o to replace the image)\n",
                   ShownPath(output).text());
        return 1;
    }
    if (request.dryRun) {
        report(request, output);
        return 0;
    }
    return writeOutput(request, output) ? 0 : 1;
}

}  // namespace d88cut
