#include "tool/disk_a.h"

#include <cstring>

#include "d88/d88_image.h"

namespace d88cut {

bool isDiskA(d88::D88Image& image, unsigned char* boot) {
    std::memset(boot, 0, kBootReadLength);
    const int got = image.readSector(d88::kBootTrack, d88::cylinderOf(d88::kBootTrack), d88::headOf(d88::kBootTrack),
                                     d88::kBootSector, d88::kSectorSizeCode, boot, kBootReadLength);
    // A boot sector too short to hold the whole name is not disk A's.
    if (got < kSystemNameOffset + kSystemNameLength) return false;
    return std::memcmp(boot + kSystemNameOffset, systemName, kSystemNameLength) == 0;
}

bool isDiskA(d88::D88Image& image) {
    unsigned char boot[kBootReadLength];
    return isDiskA(image, boot);
}

}  // namespace d88cut
