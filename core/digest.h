// The two digests disk-image catalogues print: CRC-32 (the zlib and PNG one) and SHA-1, as
// lower-case hex. Small and exact, the same on every platform the programs run on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d88cut {

// CRC-32 of bytes, continuing from crc (0 to start).
std::uint32_t crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t length);

// SHA-1 over bytes given in any number of pieces.
class Sha1 {
public:
    Sha1();
    void update(const unsigned char* bytes, std::size_t length);
    // The digest as 40 lower-case hex digits and a NUL; the object is spent after it.
    void finish(char (&hex)[41]);

private:
    void block(const unsigned char* bytes);

    std::uint32_t state[5];
    unsigned char pending[64];
    std::size_t pendingLength = 0;
    std::uint64_t totalLength = 0;
};

}  // namespace d88cut
