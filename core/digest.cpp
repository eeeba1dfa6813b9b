/*
 * Computes the CRC-32 and SHA-1 digests over caller-given bytes, with no outside library. The CRC
 * uses a table built once at compile time, and each call can continue an earlier one. A Sha1
 * object takes its input through update(), which buffers partial 64-byte blocks in pending and
 * hands each full block to block() to fold into state. finish() pads and flushes the last block,
 * so it must come after every update() and only once.
 */
#include "core/digest.h"

#include <cstdio>
#include <cstring>

namespace d88cut {

namespace {

// The reflected CRC-32 table of the polynomial 0xEDB88320, made at compile time.
struct CrcTable {
    std::uint32_t entry[256];
    constexpr CrcTable() : entry() {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t value = byte;
            for (int bit = 0; bit < 8; ++bit) value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            entry[byte] = value;
        }
    }
};
constexpr CrcTable kCrcTable;

// Called only with counts 1, 5 and 30, so neither shift reaches 32.
constexpr std::uint32_t rotateLeft(std::uint32_t value, int count) { return (value << count) | (value >> (32 - count)); }

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t length) {
    // The value is inverted on entry and on exit, so a start of 0 runs internally from all ones,
    // and feeding the result back in continues the same CRC over the next piece.
    crc = ~crc;
    for (std::size_t at = 0; at < length; ++at) crc = kCrcTable.entry[(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

Sha1::Sha1() : state{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, pending() {}

void Sha1::block(const unsigned char* bytes) {
    std::uint32_t words[80];
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<std::uint32_t>(bytes[4 * i]) << 24 | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    // Each block is read as sixteen big-endian words and widened to eighty by the rotated XOR
    // schedule.
    for (int i = 16; i < 80; ++i) words[i] = rotateLeft(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // Four groups of twenty rounds, each with its own mixing function and constant.
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t next = rotateLeft(a, 5) + f + e + k + words[i];
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void Sha1::update(const unsigned char* bytes, std::size_t length) {
    totalLength += length;
    // Bytes left over from an earlier call are topped up first; for example, 60 pending bytes and
    // a 10-byte update take 4 bytes to finish the block, then keep the other 6 as the new pending
    // tail.
    if (pendingLength > 0) {
        const std::size_t taken = length < 64 - pendingLength ? length : 64 - pendingLength;
        std::memcpy(pending + pendingLength, bytes, taken);
        pendingLength += taken;
        bytes += taken;
        length -= taken;
        if (pendingLength < 64) return;
        block(pending);
        pendingLength = 0;
    }
    for (; length >= 64; bytes += 64, length -= 64) block(bytes);
    std::memcpy(pending, bytes, length);
    pendingLength = length;
}

void Sha1::finish(char (&hex)[41]) {
    // The bit count is taken before padding, because the padding's own update() calls also add to
    // totalLength.
    const std::uint64_t bits = totalLength * 8;
    const unsigned char one = 0x80;
    const unsigned char zero = 0;
    update(&one, 1);
    while (pendingLength != 56) update(&zero, 1);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    update(length, 8);
    for (int word = 0; word < 5; ++word) std::snprintf(hex + 8 * word, 9, "%08x", static_cast<unsigned>(state[word]));
}

}  // namespace d88cut
