// Cutting the files of disk A out of a disk: what was read of each file and whether it was
// written, as data. Nothing here prints; the programs say what the results mean.
#pragma once

#include <span>

#include "core/disk_a.h"
#include <d88cut/kinds.h>
#include <d88cut/layout.h>
#include "core/safe_write.h"
#include "platform/platform.h"

namespace d88 {
class D88Image;
class SectorRun;
struct SectorPlace;
}  // namespace d88

namespace d88cut {

// Room for every sector a cut reads of one file, each run at its start.
inline constexpr int kCutBufferLength = 0x50000;

// The sectors of a layout file's run on the current disk, step by step, under its sector range.
d88::SectorRun cutRun(const d88::D88Image& image, const LayoutFile& entry);

// Holds the tracks a layout file's run crosses on the current disk in window (see
// D88Image::holdTracks), for a caller that reads and locates the run's sectors more than once.
bool holdCutRun(d88::D88Image& image, const LayoutFile& entry, std::span<unsigned char> window);

// Reads length bytes of consecutive sectors from (c, h, r, n) of track into buffer as a cut
// writes them: past a run that stops early, the short sector's bytes, then zeros, never an
// earlier read's bytes. Answers the bytes read in whole steps; places, when given, has room
// for a place a step and gets where each whole step was found.
int readRunAsCut(d88::D88Image& image, int track, int c, int h, int r, int n, unsigned char* buffer, int length,
                 d88::SectorPlace* places = nullptr);

// The same for the run of a layout file on the current disk (buffer holds its size): 0 when its
// first sector cannot be read, its size when whole.
int readCutRun(d88::D88Image& image, const LayoutFile& entry, unsigned char* buffer,
               d88::SectorPlace* places = nullptr);

// What became of one file.
struct FileCut {
    const char* name = "";
    int track = 0;   // where its run starts
    int sector = 0;
    int size = 0;    // the file's length
    FileState read = FileState::missing;
    int bytesRead = 0;        // of the file's own bytes; the rest of the file is zeros
    int replacesDisk = -1;    // it was written over the different file an earlier disk A of this walk gave
    CutOutcome outcome = CutOutcome::skipped;  // what became of it
    int unreadable = 0;  // kept without comparing: why the file there could not be read, or 0
    // With digests asked for, of a file read: the CRC-32 and SHA-1 of its bytes as cut.
    char crc32[9] = {};
    char sha1[41] = {};
    // When the write failed: the path it went to and why. Both paths belong to the Cutter and
    // stay until it cuts this file again.
    const char* path = "";
    WriteFailure failure;
};

// What became of one disk.
struct DiskCut {
    int disk = -1;
    bool diskA = false;
    int files = 0;       // layout files handled, in order; a read error stops before the next
    FileCut file[DiskLayout::kMostFiles];
    int readError = 0;   // a read of the image failed: what it spoiled was not written
    bool recordBudgetSpent = false;
    bool anyWriteFailed() const;
};

// Cuts disks into one directory. It keeps what it cut last under each name, so a later disk
// A whose file differs says that it replaces it; one walk over an image is one Cutter.
class Cutter {
public:
    // directory: where the files go; null for the current one. The string must outlive it; the
    // layout is copied, and the names in its results point into that copy.
    explicit Cutter(const char* directory = nullptr, const DiskLayout& layout = DiskLayout());
    ~Cutter();
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;

    // Where the files go from now on; null for the current directory. The directory is opened
    // at the first write into it: a file whose name is no link goes into that very directory,
    // even if another user renamed it or put a link in its place since.
    void directTo(const char* outputDirectory);
    // Forgets what was cut and the directory opened: a new walk over an image begins.
    void restart();
    // Whether a file that exists and differs from the one cut is kept rather than replaced.
    void keepExisting(bool noClobber) { keep = noClobber; }
    // Whether each file read gets its digests (FileCut::crc32, sha1).
    void digestFiles(bool on) { digests = on; }
    // Names the caller in the temporary files' names, so that one left behind by a crash says
    // who wrote it; the string must outlive the cutter.
    void tagTemporaries(const char* tag) { temporaryTag = tag; }
    // The file-system calls of the next cuts (the system's by default); files must outlive the
    // cutter. The image's reads are its reader's.
    void useFileSystem(platform::FileSystem& files);

    const DiskLayout& diskLayout() const { return layout; }

    // Selects disk and, if it is disk A, cuts every file of the layout.
    const DiskCut& cutDisk(d88::D88Image& image, int disk);

    // Reads skip + length bytes of consecutive sectors from (c, h, r, n) of track, and writes
    // the length bytes after the first skip to the file name in the directory, whole or not
    // at all.
    FileCut cutFile(d88::D88Image& image, const char* name, int track, int c, int h, int r, int n, int skip,
                    int length);

private:
    int readRun(d88::D88Image& image, FileCut& file, int c, int h, int n, int skip, int length);
    void write(d88::D88Image& image, int slot, FileCut& file, const unsigned char* data);
    bool leaveExisting(const char* path, FileCut& file, const unsigned char* data);
    bool place(d88::D88Image& image, int slot, const char* path, FileCut& file, const unsigned char* data,
               bool replacing);
    int noteReplacement(int disk, int row);
    void refuse(FileCut& file, int slot, const char* path, int error, const WriteFailure* failure = nullptr);

    DiskLayout layout;
    const char* directory;
    platform::FileSystem* system = &platform::systemFileSystem();
    platform::File outputDirectory = platform::kNoFile;
    // Who owns what this process creates in outputDirectory, learned once when it is opened.
    platform::CreatedOwner createdOwner;
    bool keep = false;
    bool digests = false;
    const char* temporaryTag = kLibraryTag;
    // Every sector read of a cut lands here, each run at its start.
    unsigned char existing[kCutBufferLength];
    unsigned char buffer[kCutBufferLength];
    // What this walk cut last under each file's name, and from which disk (-1: nothing yet).
    unsigned char lastCut[DiskLayout::kMostBytes];
    int lastCutDisk[DiskLayout::kMostFiles];
    DiskCut result;
    // The paths of a failed write, a slot for each layout file and one for cutFile: written
    // only on a failure, so that a result stays small and costs nothing to clear.
    static constexpr int kFileCutSlot = DiskLayout::kMostFiles;
    static constexpr int kFailureSlots = DiskLayout::kMostFiles + 1;
    char failedPath[kFailureSlots][platform::kLongestPath + 1];
    char failedTemporary[kFailureSlots][platform::kLongestPath + 1];
};

}  // namespace d88cut
