/*
 * Decides whether the disk an image has selected is disk A by reading the start of its boot sector
 * and comparing the system name there, and turns that result into words and standard-error
 * messages. checkBoot is the only reader of the boot sector; isDiskA and whyNotDiskA each call it
 * afresh, so asking why after asking whether reads the sector twice. chosenDiskIsDiskA selects the
 * disk and sets its sector range before checking, while the other functions work on whatever disk
 * and range the caller left selected.
 */
#include "tool/disk_a.h"

#include <cstdio>
#include <cstring>

#include "d88/d88_image.h"
#include "tool/messages.h"

namespace d88cut {

BootCheck checkBoot(d88::D88Image& image, unsigned char* boot) {
    // Bytes the read does not reach stay 0 for the caller, however short the sector.
    std::memset(boot, 0, kBootReadLength);
    BootCheck check;
    // length is the count of bytes read: with the name at offset 2 and 16 bytes long, 18 or 19
    // passes the length test, 1 to 17 gives shortBootSector and 0 gives noBootSector.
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

const char* whyNotDiskA(d88::D88Image& image) {
    static char reason[160];
    unsigned char boot[kBootReadLength];
    const BootCheck check = checkBoot(image, boot);
    // Four characters per byte when every byte is escaped, plus the terminator.
    char found[4 * kSystemNameLength + 1];
    switch (check.verdict) {
        case BootCheck::Verdict::noBootSector: {
            // A record with no data at all is found, yet reads as nothing.
            d88::SectorPlace place;
            // The same place the read used; finding it tells a record with zero-length data apart
            // from an absent one.
            if (image.locateSector(d88::kBootTrack, d88::cylinderOf(d88::kBootTrack), d88::headOf(d88::kBootTrack),
                                   d88::kBootSector, d88::kSectorSizeCode, place))
                return "no boot sector: track 0 sector 1 holds only 0 bytes";
            return "no boot sector: track 0 sector 1 is missing";
        }
        case BootCheck::Verdict::shortBootSector:
            std::snprintf(reason, sizeof reason, "no boot sector: track 0 sector 1 holds only %d bytes", check.length);
            return reason;
        case BootCheck::Verdict::otherName:
            std::snprintf(reason, sizeof reason, "its system name is \"%s\", not \"%s\"",
                          escapeBytes(boot + kSystemNameOffset, kSystemNameLength, found, sizeof found), systemName);
            return reason;
        case BootCheck::Verdict::diskA:
            break;
    }
    return "it is disk A";
}

bool chosenDiskIsDiskA(const char* program, d88::D88Image& image, const char* path, int disk) {
    const int disks = image.diskCount();
    // A negative index fails the same test as one that is too large.
    if (disk < 0 || disk >= disks) {
        if (disks == 0)
            printError("%s: %s has no disk %d: it holds no whole disk\n", program, ShownPath(path).text(), disk);
        else
            printError("%s: %s has no disk %d: it holds %d disk%s %s\n", program, ShownPath(path).text(), disk, disks,
                       disks == 1 ? "" : "s", diskRange(disks));
        return false;
    }
    image.selectDisk(disk);
    image.setSectorRange(d88::kFirstSector, d88::kLastSector);
    const bool diskA = isDiskA(image);
    // A failed read says nothing reliable about the boot sector, so the failure is reported in
    // place of a verdict.
    if (image.readError() != 0) {
        printReadFailure(program, path, image.readError());
        return false;
    }
    if (diskA) return true;
    printError("%s: disk %d of %s is not disk A: %s\n", program, disk, ShownPath(path).text(), whyNotDiskA(image));
    return false;
}

void warnOfMoreDisks(const char* program, const d88::D88Image& image, const char* path) {
    if (image.hasMoreDisks())
        printError("%s: warning: %s holds more than %d disks; only the first %d are read\n", program,
                   ShownPath(path).text(),
                   d88::kMaxDisks, d88::kMaxDisks);
}

bool warnOfRecordBudget(const char* program, const d88::D88Image& image) {
    // Prints nothing and answers false while the budget holds.
    if (!image.recordBudgetSpent()) return false;
    printError("%s: warning: disk %d: a track runs on past %d records and the image's budget of %d more is spent; "
               "sectors further on count as missing\n",
               program, image.currentDisk(), d88::D88Image::kRecordsPerWalk, d88::D88Image::kRecordBudget);
    return true;
}

}  // namespace d88cut
