// Putting changed files back into the sectors of disk A that d88cut cuts them from: the plan
// (which file into which disks, where each sector lies), its checks, and the safe write of the
// result, as data. Nothing here prints: a refusal comes back as a PutProblem, and the report is
// handed to the caller just before the output replaces anything.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/cut.h"
#include "core/disk_a.h"
#include <d88cut/kinds.h>
#include "core/safe_write.h"
#include "d88/d88_image.h"
#include "platform/platform.h"

namespace d88cut {

struct PutRequest {
    static constexpr int kEveryDiskA = -1;  // every disk A, when they agree on the files put
    static constexpr int kAllDisksA = -2;   // every disk A, even where they differ
    const char* image = nullptr;
    const char* output = nullptr;     // null: the image itself is replaced
    const char* directory = nullptr;  // where the files are read from; null: the current directory
    int disk = kEveryDiskA;           // or the one disk to put into
    bool dryRun = false;
    // The disk A put into: its files are the rows below.
    DiskLayout layout;
    bool chosen[DiskLayout::kMostFiles] = {};        // rows of the layout named on the command line
    const char* paths[DiskLayout::kMostFiles] = {};  // each chosen row's NAME as given
    bool anyChosen = false;  // none named: every layout file found in the directory
    // A chosen file given as bytes instead of a file, which the caller keeps during the put:
    // paths[row] (or the table name) only names it.
    std::optional<std::span<const unsigned char>> fileBytes[DiskLayout::kMostFiles];
    // The image given as bytes, which the caller keeps unchanged during the put; image only names
    // it. There is no file to replace: without output, only a dry run may be asked for.
    std::optional<std::span<const unsigned char>> imageBytes;
    // How long to wait while another program holds the image, in milliseconds; -1: as long as
    // it takes.
    std::int64_t waitLimit = -1;
    // Names the caller in the temporary output's name (.NAME.TAG-ID-N.tmp), so that one left
    // behind by a crash says who wrote it; the string must outlive the put.
    const char* temporaryTag = kLibraryTag;
};

// Why a put wrote nothing. The fields that matter depend on the kind.
struct PutProblem {
    // What went wrong; the fields that matter depend on it.
    using Kind = ErrorKind;
    Kind kind = Kind::none;
    const char* path = nullptr;
    const char* directory = nullptr;
    int error = 0;
    int disk = -1;
    int row = -1;
    int track = 0;
    int sector = 0;
    int bytes = 0;
    std::int64_t size = 0;
    DiskChoice choice;
    WriteFailure failure;
    // The temporary file that could not be removed after the refusal, and why; or 0.
    int leftover = 0;
    char temporary[platform::kLongestPath + 1] = {};
    // Where failure.temporary points: the problem's own copy.
    char failedTemporary[platform::kLongestPath + 1] = {};
    // failure, keeping its temporary file's path here.
    void keepFailure(const WriteFailure& report);
};

// What a put did or would do.
struct PutOutcome {
    PutProblem problem;
    DiskLayout layout;  // the request's: its files name the rows below
    const char* output = nullptr;  // the file written: the image itself, or -o's
    bool putting[DiskLayout::kMostFiles] = {};
    int targetDisks[d88::kMaxDisks] = {};
    int targetCount = 0;
    // Each target's files that already hold the very bytes put: they are not written.
    bool unchanged[d88::kMaxDisks][DiskLayout::kMostFiles] = {};
    // Whether the output is written at all: not when it is the image and no file changes it.
    bool writes = false;
    // Refused because the disk A's differ: for each row, the disks whose file differs from the
    // first disk A's, that first one leading; 0 disks for a row on which they agree.
    int differing[DiskLayout::kMostFiles][d88::kMaxDisks] = {};
    int differingCount[DiskLayout::kMostFiles] = {};
    bool moreDisks = false;  // the image holds more disks than are read
    bool anyChange() const;
    // The disks whose walks stopped at the reader's budget of records, in the order found.
    int budgetDisks[d88::kMaxDisks] = {};
    int budgetDiskCount = 0;
    int directorySyncError = 0;  // the replace went through, but its directory could not be flushed
    bool ok() const { return problem.kind == PutProblem::Kind::none; }
};

// Receives the report of a put that is about to replace its output (or, with a dry run, would;
// or that leaves an unchanged image as it is, outcome.writes false): answers whether it could
// be written; when not, nothing is replaced.
class PutReporter {
public:
    virtual bool report(const PutOutcome& outcome, bool dryRun) = 0;
    // Asked every few tens of milliseconds while another program holds the image that the put
    // replaces: how long the put has waited so far; answers whether to wait on. A program says
    // once that it waits; a caller that can be interrupted stops here.
    virtual bool waiting(std::int64_t waitedMilliseconds) {
        (void)waitedMilliseconds;
        return true;
    }

protected:
    ~PutReporter() = default;
};

// One put at a time, with every buffer of its own.
class Putter {
public:
    Putter() = default;
    Putter(const Putter&) = delete;
    Putter& operator=(const Putter&) = delete;

