// The D88 image layout: named offsets and sizes, and the little-endian readers.
#pragma once

#include <cstdint>

namespace d88 {

// A file is disk images back to back; each starts with a fixed-size header.
inline constexpr int kHeaderLength = 0x2B0;
inline constexpr int kTrackCount = 164;
inline constexpr int kMaxDisks = 64;

// Disk header fields.
inline constexpr int kHeaderName = 0x00;
inline constexpr int kNameLength = 16;
inline constexpr int kHeaderWriteProtect = 0x1A;  // nonzero: the disk is write-protected
inline constexpr int kHeaderMedia = 0x1B;
inline constexpr int kHeaderDiskSize = 0x1C;
inline constexpr int kHeaderTrackTable = 0x20;
inline constexpr int kTrackEntryLength = 4;

// Sector record fields: a 16-byte header, then the data.
inline constexpr int kRecordHeaderLength = 16;
inline constexpr int kRecordC = 0;
inline constexpr int kRecordH = 1;
inline constexpr int kRecordR = 2;
inline constexpr int kRecordN = 3;
inline constexpr int kRecordSectorCount = 4;
inline constexpr int kRecordDataLength = 14;
inline constexpr int kSectorIdLength = 4;

// The largest size code whose nominal size, 128 << n, is still a positive int.
inline constexpr int kMaxSizeCode = 23;

// The two-sided track order: cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ...
inline constexpr int trackIndex(int cylinder, int head) { return 2 * cylinder + head; }
inline constexpr int cylinderOf(int track) { return track >> 1; }
inline constexpr int headOf(int track) { return track & 1; }

// The geometry of the disks the tools read: sectors 1 to 16 of 256 bytes (size code 1) a
// track, and the boot sector, the first sector of track 0.
inline constexpr int kFirstSector = 1;
inline constexpr int kLastSector = 16;
inline constexpr int kSectorSizeCode = 1;
inline constexpr int kSectorLength = 128 << kSectorSizeCode;
inline constexpr int kBootTrack = 0;
inline constexpr int kBootSector = kFirstSector;

// Assembled byte by byte so the host's byte order never matters.
inline constexpr std::uint16_t readLe16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Offsets and sizes in a D88 file are signed 32-bit values.
inline constexpr std::int32_t readLe32(const unsigned char* bytes) {
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) |
                                (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(value);
}

// The fields of a sector record's 16-byte header, read once.
struct RecordHeader {
    unsigned char id[kSectorIdLength];  // C, H, R, N
    int sectorCount;                    // records in this track, as this record tells it
    int dataLength;                     // bytes of data that follow the header

    static RecordHeader parse(const unsigned char* bytes) {
        return {{bytes[kRecordC], bytes[kRecordH], bytes[kRecordR], bytes[kRecordN]},
                readLe16(bytes + kRecordSectorCount),
                readLe16(bytes + kRecordDataLength)};
    }
    // IDs compare as unsigned bytes: a negative or larger value never matches.
    bool hasId(int c, int h, int r, int n) const { return id[0] == c && id[1] == h && id[2] == r && id[3] == n; }
};

}  // namespace d88
