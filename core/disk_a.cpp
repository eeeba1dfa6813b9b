#include "core/disk_a.h"

#include <cstdio>
#include <cstring>

#include "d88/d88_image.h"

namespace d88cut {

BootCheck checkBoot(d88::D88Image& image, unsigned char* boot) {
    std::memset(boot, 0, kBootReadLength);
    BootCheck check;
    check.length = image.readSector(d88::kBootTrack, d88::cylinderOf(d88::kBootTrack), d88::headOf(d88::kBootTrack),
                                    d88::kBootSector, d88::kSectorSizeCode, boot, kBootReadLength);
    // A boot sector too short to hold the whole name is not disk A's.
    if (check.length < kSystemNameOffset + kSystemNameLength)
        check.verdict = check.length == 0 ? BootCheck::Verdict::noBootSector : BootCheck::Verdict::shortBootSector;
    else if (std::memcmp(boot + kSystemNameOffset, systemName, kSystemNameLength) != 0)
        check.verdict = BootCheck::Verdict::otherName;
    else
        check.verdict = BootCheck::Verdict::diskA;
    return check;
}

bool isDiskA(d88::D88Image& image, unsigned char* boot) { return checkBoot(image, boot).isDiskA(); }

bool isDiskA(d88::D88Image& image) {
    unsigned char boot[kBootReadLength];
    return isDiskA(image, boot);
}

NotDiskA whyNotDiskA(d88::D88Image& image) {
    NotDiskA reason;
    unsigned char boot[kBootReadLength];
    const BootCheck check = checkBoot(image, boot);
    char found[4 * kSystemNameLength + 1];
    switch (check.verdict) {
        case BootCheck::Verdict::noBootSector: {
            // A record with no data at all is found, yet reads as nothing.
            d88::SectorPlace place;
            const bool empty = image.locateSector(d88::kBootTrack, d88::cylinderOf(d88::kBootTrack),
                                                  d88::headOf(d88::kBootTrack), d88::kBootSector,
                                                  d88::kSectorSizeCode, place);
            std::snprintf(reason.text, sizeof reason.text, "no boot sector: track 0 sector 1 %s",
                          empty ? "holds only 0 bytes" : "is missing");
            break;
        }
        case BootCheck::Verdict::shortBootSector:
            std::snprintf(reason.text, sizeof reason.text, "no boot sector: track 0 sector 1 holds only %d bytes",
                          check.length);
            break;
        case BootCheck::Verdict::otherName:
            std::snprintf(reason.text, sizeof reason.text, "its system name is \"%s\", not \"%s\"",
                          escapeBytes(boot + kSystemNameOffset, kSystemNameLength, found, sizeof found), systemName);
            break;
        case BootCheck::Verdict::diskA:
            std::snprintf(reason.text, sizeof reason.text, "it is disk A");
            break;
    }
    return reason;
}

DiskChoice chooseDiskA(d88::D88Image& image, int disk) {
    DiskChoice choice;
    choice.disks = image.diskCount();
    if (disk < 0 || disk >= choice.disks) return choice;
    image.selectDisk(disk);
    image.setSectorRange(d88::kFirstSector, d88::kLastSector);
    const bool diskA = isDiskA(image);
    choice.readError = image.readError();
    if (choice.readError != 0) {
        choice.kind = DiskChoice::Kind::readError;
    } else if (diskA) {
        choice.kind = DiskChoice::Kind::diskA;
    } else {
        choice.kind = DiskChoice::Kind::notDiskA;
        choice.why = whyNotDiskA(image);
    }
    return choice;
}

const char* escapeBytes(const unsigned char* bytes, int length, char* out, int outLength) {
    int used = 0;
    for (int at = 0; at < length && used + 5 <= outLength; ++at) {
        const unsigned char byte = bytes[at];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
            out[used++] = static_cast<char>(byte);
        else
            used += std::snprintf(out + used, 5, "\\x%02X", byte);
    }
    out[used] = '\0';
    return out;
}

}  // namespace d88cut
