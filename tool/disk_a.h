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

// Why the current disk is not disk A, in words: "no boot sector: track 0 sector 1 is missing",
// or "its system name is \"...\", not \"ZOREN       Sys \"". Valid until the next call.
const char* whyNotDiskA(d88::D88Image& image);

// Selects disk of the image at path and answers whether it is disk A; when it is not, or the
// image has no such disk, says so on standard error as program.
bool chosenDiskIsDiskA(const char* program, d88::D88Image& image, const char* path, int disk);

// Says once on standard error when the image holds more disks than the catalogue keeps.
void warnOfMoreDisks(const char* program, const d88::D88Image& image, const char* path);

// Says on standard error, naming the current disk, when its walks stopped at the reader's
// budget of records, so that what was said of it may have missed sectors. Answers whether.
bool warnOfRecordBudget(const char* program, const d88::D88Image& image);

}  // namespace d88cut
