// The byte stream under the reader: positioned reads and seeks on one image file.
// It reads the file a block at a time; a seek only moves a position, and a read is
// served from the block when it can be, so walking a track costs no system call. A caller
// that knows which bytes it will come back to may hold them in a window of its own: read
// once, they serve every read inside them until the next hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/file_system.h"
#include "platform/platform.h"

namespace d88 {

using platform::FileIdentity;

class ImageStream {
public:
    static constexpr std::size_t kBlockLength = 64 * 1024;

    ImageStream() = default;
    ~ImageStream() { close(); }
    ImageStream(const ImageStream&) = delete;
    ImageStream& operator=(const ImageStream&) = delete;

    // A directory and anything that cannot seek, such as a pipe, is refused: the reader must be
    // able to come back to any offset; with regularOnly, so is a device. On failure openError()
    // says why (errno says it too).
    bool open(const char* path, bool regularOnly = false);
    int openError() const { return openFailure; }
    // The file-system calls the stream makes from its next open on (the system's by default);
    // files must outlive the stream.
    void useFileSystem(platform::FileSystem& files) { system = &files; }
    platform::FileSystem& fileSystem() const { return *system; }
    // The image's bytes in memory, which the caller keeps unchanged while they are read; they
    // have no file identity.
    bool openBytes(const unsigned char* bytes, std::size_t length);
    void close();
    bool isOpen() const { return file != platform::kNoFile || memory != nullptr; }
    // The open file itself (kNoFile for bytes in memory): read it by position only, and leave
    // it open; the stream owns it.
    platform::File handle() const { return file; }
    // The open file's identity and its length when it was opened.
    const FileIdentity& identity() const { return fileIdentity; }
    std::int64_t length() const { return fileLength; }
    // Why a read failed (an errno value), kept from the first failure until the next open;
    // 0 while every read succeeded. The end of the file is no failure.
    int readError() const { return failure; }

    // How much a read outside the block and the held bytes loads: kBlockLength, or less for a
    // reader that reads a few scattered bytes of a file whose pages are not in memory yet.
    void setBlockLength(std::size_t length) { blockReadLength = length < kBlockLength ? length : kBlockLength; }

    // Positions are 64-bit so that no offset taken from an image can overflow them.
    // A seek may go past the end of the file; reads there answer 0.
    bool seekTo(std::int64_t target);
    bool seekBy(std::int64_t delta);
    std::int64_t tell() const { return position; }
    // Answers how many bytes arrived; fewer than asked at the end of the file.
    std::size_t read(unsigned char* buffer, std::size_t length) {
        // The common case, a record header inside the block, stays inline and copies once.
        const std::int64_t offset = position - blockStart;
        if (offset < 0 || static_cast<std::uint64_t>(offset) > blockLength ||
            length > blockLength - static_cast<std::size_t>(offset))
            return readAcrossBlocks(buffer, length);
        std::memcpy(buffer, blockData + offset, length);
        position += static_cast<std::int64_t>(length);
        return length;
    }

    // Reads like read(), but past the block without filling it: for a few bytes far from those
    // read next, such as each disk's size field while the disks are catalogued.
    std::size_t readAside(unsigned char* buffer, std::size_t length);
    // Reads the bytes [start, start + length) in one go into window, which the caller keeps
    // until the next hold, release or open; they then serve every read inside them. A range
    // longer than the window is not held (nor are bytes in memory, which need no copy): answers
    // whether it is. Reads outside the held bytes go through the block as before.
    bool hold(std::int64_t start, std::int64_t length, std::span<unsigned char> window);
    void release();
    // The bytes held, [heldFrom(), heldFrom() + heldBytes()); none after a release.
    std::int64_t heldFrom() const { return heldStart; }
    std::size_t heldBytes() const { return heldLength; }
    // How many times a read went to the file for a block: 0 since a hold means every read
    // since was served by the held bytes (or the block already there).
    std::int64_t blockReads() const { return blocksRead; }

private:
    void startReading();
    std::size_t readAcrossBlocks(unsigned char* buffer, std::size_t length);
    bool fillBlockAt(std::int64_t start);

    platform::FileSystem* system = &platform::systemFileSystem();
    platform::File file = platform::kNoFile;
    const unsigned char* memory = nullptr;
    FileIdentity fileIdentity;
    std::int64_t fileLength = 0;
    int failure = 0;
    int openFailure = 0;
    std::int64_t position = 0;
    std::int64_t blockStart = 0;
    std::size_t blockLength = 0;
    std::size_t blockReadLength = kBlockLength;
    // What the block's bytes are read from: the stream's own block, or the held window.
    const unsigned char* blockData = block;
    std::int64_t heldStart = 0;
    std::size_t heldLength = 0;
    const unsigned char* held = nullptr;
    bool heldInBlock = false;  // held points into block, which the next block read overwrites
    std::int64_t blocksRead = 0;
    unsigned char block[kBlockLength];
};

}  // namespace d88
