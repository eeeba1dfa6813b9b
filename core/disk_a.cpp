/*
 * Decides whether the current disk of an image is disk A by reading the start of its boot sector
 * and comparing the layout's system name at the layout's offset. checkBoot does the one read and
 * gives a verdict, which isDiskA turns into a yes or no and whyNotDiskA turns into text.
 * chooseDiskA selects the disk and resets its sector range before checking. It reports a read
 * error ahead of any verdict, because a failed read also looks like a missing or short sector.
 * escapeBytes makes both names printable for that text.
 */
#include "core/disk_a.h"

#include <cstdio>
#include <cstring>

#include "d88/d88_image.h"

namespace d88cut {

BootCheck checkBoot(d88::D88Image& image, unsigned char* boot, const DiskLayout& layout) {
    const int readLength = layout.bootReadLength();
    const std::string_view name = layout.systemName();
    // Zeroing first means any bytes past a short read are zeros, never bytes left in boot from an
    // earlier disk.
    std::memset(boot, 0, static_cast<std::size_t>(readLength));
    BootCheck check;
    check.length = image.readSector(d88::kBootTrack, d88::cylinderOf(d88::kBootTrack), d88::headOf(d88::kBootTrack),
                                    d88::kBootSector, d88::kSectorSizeCode, boot, readLength);
    // A boot sector too short to hold the whole name is not disk A's.
    if (check.length < layout.systemNameOffset() + static_cast<int>(name.size()))
        check.verdict = check.length == 0 ? BootCheck::Verdict::noBootSector : BootCheck::Verdict::shortBootSector;
    else if (std::memcmp(boot + layout.systemNameOffset(), name.data(), name.size()) != 0)
        check.verdict = BootCheck::Verdict::otherName;
    else
        check.verdict = BootCheck::Verdict::diskA;
    return check;
}

bool isDiskA(d88::D88Image& image, unsigned char* boot, const DiskLayout& layout) {
    return checkBoot(image, boot, layout).isDiskA();
}

bool isDiskA(d88::D88Image& image, const DiskLayout& layout) {
    unsigned char boot[kBootReadRoom];
    return isDiskA(image, boot, layout);
}

// The boot sector is read again here into a local buffer, so the text describes what this call
// found.
NotDiskA whyNotDiskA(d88::D88Image& image, const DiskLayout& layout) {
    NotDiskA reason;
    unsigned char boot[kBootReadRoom];
    const BootCheck check = checkBoot(image, boot, layout);
    const std::string_view name = layout.systemName();
    const auto nameLength = static_cast<int>(name.size());
    // Every byte can grow to four characters, so these buffers fit a fully escaped name of the
    // longest allowed length and its NUL.
    char found[4 * DiskLayout::kLongestSystemName + 1];
    char wanted[4 * DiskLayout::kLongestSystemName + 1];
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
                          escapeBytes(boot + layout.systemNameOffset(), nameLength, found, sizeof found),
                          escapeBytes(reinterpret_cast<const unsigned char*>(name.data()), nameLength, wanted,
                                      sizeof wanted));
            break;
        case BootCheck::Verdict::diskA:
            std::snprintf(reason.text, sizeof reason.text, "it is disk A");
            break;
    }
    return reason;
}

DiskChoice chooseDiskA(d88::D88Image& image, int disk, const DiskLayout& layout) {
    DiskChoice choice;
    choice.disks = image.diskCount();
    // An index out of range leaves the default kind, noSuchDisk, with disks already filled in so
    // the caller can say how many there are.
    if (disk < 0 || disk >= choice.disks) return choice;
    image.selectDisk(disk);
    image.setSectorRange(d88::kFirstSector, d88::kLastSector);
    const bool diskA = isDiskA(image, layout);
    choice.readError = image.readError();
    if (choice.readError != 0) {
        choice.kind = DiskChoice::Kind::readError;
    } else if (diskA) {
        choice.kind = DiskChoice::Kind::diskA;
    } else {
        choice.kind = DiskChoice::Kind::notDiskA;
        choice.why = whyNotDiskA(image, layout);
    }
    return choice;
}

const char* escapeBytes(const unsigned char* bytes, int length, char* out, int outLength) {
    int used = 0;
    // A byte takes one character or four, such as 0x00 becoming \x00; the loop stops when fewer
    // than five places remain, so no escape is cut in half and the NUL always fits.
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
