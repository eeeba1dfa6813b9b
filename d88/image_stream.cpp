#include "d88/image_stream.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace d88 {

bool ImageStream::open(const char* path) {
    close();
    openFailure = platform::openForReading(path, false, file, fileIdentity, fileLength);
    if (openFailure != 0) {
        errno = openFailure;
        return false;
    }
    startReading();
    return true;
}

void ImageStream::startReading() {
    position = 0;
    blockStart = 0;
    blockLength = 0;
    failure = 0;
}

bool ImageStream::openBytes(const unsigned char* bytes, std::size_t length) {
    close();
    static constexpr unsigned char kNothing[1] = {};
    memory = bytes != nullptr ? bytes : kNothing;
    fileLength = bytes != nullptr ? static_cast<std::int64_t>(length) : 0;
    startReading();
    return true;
}

void ImageStream::close() {
    if (!isOpen()) return;
    platform::closeFile(file);
    memory = nullptr;
    fileIdentity = {};
    fileLength = 0;
    blockLength = 0;
    failure = 0;
}

bool ImageStream::seekTo(std::int64_t target) {
    if (!isOpen() || target < 0) return false;
    position = target;
    return true;
}

bool ImageStream::seekBy(std::int64_t delta) {
    if (!isOpen()) return false;
    if (delta > 0 && position > std::numeric_limits<std::int64_t>::max() - delta) return false;
    if (position + delta < 0) return false;
    position += delta;
    return true;
}

std::size_t ImageStream::readAcrossBlocks(unsigned char* buffer, std::size_t length) {
    if (!isOpen()) return 0;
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
    if (memory != nullptr) {
        if (start < fileLength) blockLength = static_cast<std::size_t>(std::min<std::int64_t>(kBlockLength, fileLength - start));
        std::memcpy(block, memory + start, blockLength);
        return blockLength > 0;
    }
    const int error = platform::readAt(file, block, kBlockLength, start, blockLength);
    // The first failure is kept; the block then holds nothing, as at the end of the file.
    if (error != 0) {
        if (failure == 0) failure = error;
        blockLength = 0;
    }
    return blockLength > 0;
}

}  // namespace d88
