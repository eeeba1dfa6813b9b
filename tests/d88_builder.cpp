/*
 * Builds D88 disk images in memory as byte vectors. DiskBuilder collects sector lists keyed by
 * track, plus optional header overrides. build() writes a 0x2B0-byte header, then each track's
 * 16-byte record headers and data in ascending track order. Overrides are patched in afterwards,
 * so they win over computed values. Free helpers make patterned standard tracks, disk A and the
 * file contents expected from it, and simple concatenate, repeat and truncate operations on
 * images.
 */
#include "tests/d88_builder.h"

#include <algorithm>
#include <stdexcept>

namespace d88test {

namespace {

// The track table holds 164 four-byte offsets starting at 0x20, so 0x20 + 164 * 4 = 0x2B0 ends the
// header.
constexpr std::size_t kHeaderLength = 0x2B0;
constexpr int kTrackCount = 164;

void putLe16(Bytes& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(Bytes& out, std::size_t at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Record header layout: C, H, R, N in bytes 0..3, the count in 4..5 and the data length in 14..15;
// the other bytes stay zero. The data bytes follow the header.
void appendRecord(Bytes& out, const Sector& sector, std::size_t recordsInTrack) {
    const std::size_t at = out.size();
    out.resize(at + 16, 0);
    out[at + 0] = static_cast<std::uint8_t>(sector.c);
    out[at + 1] = static_cast<std::uint8_t>(sector.h);
    out[at + 2] = static_cast<std::uint8_t>(sector.r);
    out[at + 3] = static_cast<std::uint8_t>(sector.n);
    // By default the count is the number of sectors in this track's list, for example 16 for a
    // standard track.
    putLe16(out, at + 4, sector.count.value_or(static_cast<std::uint16_t>(recordsInTrack)));
    // An override here lets the header disagree with the bytes actually appended.
    putLe16(out, at + 14, sector.dataLength.value_or(static_cast<std::uint16_t>(sector.data.size())));
    out.insert(out.end(), sector.data.begin(), sector.data.end());
}

}  // namespace

DiskBuilder& DiskBuilder::name(std::string_view text) {
    if (text.size() > 16) throw std::invalid_argument("disk name longer than 16 bytes");
    diskName = std::string(text);
    return *this;
}

DiskBuilder& DiskBuilder::media(std::uint8_t value) {
    mediaByte = value;
    return *this;
}

DiskBuilder& DiskBuilder::addSector(int track, Sector sector) {
    tracks[track].push_back(std::move(sector));
    return *this;
}

DiskBuilder& DiskBuilder::addStandardTrack(int track) {
    // The cylinder is track >> 1 and the head is track & 1, so track 5 gives C=2, H=1.
    for (int r = 1; r <= kSectorsPerTrack; ++r)
        addSector(track, Sector{track >> 1, track & 1, r, 1, sectorPattern(track, r), {}, {}});
    return *this;
}

DiskBuilder& DiskBuilder::removeTrack(int track) {
    tracks.erase(track);
    return *this;
}

Sector& DiskBuilder::sector(int track, int index) {
    // at() throws std::out_of_range for an absent track or index.
    return tracks.at(track).at(static_cast<std::size_t>(index));
}

DiskBuilder& DiskBuilder::trackOffset(int track, std::int32_t offset) {
    offsetOverrides[track] = offset;
    return *this;
}

DiskBuilder& DiskBuilder::diskSize(std::int32_t size) {
    sizeOverride = size;
    return *this;
}

Bytes DiskBuilder::build() const {
    Bytes out(kHeaderLength, 0);
    // The header starts zero-filled, so a name shorter than 16 bytes is followed by zeros.
    std::copy(diskName.begin(), diskName.end(), out.begin());
    out[0x1B] = mediaByte;
    for (const auto& [track, sectors] : tracks) {
        // The offset recorded is out.size() before the track's records are appended, so track 0
        // starts at 0x2B0. Tracks outside 0..163 are still appended but get no table entry.
        if (track >= 0 && track < kTrackCount)
            putLe32(out, 0x20 + 4 * static_cast<std::size_t>(track), static_cast<std::int32_t>(out.size()));
        for (const Sector& sector : sectors) appendRecord(out, sector, sectors.size());
    }
    // Applied after layout, so an override replaces the computed offset.
    for (const auto& [track, offset] : offsetOverrides)
        putLe32(out, 0x20 + 4 * static_cast<std::size_t>(track), offset);
    // The disk size field at 0x1C defaults to the total image length.
    putLe32(out, 0x1C, sizeOverride.value_or(static_cast<std::int32_t>(out.size())));
    return out;
}

// For track 0, R=1, byte 2 is 0 + 71 + 26 + 1 = 98.
Bytes sectorPattern(int track, int r) {
    Bytes data(kSectorLength);
    data[0] = static_cast<std::uint8_t>(track);
    data[1] = static_cast<std::uint8_t>(r);
    for (std::size_t i = 2; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(track * 29 + r * 71 + static_cast<int>(i) * 13 + 1);
    return data;
}

// Walks R up to 16 and then on to the next track, cutting the last sector short. For example,
// 34816 bytes is 136 sectors from track 1 R1, ending at track 9 R8.
Bytes standardRun(int track, int r, int length) {
    Bytes out;
    while (static_cast<int>(out.size()) < length) {
        const Bytes data = sectorPattern(track, r);
        const auto wanted = std::min<std::size_t>(data.size(), static_cast<std::size_t>(length) - out.size());
        out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(wanted));
        if (r == kSectorsPerTrack) {
            ++track;
            r = 1;
        } else {
            ++r;
        }
    }
    return out;
}

DiskBuilder bootDisk(std::string_view systemName) {
    DiskBuilder disk;
    disk.addStandardTrack(0);
    // The boot sector is track 0's first record, R=1.
    Bytes& boot = disk.sector(0, 0).data;
    std::copy(systemName.begin(), systemName.end(), boot.begin() + 2);
    return disk;
}

std::vector<Bytes> diskAFiles() {
    // 2048 bytes from track 24 R2 is 8 sectors; 16128 bytes from track 74 R12 reaches track 78
    // R10.
    return {standardRun(1, 1, 34816), standardRun(24, 2, 2048), standardRun(59, 1, 5376), standardRun(74, 12, 16128)};
}

DiskBuilder diskA() {
    DiskBuilder disk = bootDisk(kSystemName);
    disk.name("ZOREN A").media(0x10);
    for (int track = 1; track < kDiskATracks; ++track) disk.addStandardTrack(track);
    return disk;
}

DiskBuilder compactDiskA() {
    DiskBuilder disk = bootDisk(kSystemName);
    disk.name("ZOREN A").media(0x10);
    // Exactly the tracks the boot sector and the four runs in diskAFiles() touch.
    for (int track : {1, 2, 3, 4, 5, 6, 7, 8, 9, 24, 59, 60, 74, 75, 76, 77, 78}) disk.addStandardTrack(track);
    return disk;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes repeat(const Bytes& disk, int times) {
    return concat(std::vector<Bytes>(static_cast<std::size_t>(times), disk));
}

Bytes truncated(Bytes bytes, std::size_t length) {
    // Only ever shortens; a length past the end returns the bytes unchanged.
    bytes.resize(std::min(length, bytes.size()));
    return bytes;
}

}  // namespace d88test
