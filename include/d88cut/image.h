// An image as a caller of the library sees it: opened from a file or from bytes, it answers
// what each disk holds (as d88info reports it), cuts a disk A's files into memory or into a
// directory (as d88cut does), and puts changed files back (as d88put does).
//
// Ownership and lifetime: every result (DiskInfo, CutFile, CutReport, PutReport, Error) owns all
// of its data and stays as it is whatever the Image does next, and after it is gone. An Image
// owns its open file, or its copy of the bytes, and closes it when destroyed; it is small (a
// pointer) and may be moved, kept on any thread's stack, or returned.
// Threads: one Image is used by one thread at a time; different Images, even of one file, may
// be used at once from as many threads. DiskLayout values and the free functions hold no state.
// Errors: a call that cannot do what it was asked answers an Error (see result.h) saying why;
// a refusal writes nothing, and a failure of the system leaves every file whole, as it was or
// as the call would have left it. Nothing is thrown but std::bad_alloc.
// Files: each output file appears whole or not at all, with the mode, owner and access control
// lists of the file it replaces.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <d88cut/kinds.h>
#include <d88cut/layout.h>
#include <d88cut/result.h>

namespace d88cut {

// A warning a result carries: its kind (warningName gives its name in JSON and Python), what it
// is of, and its words as the programs say them after "PROGRAM: warning: ".
struct Warning {
    WarningKind kind = WarningKind::moreDisks;
    int disk = -1;     // the disk it is of; -1: the image as a whole
    std::string file;  // the layout file it is of, or empty
    std::string message;
};

struct ExamineOptions {
    bool tracks = false;  // the IDs of each readable track's records
    bool map = false;     // a row of sector marks for each track
    bool hashes = false;  // the digests of the files and of the disk's content
    DiskLayout layout;    // the disk A looked for
};

// What d88cut would get of one file of a disk A.
struct FileInfo {
    std::string name;
    int track = 0;  // where its run starts
    int sector = 0;
    int size = 0;
    FileState state = FileState::missing;
    int bytesRead = 0;
    std::string crc32;  // with the hashes, of a file read: lower-case hex of the bytes as cut
    std::string sha1;
};

// The records of one readable track: their 4-byte IDs (C, H, R, N) in order, the first 64 of
// count, which is how many a walk of the track reads.
struct TrackList {
    int track = 0;
    int count = 0;
    std::vector<std::array<unsigned char, 4>> ids;
};

// The facts of one disk, as d88info reports them.
struct DiskInfo {
    int index = 0;
    std::int64_t offset = 0;  // in the file
    int size = 0;             // as its header gives it
    int media = 0;
    std::string mediaName;    // "2D", "2DD", "2HD", "1D", "1DD", or empty for another byte
    std::string label;        // its name, as the header's bytes stand (often Shift_JIS)
    bool writeProtected = false;
    int readableTracks = 0;
    int highestReadable = -1;
    bool truncated = false;        // the file ends inside the disk
    std::int64_t present = 0;      // then, the disk's bytes the file holds
    bool diskA = false;
    std::string whyNotDiskA;       // in words, when it is not
    std::vector<FileInfo> files;   // of a disk A: each file of the layout, in order
    std::string contentSha1;       // with the hashes: of every record of every readable track
    std::vector<std::string> map;       // with the map: a row of 16 marks a track
    std::vector<std::string> mapFiles;  // with the map, of disk A: each sector's file letter, or '.'
    std::vector<TrackList> tracks;      // with the tracks: a list a readable track
    std::vector<Warning> warnings;      // budgetSpent
};

// A file of a disk A, cut into memory.
struct CutFile {
    std::string name;
    FileState state = FileState::missing;
    int bytesRead = 0;
    // The file's bytes as d88cut writes them (its size, zeros after a run that stops early);
    // empty when missing, which d88cut does not write.
    std::vector<unsigned char> bytes;
};

struct CutOptions {
    static constexpr int kEveryDiskA = -1;
    int disk = kEveryDiskA;  // or the one disk to cut, which must be disk A
    bool noClobber = false;  // keep a file there that differs from the one cut
    bool digests = false;    // each file read gets its CRC-32 and SHA-1
    DiskLayout layout;
};

struct CutFileReport {
    std::string name;
    int track = 0;
    int sector = 0;
    int size = 0;
    FileState state = FileState::missing;
    int bytesRead = 0;
    CutOutcome outcome = CutOutcome::skipped;
    std::string path;  // where it went
    std::string crc32;  // with the digests, of a file read
    std::string sha1;
    std::optional<Error> failure;   // why its write failed
    std::vector<Warning> warnings;  // missing, incomplete, replaces, kept: in the order said
};

struct DiskCutReport {
    int disk = 0;
    std::vector<CutFileReport> files;  // in the layout's order; a read error stops before the next
    std::vector<Warning> warnings;     // budgetSpent
};

// A cut into a directory: the disk A's cut, in order. A read of the image that failed ends the
// cut there, with readFailure; the files written before it stand.
struct CutReport {
    std::vector<DiskCutReport> disks;
    std::vector<Warning> warnings;  // moreDisks
    std::optional<Error> readFailure;
    bool anyFailed() const;  // a read or a write failed
};

// A file to put: read from path, or given as bytes.
struct PutFile {
    std::string name;  // one of the layout's files
    std::string path;  // empty: the file called name in PutOptions::directory
    std::optional<std::vector<unsigned char>> bytes;
};

struct PutOptions {
    static constexpr int kEveryDiskA = -1;  // every disk A, when they agree on the files put
    static constexpr int kAllDisksA = -2;   // every disk A, even where they differ
    int disk = kEveryDiskA;                 // or the one disk to put into
    std::vector<PutFile> files;             // empty: each layout file found in directory
    std::string directory;                  // where files by name are read; empty: the current one
    std::string output;                     // a new image; empty: the image itself is replaced
    bool dryRun = false;                    // check everything and write nothing
    // How long to wait while another program holds the image, in milliseconds; -1: as long as
    // it takes.
    std::int64_t waitLimit = -1;
    // Asked every few tens of milliseconds of such a wait, with the time waited: false stops it.
    std::function<bool(std::int64_t waitedMilliseconds)> waiting;
    DiskLayout layout;
    // How a refusal tells the caller to choose one disk A, or all of them, in its own terms.
    std::string chooseOne = "-d N";
    std::string chooseAll = "-d all";
};

struct PutFileReport {
    std::string name;
    std::vector<int> disks;      // written into
    std::vector<int> unchanged;  // already held these very bytes
};

// What a put did, or with dryRun would do.
struct PutReport {
    std::string output;  // the file written: the image, or the new output
    bool written = false;
    bool dryRun = false;
    std::vector<PutFileReport> files;  // the files put, in the layout's order
    std::vector<Warning> warnings;      // moreDisks, budgetSpent, directoryNotFlushed
    std::string text;                   // the report as d88put prints it
};

// An image file is read as it was when opened: once its file changes (written, or another
// file put under its name), every call that reads answers imageChanged instead of a mix of the
// two files; open it again. A put into the image's own file is no such change.
class Image {
public:
    // Opens the file at path (a regular file) and catalogues its disks.
    static Result<Image> open(const std::string& path);
    // Copies bytes and catalogues their disks; name stands for them in messages.
    static Result<Image> fromBytes(std::span<const unsigned char> bytes, const std::string& name = "image");

    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;
    ~Image();

