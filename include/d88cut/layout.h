// What disk A is: how its boot sector names it, and which files it holds where. The ZOREN
// disk set's is the default; a caller may describe another and hand it to the cut, the put and
// the facts, which read every name, run and size from it. A small value (well under 1 KiB):
// copy it freely, keep it on any stack, read one from several threads at once.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace d88cut {

// One file of disk A: its name (the file cut, and the name it is put back from), the track
// index and sector number R where its run of 256-byte sectors starts, and its size in bytes.
struct LayoutFile {
    static constexpr int kLongestName = 15;
    char name[kLongestName + 1] = {};
    int track = 0;
    int sector = 0;
    int size = 0;
};

// A file as a caller describes it; its name is copied into the layout.
struct LayoutRow {
    std::string_view name;
    int track = 0;
    int sector = 0;
    int size = 0;
};

class DiskLayout {
public:
    static constexpr int kMostFiles = 8;
    static constexpr int kMostBytes = 0x10000;  // all the files together
    static constexpr int kLongestSystemName = 32;

    // The ZOREN disk set's disk A: "ZOREN       Sys " at boot bytes 2 to 17; OP, MAIN, SUB, ED.
    DiskLayout();

    // Describes another disk A: answers null and sets layout, or says why these rows and this
    // name make no layout (layout is then left as it was). Each file is a whole number of
    // sectors starting on a track and sector a disk has; names are distinct (letter case
    // aside, as Windows compares them), no longer than kLongestName and usable as file names;
    // the system name lies inside the boot sector.
    static const char* describe(std::span<const LayoutRow> rows, int systemNameOffset, std::string_view systemName,
                                DiskLayout& layout);

    int fileCount() const { return count; }
    // The files point into this layout: a temporary's would be gone before they are read.
    std::span<const LayoutFile> files() const& { return {table, static_cast<std::size_t>(count)}; }
    std::span<const LayoutFile> files() const&& = delete;
    const LayoutFile& file(int row) const { return table[row]; }
    // The row of the file called name (exactly), or -1.
    int rowOf(std::string_view name) const;
    // Where row's bytes start when all the files lie side by side, in their order.
    int offsetOf(int row) const;
    int totalBytes() const { return offsetOf(count); }

    int systemNameOffset() const { return nameOffset; }
    std::string_view systemName() const { return {name, static_cast<std::size_t>(nameLength)}; }
    // The bytes of the boot sector a check reads: the name and the byte after it.
    int bootReadLength() const { return nameOffset + nameLength + 1; }

private:
    LayoutFile table[kMostFiles];
    int count = 0;
    int nameOffset = 0;
    int nameLength = 0;
    char name[kLongestSystemName] = {};
};

}  // namespace d88cut
