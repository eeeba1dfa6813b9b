#include "d88/image_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace d88 {

int openImageFile(const char* path, FileIdentity& identity, std::int64_t& length) {
    // Non-blocking, so that opening a FIFO without a writer does not hang before it is refused.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return -1;
    struct stat info {};
    int error = 0;
    if (fstat(descriptor, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (lseek(descriptor, 0, SEEK_CUR) < 0)
        error = errno;
    else if (fcntl(descriptor, F_SETFL, 0) != 0)
        error = errno;
    if (error == 0) {
        identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        length = static_cast<std::int64_t>(info.st_size);
        return descriptor;
    }
    ::close(descriptor);
    errno = error;
    return -1;
}

bool ImageStream::open(const char* path) {
    close();
    descriptor = openImageFile(path, fileIdentity, fileLength);
    if (descriptor < 0) return false;
    position = 0;
    blockStart = 0;
    blockLength = 0;
    failure = 0;
    return true;
}

void ImageStream::close() {
    if (descriptor < 0) return;
    ::close(descriptor);
    descriptor = -1;
    fileIdentity = {};
    fileLength = 0;
    blockLength = 0;
    failure = 0;
}

bool ImageStream::seekTo(std::int64_t target) {
    if (descriptor < 0 || target < 0) return false;
    position = target;
    return true;
}

bool ImageStream::seekBy(std::int64_t delta) {
    if (descriptor < 0) return false;
    if (delta > 0 && position > std::numeric_limits<std::int64_t>::max() - delta) return false;
    if (position + delta < 0) return false;
    position += delta;
    return true;
}

std::size_t ImageStream::readAcrossBlocks(unsigned char* buffer, std::size_t length) {
    if (descriptor < 0) return 0;
    std::size_t total = 0;
    while (total < length) {
        const bool inBlock = position >= blockStart &&
                             position < blockStart + static_cast<std::int64_t>(blockLength);
        if (!inBlock && !fillBlockAt(position)) break;
        const auto offset = static_cast<std::size_t>(position - blockStart);
        const std::size_t count = std::min(length - total, blockLength - offset);
        std::memcpy(buffer + total, block + offset, count);
        total += count;
        position += static_cast<std::int64_t>(count);
    }
    return total;
}

// One positioned read of a whole block: no seek, and no end-of-file state to clear.
bool ImageStream::fillBlockAt(std::int64_t start) {
    blockStart = start;
    blockLength = 0;
    if (start > std::numeric_limits<off_t>::max()) return false;
    while (blockLength < kBlockLength) {
        const ssize_t got = pread(descriptor, block + blockLength, kBlockLength - blockLength,
                                  static_cast<off_t>(start) + static_cast<off_t>(blockLength));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && failure == 0) failure = errno != 0 ? errno : EIO;
        if (got <= 0) break;
        blockLength += static_cast<std::size_t>(got);
    }
    return blockLength > 0;
}

}  // namespace d88
