#include "tool/put.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "d88/d88_image.h"
#include "tool/disk_a.h"
#include "tool/messages.h"
#include "tool/safe_write.h"

namespace d88cut {

namespace {

constexpr int kMostSteps = d88::kMaxDisks * (kTableBytes / d88::kSectorLength);

// The files to put, each at its own place in one buffer.
unsigned char fileData[kTableBytes];
d88::FileIdentity fileIdentity[kTableFiles];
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
unsigned char compareBuffer[kLargestCutFile];
unsigned char firstDiskBuffer[kLargestCutFile];
unsigned char copyBuffer[64 * 1024];

unsigned char* dataOf(int row) { return fileData + tableOffset(row); }

// Where a table file is read from: its NAME as given, or its table name, inside the directory.
const char* sourcePath(const PutRequest& request, int row) {
    static char path[4096];
    const char* name = request.paths[row] != nullptr ? request.paths[row] : cutTable[row].name;
    if (request.directory == nullptr || name[0] == '/') return name;
    const std::size_t length = std::strlen(request.directory);
    const char* separator = length > 0 && request.directory[length - 1] == '/' ? "" : "/";
    std::snprintf(path, sizeof path, "%s%s%s", request.directory, separator, name);
    return path;
}

// Moves all length bytes, going on after a short transfer or an interruption; a transfer of
// nothing (the end of the file) fails with EIO.
template <typename Transfer>
bool transferAll(std::size_t length, Transfer transfer) {
    for (std::size_t done = 0; done < length;) {
        const ssize_t moved = transfer(done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) {
            if (moved == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

bool readAll(int fd, unsigned char* buffer, std::size_t length, std::int64_t offset) {
    return transferAll(length, [&](std::size_t done) {
        return pread(fd, buffer + done, length - done, offset + static_cast<off_t>(done));
    });
}

bool writeAll(int fd, const unsigned char* data, std::size_t length, std::int64_t offset) {
    return transferAll(length, [&](std::size_t done) {
        return pwrite(fd, data + done, length - done, offset + static_cast<off_t>(done));
    });
}

// Reads a table file whole from the current directory. Answers 0, 1 for a failure already
// reported, or -1 when the file is absent and absence is allowed.
int loadFile(const PutRequest& request, int row, bool mayBeAbsent) {
    const CutEntry& entry = cutTable[row];
    const char* path = sourcePath(request, row);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT && mayBeAbsent) return -1;
    if (fd < 0) {
        printError("d88put: cannot read %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    struct stat info {};
    int error = fstat(fd, &info) != 0         ? errno
                : S_ISDIR(info.st_mode)       ? EISDIR
                : !S_ISREG(info.st_mode)      ? kNotRegularFile
                                              : 0;
    if (error == 0 && info.st_size != entry.size) {
        ::close(fd);
        printError("d88put: %s is %lld bytes; it must be %d\n", path, static_cast<long long>(info.st_size), entry.size);
        return 1;
    }
    if (error == 0 && !readAll(fd, dataOf(row), static_cast<std::size_t>(entry.size), 0)) error = errno;
    ::close(fd);
    if (error != 0) {
        printError("d88put: cannot read %s: %s\n", path, describeWriteError(error));
        return 1;
    }
    fileIdentity[row] = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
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
        printError("d88put: none of OP, MAIN, SUB, ED is in %s\n", request.directory);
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
        if (target > 0 && std::memcmp(firstDiskBuffer, compareBuffer, size) != 0) return false;
    }
    return true;
}

bool chooseDisks(const PutRequest& request) {
    if (request.disk >= 0) {
        if (!chosenDiskIsDiskA("d88put", image, request.image, request.disk)) return false;
        targetDisks[targetCount++] = request.disk;
        return true;
    }
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        image.selectDisk(disk);
        if (isDiskA(image)) targetDisks[targetCount++] = disk;
    }
    if (readFailed(image, request.image)) return false;
    if (targetCount == 0) {
        printError("d88put: %s holds no disk A\n", request.image);
        return false;
    }
    // Different disk A's are different games or versions: a file put into all would be a guess.
    for (int row = 0; row < kTableFiles; ++row) {
        const bool agree = !putting[row] || targetsAgreeOn(row);
        if (readFailed(image, request.image)) return false;
        if (agree) continue;
        ListText disks;
        for (int target = 0; target < targetCount; ++target) disks.add(targetDisks[target]);
        printError("d88put: %s holds different files in its disk A's (%s); choose one with -d N\n", request.image,
                   disks.text());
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
    struct stat info {};
    if (stat(output, &info) != 0) return false;
    const d88::FileIdentity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    for (int row = 0; row < kTableFiles; ++row)
        if (putting[row] && fileIdentity[row] == identity) return true;
    return false;
}

// Copies the image into the output, with the kernel's help where it can.
bool copyImage(int from, int to, std::int64_t length) {
    std::int64_t done = 0;
    bool inKernel = true;
    while (done < length) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length - done, 1 << 30));
        if (inKernel) {
            off_t in = done;
            off_t out = done;
            const ssize_t copied = copy_file_range(from, &in, to, &out, wanted, 0);
            if (copied > 0) {
                done += copied;
                continue;
            }
            // Filesystems and kernels that cannot copy between these files: copy by hand.
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
            if (copied < 0 && errno == EINTR) continue;
            if (copied == 0) errno = EIO;  // the image is shorter than when it was opened
            return false;
        }
        const std::size_t chunk = std::min(wanted, sizeof copyBuffer);
        if (!readAll(from, copyBuffer, chunk, done) || !writeAll(to, copyBuffer, chunk, done)) return false;
        done += static_cast<std::int64_t>(chunk);
    }
    return true;
}

// Reads the output's bytes from low to high, puts the placements first..last over them in
// their order, and writes the bytes back: one read and one write for many sectors.
bool patchSpan(int to, int first, int last, std::int64_t low, std::int64_t high) {
    const auto length = static_cast<std::size_t>(high - low);
    if (!readAll(to, copyBuffer, length, low)) return false;
    for (int index = first; index < last; ++index)
        std::memcpy(copyBuffer + (placements[index].offset - low), placements[index].data, d88::kSectorLength);
    return writeAll(to, copyBuffer, length, low);
}

// Writes the placements in their order, gathering neighbours into spans that fit the buffer.
bool writeSectors(int to) {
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
        if (!patchSpan(to, first, last, low, high)) return false;
        first = last;
    }
    return true;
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
    if (readFailed(readBack, output)) return false;
    const unsigned char* given = dataOf(row);
    int at = 0;
    while (at < entry.size && compareBuffer[at] == given[at]) ++at;
    if (got == entry.size && at == entry.size) return true;
    if (got < entry.size && at >= got)
        printError("d88put: %s would not read back %s as given: disk %d reads only %d of %d bytes\n", output,
                   entry.name, disk, got, entry.size);
    else
        printError("d88put: %s would not read back %s as given: disk %d differs at byte %d\n", output, entry.name,
                   disk, at);
    return false;
}

// Reads the new output as d88cut would: every target disk still disk A, every file as given.
bool readsBackAsGiven(const char* output, const char* temporary) {
    if (!readBack.open(temporary)) {
        printError("d88put: cannot read back %s: %s\n", output, std::strerror(errno));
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

// Writes the new image beside output, reads it back, reports, and only then replaces output:
// a report that cannot be written leaves everything as it was.
bool writeOutput(const PutRequest& request, const char* output) {
    SafeOutput out("d88put");
    d88::FileIdentity identity;
    std::int64_t length = 0;
    const int from = d88::openImageFile(request.image, identity, length);
    const auto failed = [&](const char* name, const char* reason) {
        out.abandon();
        printWriteFailure("d88put", name, reason, out.temporaryPath(), out.leftoverReason());
        if (from >= 0) ::close(from);
        return false;
    };
    if (from < 0) return failed(output, std::strerror(errno));
    // The sectors were located in the image as it was opened; another file now is another image.
    if (!(identity == image.fileIdentity()) || length != image.fileLength()) {
        ::close(from);
        printError("d88put: %s changed while it was read\n", request.image);
        return false;
    }
    // With -o, the output is never the image itself, under whatever name.
    if (!out.begin(output, request.output != nullptr ? &identity : nullptr)) return failed(output, out.describeError());
    errno = 0;
    if (!copyImage(from, out.descriptor(), image.fileLength()) || !writeSectors(out.descriptor()))
        return failed(output, std::strerror(errno != 0 ? errno : EIO));
    ::close(from);
    if (!readsBackAsGiven(output, out.temporaryPath())) {
        out.abandon();
        if (out.leftoverReason() != 0)
            printError("d88put: cannot remove %s: %s\n", out.temporaryPath(), std::strerror(out.leftoverReason()));
        return false;
    }
    report(request, output);
    if (!flushStandardOutput()) {
        out.abandon();
        return false;
    }
    // The image may be replaced: the new one must be on the disk before the rename.
    if (!out.commit(true)) {
        printWriteFailure("d88put", output, out.describeError(), out.temporaryPath(), out.leftoverReason());
        return false;
    }
    if (out.directorySyncError() != 0)
        printError("d88put: warning: %s was replaced, but its directory could not be flushed to the disk: %s\n",
                   output, std::strerror(out.directorySyncError()));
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
        printOutput("would write %s: %s into %s %s (dry run: nothing written)\n", output, files.text(), disksWord,
                    disks.text());
    else
        printOutput("wrote %s: %s into %s %s\n", output, files.text(), disksWord, disks.text());
}

}  // namespace

int cutTableRow(const char* name) {
    for (int row = 0; row < kTableFiles; ++row)
        if (std::strcmp(name, cutTable[row].name) == 0) return row;
    return -1;
}

const char* lastComponent(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

int putFiles(const PutRequest& request) {
    targetCount = 0;
    placementCount = 0;
    imageName = request.image;
    std::fill(std::begin(putting), std::end(putting), false);
    const char* output = request.output != nullptr ? request.output : request.image;
    if (!loadFiles(request)) return 1;
    if (!image.open(request.image)) {
        printError("d88put: cannot open %s: %s\n", request.image, std::strerror(errno));
        return 1;
    }
    if (readFailed(image, request.image)) return 1;
    warnOfMoreDisks("d88put", image, request.image);
    if (!chooseDisks(request) || !placeFiles()) return 1;
    if (outputIsAnInput(output)) {
        printError("d88put: cannot write %s: it is one of the files being put\n", output);
        return 1;
    }
    if (request.output != nullptr && namesFile(request.output, image.fileIdentity())) {
        printError("d88put: cannot write %s: it is the image being read (leave out -o to replace the image)\n", output);
        return 1;
    }
    if (request.dryRun) {
        report(request, output);
        return 0;
    }
    return writeOutput(request, output) ? 0 : 1;
}

}  // namespace d88cut
