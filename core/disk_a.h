// Recognition of ZOREN disk A by the system name in its boot sector.
#pragma once

#include <d88cut/layout.h>

namespace d88 {
class D88Image;
}  // namespace d88

namespace d88cut {

// Room for the start of a boot sector that any layout's check reads.
inline constexpr int kBootReadRoom = 256;

// What the boot sector of a disk says about it.
struct BootCheck {
    enum class Verdict { diskA, noBootSector, shortBootSector, otherName };
    Verdict verdict = Verdict::noBootSector;
    int length = 0;  // bytes of the boot sector read, at most the layout's bootReadLength()
    bool isDiskA() const { return verdict == Verdict::diskA; }
};

// Reads the start of the current disk's boot sector into boot (layout.bootReadLength() bytes,
// zeroed first; room for kBootReadRoom) and tells whether it carries layout's system name.
BootCheck checkBoot(d88::D88Image& image, unsigned char* boot, const DiskLayout& layout);
bool isDiskA(d88::D88Image& image, unsigned char* boot, const DiskLayout& layout);
// The same, for a caller that has no use for the boot sector's bytes.
bool isDiskA(d88::D88Image& image, const DiskLayout& layout);

// Why a disk is not disk A, in words: "no boot sector: track 0 sector 1 is missing", or
// "its system name is \"...\", not \"ZOREN       Sys \"" (both names' bytes escaped).
struct NotDiskA {
    char text[2 * 4 * DiskLayout::kLongestSystemName + 64] = {};
};
NotDiskA whyNotDiskA(d88::D88Image& image, const DiskLayout& layout);

// A disk asked for by its index, and what it is.
struct DiskChoice {
    enum class Kind { diskA, noSuchDisk, notDiskA, readError };
    Kind kind = Kind::noSuchDisk;
    int disks = 0;      // the disks the image holds
    int readError = 0;  // why the boot sector could not be read
    NotDiskA why;       // for notDiskA
};
// Selects disk and tells whether it is disk A.
DiskChoice chooseDiskA(d88::D88Image& image, int disk, const DiskLayout& layout);

// Bytes outside printable ASCII, and the quote and backslash that would make the text
// ambiguous, become \xNN, so a Shift_JIS name can be read back byte for byte. Answers out.
const char* escapeBytes(const unsigned char* bytes, int length, char* out, int outLength);

}  // namespace d88cut