    // Checks everything, then writes the output whole or not at all. A put that replaces its
    // image holds the image's lock from before its first read until after its rename.
    const PutOutcome& put(const PutRequest& request, PutReporter& reporter);
    // The file-system calls of the next puts (the system's by default); files must outlive
    // the putter.
    void useFileSystem(platform::FileSystem& files) {
        system = &files;
        image.useFileSystem(files);
        readBack.useFileSystem(files);
    }

private:
    class SectorPatch;
    struct Placement {
        std::int64_t offset;
        const unsigned char* data;
        int disk;
        int row;
    };
    static constexpr int kMostSteps = d88::kMaxDisks * (DiskLayout::kMostBytes / d88::kSectorLength);

    bool refuse(PutProblem::Kind kind);
    bool refuseWrongSize(int row, std::int64_t length);
    bool loadFile(const PutRequest& request, int row, bool mayBeAbsent, bool& loaded);
    bool takeFileBytes(const PutRequest& request, int row);
    bool openImage(const PutRequest& request, int heldError);
    bool loadFiles(const PutRequest& request);
    bool readFailed(const d88::D88Image& from, const char* path);
    void noteRecordBudget(const d88::D88Image& from);
    void planFile(int target, int row, bool compare, PutProblem& placing);
    bool planDisks(const PutRequest& request);
    bool placeFile(int disk, int row, int known);
    bool mustReadBack(int target, int row) const;
    bool outputIsAnInput(const char* output) const;
    int patchSpan(platform::File to, int first, int last, std::int64_t low, std::int64_t high);
    int writeSectors(platform::File to);
    int gatherFreshExtents(std::int64_t length);
    int mergeFreshExtents(int count, std::int64_t length);
    int takeInDiskStarts(int merged, std::int64_t length);
    int copyImage(platform::File to, bool& sectorsWritten);
    bool placementsAscend() const;
    int fileOverBootSector(int disk);
    bool staysDiskA(const char* output, int disk);
    bool readsBackFile(const char* output, int disk, int row);
    bool readsBackAsGiven(const char* output, const char* temporary);
    bool imageUnchanged(const PutRequest& request);
    bool writeOutput(const PutRequest& request, const char* output, PutReporter& reporter);
    const DiskLayout& layout() const { return outcome.layout; }
    unsigned char* dataOf(int row) { return fileData + layout().offsetOf(row); }

    PutOutcome outcome;
    // The files to put, each at its own place in one buffer, and the paths they came from.
    unsigned char fileData[DiskLayout::kMostBytes];
    platform::FileIdentity fileIdentity[DiskLayout::kMostFiles];
    bool fileInMemory[DiskLayout::kMostFiles] = {};
    char filePath[DiskLayout::kMostFiles][platform::kLongestPath + 1];
    // Where each 256-byte step of each file goes, in the order they are written.
    Placement placements[kMostSteps];
    int placementCount = 0;
    bool budgetSaid[d88::kMaxDisks] = {};
    platform::FileSystem* system = &platform::systemFileSystem();
    d88::D88Image image;
    d88::D88Image readBack;
    const char* imageName = "";
    // The image as it was when the put began to read it: a put replaces only that very file.
    platform::FileVersion imageVersion;
    unsigned char compareBuffer[DiskLayout::kMostBytes];
    // Where the read of the file being planned found each of its whole steps.
    d88::SectorPlace stepPlaces[DiskLayout::kMostBytes / d88::kSectorLength];
    // The files as the first target disk holds them, which the others must hold too.
    unsigned char firstTargetFiles[DiskLayout::kMostBytes];
    // The bytes each file's reads covered on each target: whatever a write did not reach reads
    // back as it read before. Clean when every read stayed inside them.
    struct HeldBytes {
        std::int64_t from = 0;
        std::int64_t until = 0;
        bool clean = false;
    };
    HeldBytes held[d88::kMaxDisks][DiskLayout::kMostFiles];
    std::int64_t diskStarts[d88::kMaxDisks] = {};
    // The tracks of the run being read, from the image and then from the new output: each
    // byte a put plans with is read once, and the read back reads only what it must.
    static constexpr std::size_t kHeldTrackBytes = 128 * 1024;
    unsigned char heldTracks[kHeldTrackBytes];
    unsigned char copyBuffer[64 * 1024];
    // The bytes the placements write, gathered and sorted: on a file system that shares blocks
    // the output shares every other block with the image.
    static constexpr int kMostFreshExtents = 1024;
    platform::Extent freshExtents[kMostFreshExtents];
    // The disks' first pages that stay shared, read ahead for the read back.
    platform::Extent readAheads[d88::kMaxDisks];
    int readAheadCount = 0;
};

}  // namespace d88cut
