// Recognition of ZOREN disk A by the system name in its boot sector.
#pragma once

namespace d88 {
class D88Image;
}  // namespace d88

namespace d88cut {

// "ZOREN", seven spaces, "Sys", one space: bytes 2..17 of disk A's boot sector.
inline constexpr char systemName[] = "ZOREN       Sys ";
inline constexpr int kSystemNameLength = 16;
inline constexpr int kSystemNameOffset = 2;
// Only the start of the boot sector is read: the name and the byte after it.
inline constexpr int kBootReadLength = 19;

// What the boot sector of a disk says about it.
struct BootCheck {
    enum class Verdict { diskA, noBootSector, shortBootSector, otherName };
    Verdict verdict = Verdict::noBootSector;
    int length = 0;  // bytes of the boot sector read, at most kBootReadLength
    bool isDiskA() const { return verdict == Verdict::diskA; }
};

// Reads the boot sector of the current disk into boot (kBootReadLength bytes, zeroed first)
// and tells whether it carries the system name.
BootCheck checkBoot(d88::D88Image& image, unsigned char* boot);
bool isDiskA(d88::D88Image& image, unsigned char* boot);
// The same, for a caller that has no use for the boot sector's bytes.
bool isDiskA(d88::D88Image& image);

// Why a disk is not disk A, in words: "no boot sector: track 0 sector 1 is missing", or
// "its system name is \"...\", not \"ZOREN       Sys \"" (the name's bytes escaped).
struct NotDiskA {
    char text[160] = {};
};
NotDiskA whyNotDiskA(d88::D88Image& image);

// A disk asked for by its index, and what it is.
struct DiskChoice {
    enum class Kind { diskA, noSuchDisk, notDiskA, readError };
    Kind kind = Kind::noSuchDisk;
    int disks = 0;      // the disks the image holds
    int readError = 0;  // why the boot sector could not be read
    NotDiskA why;       // for notDiskA
};
// Selects disk and tells whether it is disk A.
DiskChoice chooseDiskA(d88::D88Image& image, int disk);

// Bytes outside printable ASCII, and the quote and backslash that would make the text
// ambiguous, become \xNN, so a Shift_JIS name can be read back byte for byte. Answers out.
const char* escapeBytes(const unsigned char* bytes, int length, char* out, int outLength);

}  // namespace d88cut
