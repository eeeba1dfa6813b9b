// The byte stream under the reader: positioned reads and seeks on one image file.
// It reads the file a block at a time; a seek only moves a position, and a read is
// served from the block when it can be, so walking a track costs no system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    // able to come back to any offset. On failure openError() says why (errno says it too).
    bool open(const char* path);
    int openError() const { return openFailure; }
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
        std::memcpy(buffer, block + offset, length);
        position += static_cast<std::int64_t>(length);
        return length;
    }

private:
    void startReading();
    std::size_t readAcrossBlocks(unsigned char* buffer, std::size_t length);
    bool fillBlockAt(std::int64_t start);

    platform::File file = platform::kNoFile;
    const unsigned char* memory = nullptr;
    FileIdentity fileIdentity;
    std::int64_t fileLength = 0;
    int failure = 0;
    int openFailure = 0;
    std::int64_t position = 0;
    std::int64_t blockStart = 0;
    std::size_t blockLength = 0;
    unsigned char block[kBlockLength];
};

}  // namespace d88
