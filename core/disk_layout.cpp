/*
 * Builds and checks the table of files that disk A holds: each file's name, starting track and
 * sector, and size. The default constructor fills it with the built-in rows and system name.
 * describe() checks caller-supplied rows and replaces a layout only when every check passes. rowOf
 * finds a file by name, and offsetOf gives where a file's bytes begin when all files are laid end
 * to end.
 */
#include <d88cut/layout.h>

#include <cstring>

#include "d88/layout.h"

namespace d88cut {

namespace {

// The ZOREN disk set's disk A, in the order its files are cut.
constexpr LayoutRow kZorenFiles[] = {
    {"OP", 1, 1, 0x8800},
    {"MAIN", 24, 2, 0x800},
    {"SUB", 59, 1, 0x1500},
    {"ED", 74, 12, 0x3F00},
};
// "ZOREN", seven spaces, "Sys", one space.
constexpr std::string_view kZorenSystemName = "ZOREN       Sys ";
constexpr int kZorenSystemNameOffset = 2;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names differing only in letter case are treated as one, since some file systems would store them
// as the same file.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t at = 0; at < a.size(); ++at)
        if (lowerAscii(a[at]) != lowerAscii(b[at])) return false;
    return true;
}

// A name that every platform takes as one file in the output folder, and that d88put's
// NAME=FILE can carry.
bool usableFileName(std::string_view name) {
    if (name.empty() || name.size() > static_cast<std::size_t>(LayoutFile::kLongestName)) return false;
    if (name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x21 to 0x7E are allowed, which rules out spaces, control bytes and non-ASCII; the
        // listed characters are also refused, as they separate paths or are reserved in file
        // names.
        if (byte < 0x21 || byte > 0x7E || std::strchr("/\\:*?\"<>|=", c) != nullptr) return false;
    }
    return true;
}

// Answers the first problem with a row as text, or null when the row is usable.
const char* rowProblem(const LayoutRow& row) {
    if (!usableFileName(row.name))
        return "a file's name must be 1 to 15 printable ASCII characters, none of them a space or /\\:*?\"<>|=";
    if (row.track < 0 || row.track >= d88::kTrackCount) return "a file must start on a track from 0 to 163";
    if (row.sector < d88::kFirstSector || row.sector > d88::kLastSector)
        return "a file must start on a sector from 1 to 16";
    // A size must be a whole number of sectors because files are read as whole sector runs.
    if (row.size <= 0 || row.size % d88::kSectorLength != 0) return "a file's size must be a whole number of 256-byte sectors";
    return nullptr;
}

}  // namespace

// The built-in rows always pass describe(), so its answer is not checked.
DiskLayout::DiskLayout() { describe(kZorenFiles, kZorenSystemNameOffset, kZorenSystemName, *this); }

const char* DiskLayout::describe(std::span<const LayoutRow> rows, int systemNameOffset, std::string_view systemName,
                                 DiskLayout& layout) {
    // Each problem is returned as a message, and the layout is left as it was.
    if (rows.empty() || rows.size() > static_cast<std::size_t>(kMostFiles)) return "a layout holds 1 to 8 files";
    long long total = 0;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (const char* problem = rowProblem(rows[at])) return problem;
        for (std::size_t before = 0; before < at; ++before)
            if (sameIgnoringCase(rows[before].name, rows[at].name)) return "two files have one name";
        total += rows[at].size;
    }
    if (total > kMostBytes) return "the files come to more than 65536 bytes";
    if (systemName.empty() || systemName.size() > static_cast<std::size_t>(kLongestSystemName))
        return "the system name must be 1 to 32 bytes";
    // The check reads the byte after the name too: it must lie inside the boot sector.
    if (systemNameOffset < 0 || systemNameOffset + static_cast<int>(systemName.size()) >= d88::kSectorLength)
        return "the system name must end before the boot sector's last byte";
    // The new table is built in a copy and assigned only at the end, so a failure partway can
    // never leave a half-filled layout.
    DiskLayout made = layout;
    made.count = static_cast<int>(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        LayoutFile& file = made.table[row];
        // Resetting each entry first leaves the rest of the name array zeroed, so the name copied
        // in is NUL-terminated.
        file = LayoutFile();
        std::memcpy(file.name, rows[row].name.data(), rows[row].name.size());
        file.track = rows[row].track;
        file.sector = rows[row].sector;
        file.size = rows[row].size;
    }
    made.nameOffset = systemNameOffset;
    made.nameLength = static_cast<int>(systemName.size());
    std::memset(made.name, 0, sizeof made.name);
    std::memcpy(made.name, systemName.data(), systemName.size());
    layout = made;
    return nullptr;
}

// This lookup matches case exactly, unlike the duplicate check in describe().
int DiskLayout::rowOf(std::string_view fileName) const {
    for (int row = 0; row < count; ++row)
        if (fileName == table[row].name) return row;
    return -1;
}

// The offset is the sum of the sizes of the rows before this one; in the default layout, row 2
// starts at 0x8800 + 0x800 = 0x9000.
int DiskLayout::offsetOf(int row) const {
    int offset = 0;
    for (int before = 0; before < row; ++before) offset += table[before].size;
    return offset;
}

}  // namespace d88cut
