/*
 * Serves positioned reads from one block, refilled by a single readAt on each miss, or copied from
 * the bytes in memory. A hold reads a caller's window once and makes the block read from it, so
 * later reads inside it cost nothing and one outside it raises blocksRead. Every open passes
 * through close and startReading, which clear the position, the block and the held bytes; the
 * first read failure is kept, and a failed read otherwise looks like the end of the file.
 */
#include "d88/image_stream.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace d88 {

bool ImageStream::open(const char* path, bool regularOnly) {
    // Closing first keeps the previous file's block and held window from serving the new one.
    close();
    openFailure = system->openForReading(path, regularOnly, file, fileIdentity, fileLength);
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
    release();
}

bool ImageStream::hold(std::int64_t start, std::int64_t length, std::span<unsigned char> window) {
    release();
    if (file == platform::kNoFile || start < 0 || length <= 0 || static_cast<std::uint64_t>(length) > window.size())
        return false;
    const auto count = static_cast<std::size_t>(length);
    // Example: with block bytes [0, 65536) loaded, hold(1000, 4000) fits, since 1000 - 0 + 4000 <=
    // 65536, so held points 1000 bytes into the block and nothing is read. heldInBlock is set only
    // when blockData is the stream's own block, not an earlier window.
    if (start >= blockStart && start - blockStart + length <= static_cast<std::int64_t>(blockLength)) {
        // Bytes the block holds already are not read again: the block narrows to them.
        held = blockData + (start - blockStart);
        heldLength = count;
        heldInBlock = blockData == block;
    } else {
        std::size_t got = 0;
        const int error = system->readAt(file, window.data(), count, start, got);
        // As for a block: the first failure is kept, and nothing is held.
        if (error != 0) {
            if (failure == 0) failure = error;
            return false;
        }
        held = window.data();
        heldLength = got;
        heldInBlock = false;
    }
    heldStart = start;
    // Zeroed here so that readsStayedHeld reflects only the reads made after this hold.
    blocksRead = 0;
    // Reads go to the held bytes alone, so that one outside them shows in blockReads().
    blockData = held;
    blockStart = heldStart;
    blockLength = heldLength;
    return true;
}

void ImageStream::release() {
    // The block is emptied only while it reads from the held bytes, which may lie in the caller's
    // window; a block filled since then stays.
    if (held != nullptr && blockData == held) {
        blockData = block;
        blockLength = 0;
    }
    held = nullptr;
    heldLength = 0;
}

bool ImageStream::openBytes(const unsigned char* bytes, std::size_t length) {
    close();
    static constexpr unsigned char kNothing[1] = {};
    // kNothing gives an empty image a non-null pointer, so isOpen answers true and memcpy has a
    // valid source.
    memory = bytes != nullptr ? bytes : kNothing;
    fileLength = bytes != nullptr ? static_cast<std::int64_t>(length) : 0;
    startReading();
    return true;
}

void ImageStream::close() {
    if (!isOpen()) return;
    system->closeFile(file);
    memory = nullptr;
    fileIdentity = {};
    fileLength = 0;
    blockLength = 0;
    failure = 0;
    release();
}

bool ImageStream::seekTo(std::int64_t target) {
    if (!isOpen() || target < 0) return false;
    position = target;
    return true;
}

bool ImageStream::seekBy(std::int64_t delta) {
    if (!isOpen()) return false;
    // Refuses a delta whose sum would overflow the 64-bit position.
    if (delta > 0 && position > std::numeric_limits<std::int64_t>::max() - delta) return false;
    if (position + delta < 0) return false;
    position += delta;
    return true;
}

std::size_t ImageStream::readAside(unsigned char* buffer, std::size_t length) {
    const std::int64_t offset = position - blockStart;
    // For bytes in memory, or a range wholly inside the block, the ordinary read serves it;
    // otherwise one readAt at position leaves the block as it is.
    if (file == platform::kNoFile || (offset >= 0 && static_cast<std::uint64_t>(offset) + length <= blockLength))
        return read(buffer, length);
    std::size_t got = 0;
    if (const int error = system->readAt(file, buffer, length, position, got); error != 0) {
        if (failure == 0) failure = error;
        return 0;
    }
    position += static_cast<std::int64_t>(got);
    return got;
}

std::size_t ImageStream::readAcrossBlocks(unsigned char* buffer, std::size_t length) {
    if (!isOpen()) return 0;
    std::size_t total = 0;
    while (total < length) {
        const bool inBlock = position >= blockStart &&
                             position < blockStart + static_cast<std::int64_t>(blockLength);
        const bool inHeld = held != nullptr && position >= heldStart &&
                            position < heldStart + static_cast<std::int64_t>(heldLength);
        // Returns to the held bytes after a block fill took over as the source.
        if (!inBlock && inHeld) {
            blockData = held;
            blockStart = heldStart;
            blockLength = heldLength;
        } else if (!inBlock && !fillBlockAt(position)) {
            break;
        }
        const auto offset = static_cast<std::size_t>(position - blockStart);
        // The position lies inside the block, so count is at least 1 and the loop always advances;
        // it stops early only when fillBlockAt loads nothing.
        const std::size_t count = std::min(length - total, blockLength - offset);
        std::memcpy(buffer + total, blockData + offset, count);
        total += count;
        position += static_cast<std::int64_t>(count);
    }
    return total;
}

// One positioned read of a whole block: no seek, and no end-of-file state to clear.
bool ImageStream::fillBlockAt(std::int64_t start) {
    // Held bytes that are part of the block go with it.
    if (held != nullptr && heldInBlock) {
        held = nullptr;
        heldLength = 0;
    }
    blockData = block;
    blockStart = start;
    blockLength = 0;
    ++blocksRead;
    if (memory != nullptr) {
        // A start at or past the length leaves blockLength 0, so nothing is copied and the read
        // answers as at the end of the file.
        if (start < fileLength)
            blockLength = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(blockReadLength), fileLength - start));
        std::memcpy(block, memory + start, blockLength);
        return blockLength > 0;
    }
    const int error = system->readAt(file, block, blockReadLength, start, blockLength);
    // The first failure is kept; the block then holds nothing, as at the end of the file.
    if (error != 0) {
        if (failure == 0) failure = error;
        blockLength = 0;
    }
    return blockLength > 0;
}

}  // namespace d88
