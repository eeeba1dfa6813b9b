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
};
Placement placements[kMostSteps];
int placementCount = 0;

d88::D88Image image;
d88::D88Image readBack;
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
    int error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (error == 0 && info.st_size != entry.size) {
        ::close(fd);
        printError("d88put: %s is %lld bytes; it must be %d\n", path, static_cast<long long>(info.st_size), entry.size);
        return 1;
    }
    if (error == 0 && !readAll(fd, dataOf(row), static_cast<std::size_t>(entry.size), 0)) error = errno;
    ::close(fd);
    if (error != 0) {
        printError("d88put: cannot read %s: %s\n", path, std::strerror(error));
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
    if (targetCount == 0) {
        printError("d88put: %s holds no disk A\n", request.image);
        return false;
    }
    // Different disk A's are different games or versions: a file put into all would be a guess.
    for (int row = 0; row < kTableFiles; ++row) {
        if (!putting[row] || targetsAgreeOn(row)) continue;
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
        if (!image.locateSector(run.track(), run.c(), run.h(), run.r(), d88::kSectorSizeCode, place)) {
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
        placements[placementCount++] = {place.offset, dataOf(row) + step * d88::kSectorLength};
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

// Reads every file back from the new output as d88cut would, and compares.
bool readsBackAsGiven(const char* output, const char* temporary) {
    if (!readBack.open(temporary)) {
        printError("d88put: cannot read back %s: %s\n", output, std::strerror(errno));
        return false;
    }
    bool same = true;
    for (int target = 0; target < targetCount && same; ++target) {
        readBack.selectDisk(targetDisks[target]);
        readBack.setSectorRange(d88::kFirstSector, d88::kLastSector);
        for (int row = 0; row < kTableFiles && same; ++row) {
            if (!putting[row]) continue;
            const CutEntry& entry = cutTable[row];
            std::memset(compareBuffer, 0, sizeof compareBuffer);
            const int got = readCutRun(readBack, entry, compareBuffer);
            const unsigned char* given = dataOf(row);
            int at = 0;
            while (at < entry.size && compareBuffer[at] == given[at]) ++at;
            if (got == entry.size && at == entry.size) continue;
            if (got < entry.size && at >= got)
                printError("d88put: %s would not read back %s as given: disk %d reads only %d of %d bytes\n", output,
                           entry.name, targetDisks[target], got, entry.size);
            else
                printError("d88put: %s would not read back %s as given: disk %d differs at byte %d\n", output,
                           entry.name, targetDisks[target], at);
            same = false;
        }
    }
    readBack.open(nullptr);
    return same;
}

bool writeOutput(const char* imagePath, const char* output) {
    SafeOutput out("d88put");
    d88::FileIdentity identity;
    std::int64_t length = 0;
    const int from = d88::openImageFile(imagePath, identity, length);
    const auto failed = [&](const char* name, int error) {
        out.abandon();
        printWriteFailure("d88put", name, error, out.temporaryPath(), out.leftoverReason());
        if (from >= 0) ::close(from);
        return false;
    };
    if (from < 0) return failed(output, errno);
    // The sectors were located in the image as it was opened; another file now is another image.
    if (!(identity == image.fileIdentity()) || length != image.fileLength()) {
        ::close(from);
        printError("d88put: %s changed while it was read\n", imagePath);
        return false;
    }
    if (!out.begin(output, nullptr)) return failed(output, out.error());
    errno = 0;
    if (!copyImage(from, out.descriptor(), image.fileLength()) || !writeSectors(out.descriptor()))
        return failed(output, errno != 0 ? errno : EIO);
    ::close(from);
    if (!readsBackAsGiven(output, out.temporaryPath())) {
        out.abandon();
        if (out.leftoverReason() != 0)
            printError("d88put: cannot remove %s: %s\n", out.temporaryPath(), std::strerror(out.leftoverReason()));
        return false;
    }
    // The image may be replaced: the new one must be on the disk before the rename.
    if (!out.commit(true)) return failed(output, out.error());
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
    std::fill(std::begin(putting), std::end(putting), false);
    const char* output = request.output != nullptr ? request.output : request.image;
    if (!loadFiles(request)) return 1;
    if (!image.open(request.image)) {
        printError("d88put: cannot open %s: %s\n", request.image, std::strerror(errno));
        return 1;
    }
    warnOfMoreDisks("d88put", image, request.image);
    if (!chooseDisks(request) || !placeFiles()) return 1;
    if (outputIsAnInput(output)) {
        printError("d88put: cannot write %s: it is one of the files being put\n", output);
        return 1;
    }
    if (!request.dryRun && !writeOutput(request.image, output)) return 1;
    report(request, output);
    return 0;
}

}  // namespace d88cut
