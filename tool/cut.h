// Cutting the files of disk A out of the current disk into the current directory.
#pragma once

namespace d88 {
class D88Image;
class SectorRun;
}  // namespace d88

namespace d88cut {

struct CutEntry {
    char name[256];
    int track;   // track index where the file starts
    int sector;  // sector number R where the file starts
    int size;    // bytes to write
};

// The files of disk A, in the order they are cut; the row whose sector is 0 ends the table.
inline constexpr CutEntry cutTable[] = {
    {"OP", 1, 1, 0x8800},
    {"MAIN", 24, 2, 0x800},
    {"SUB", 59, 1, 0x1500},
    {"ED", 74, 12, 0x3F00},
    {"", 0, 0, 0},
};

// The number of files in the table, and the largest of them.
inline constexpr int kTableFiles = sizeof cutTable / sizeof cutTable[0] - 1;
inline constexpr int kLargestCutFile = [] {
    int largest = 0;
    for (int row = 0; row < kTableFiles; ++row) largest = cutTable[row].size > largest ? cutTable[row].size : largest;
    return largest;
}();

// All the table's files side by side, each at its offset: what a program keeps of one disk A.
inline constexpr int tableOffset(int row) {
    int offset = 0;
    for (int before = 0; before < row; ++before) offset += cutTable[before].size;
    return offset;
}
inline constexpr int kTableBytes = tableOffset(kTableFiles);

inline constexpr int kCutBufferLength = 0x50000;

enum class CutResult { nothingRead, written, writeFailed, readFailed };

// Reads skip + length bytes of consecutive sectors from (c, h, r, n) of track, and writes
// the length bytes after the first skip to the file name in the output directory (see
// cutAllDisks; the current directory unless one was chosen), whole or not at all.
CutResult cutFile(d88::D88Image& image, const char* name, int track, int c, int h, int r, int n,
                  int skip, int length);

// The sectors of a table row's run on the current disk, step by step, under its sector range.
d88::SectorRun cutRun(const d88::D88Image& image, const CutEntry& entry);

// Reads the run of a table row from the current disk into buffer (the row's size), as the cut
// reads it, and answers the bytes read in whole steps: 0 when its first sector cannot be
// read, the row's size when whole.
int readCutRun(d88::D88Image& image, const CutEntry& entry, unsigned char* buffer);

// If the current disk is disk A, announces it and cuts every file of the table, warning when
// a file replaces a different one cut from an earlier disk A in this walk. Answers
// writeFailed when a file that was read could not be written, readFailed when the image
// could not be read (said on standard error; the file being cut is not written).
CutResult cutIfDiskA(d88::D88Image& image);

struct CutOptions {
    const char* directory = nullptr;  // where the files go; null: the current directory
    const char* image = "image";      // the image's name in messages
};

// Selects every catalogued disk in file order and cuts it if it is disk A. Answers false
// when a file could not be written, and the walk goes on to the end all the same; or when
// the image could not be read, and the walk ends there.
bool cutAllDisks(d88::D88Image& image, const CutOptions& options = {});

// Cuts disk, which the caller found to be disk A, alone. Answers as cutAllDisks.
bool cutOneDisk(d88::D88Image& image, int disk, const CutOptions& options);

}  // namespace d88cut