    const std::string& name() const;
    // The file's length in bytes when it was opened (of the bytes given).
    std::int64_t fileSize() const;
    int diskCount() const;
    // Whether the file holds more disks than the catalogue does.
    bool hasMoreDisks() const;
    // Why the file is no D88 image at all, in words, or empty (see d88info); readFailed.
    Result<std::string> whyNotD88(const DiskLayout& layout = DiskLayout());

    // The facts of disk; diskNotChosen (no such disk), readFailed.
    Result<DiskInfo> examine(int disk, const ExamineOptions& options = {});
    // The files of disk, which must be disk A, in the layout's order; diskNotChosen, readFailed.
    Result<std::vector<CutFile>> cut(int disk, const DiskLayout& layout = DiskLayout());
    // Cuts into directory (which must exist) as d88cut does: directoryUnusable, diskNotChosen;
    // the files' own failures are in the report.
    Result<CutReport> cutTo(const std::string& directory, const CutOptions& options = {});
    // Puts files back as d88put does: into the image's file, replaced whole under a lock that
    // other puts respect, or into options.output. An image from bytes has no file: it takes a
    // dry run or an output. Every ErrorKind of a put, named beside it in kinds.h. After a put into
    // the image's own file, this Image reads what stands under its name (should that fail to
    // open, every later call answers why: imageUnopenable or readFailed).
    Result<PutReport> put(const PutOptions& options);

private:
    struct State;
    explicit Image(std::unique_ptr<State> opened);
    std::unique_ptr<State> state;
};

}  // namespace d88cut
