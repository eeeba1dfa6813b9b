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

// Reads the boot sector of the current disk into boot (kBootReadLength bytes, zeroed first)
// and answers whether it carries the system name.
bool isDiskA(d88::D88Image& image, unsigned char* boot);
// The same, for a caller that has no use for the boot sector's bytes.
bool isDiskA(d88::D88Image& image);

}  // namespace d88cut
