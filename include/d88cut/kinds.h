// The kinds of the library's refusals and failures, each declared once, with its name: the
// "kind" of JSON's "error" objects and of the Python module's exceptions. How each is worded
// lives with what raises it (formatPutProblem for a put's, whose PutProblem fields that matter
// are noted beside each). No state: usable from any thread.
#pragma once

namespace d88cut {

enum class ErrorKind {
    none,
    noFiles,             // none of the layout's files in directory (null: the current directory)
    fileNameTooLong,     // name inside directory: error
    fileWrongSize,       // path is size bytes, not the row's size
    fileUnreadable,      // path: error
    imageUnopenable,     // path: error
    readFailed,          // path (the image, or the new output): error
    imageChanged,        // another file took the image's name while it was read
    imageChangedWhilePut,  // the image was written or replaced during the put
    imageHeld,           // path: another program held it past the wait allowed, or the
                         // reporter stopped the wait
    noDiskA,
    diskNotChosen,       // choice says why disk cannot be put into
    disksDiffer,         // the target disks hold different files: differing[row] says where
    sectorMissing,       // disk, row, track, sector
    sectorShort,         // disk, row, track, sector, bytes
    outsideDisk,         // disk, row, track, sector
    outputIsInput,       // path: one of the files being put
    outputIsImage,       // path: the image under another name
    unmakesDiskA,        // row (-1: files in general) would change disk's boot sector
    readBackShort,       // path would read back row of disk with only bytes of its size
    readBackDiffers,     // path would read back row of disk differently from byte bytes on
    readBackUnopenable,  // path: error
    writeFailed,         // path: failure
    replaceFailed,       // path: failure; the new output was complete but could not take its name
    reportFailed,        // the report could not be written; the caller said why
    noImageFile,         // an image given as bytes, to be replaced: it has no file
    // Beyond the put: the cut's and the Python module's own.
    directoryUnusable,  // the cut's output directory cannot be written into
    unknownFile,        // a name that is none of the layout's files
    badDisk,            // a disk given as neither a number, "all" nor nothing
    closed,             // an image used after it was closed
    namedTwice,         // a file named twice in one put, with two paths
};

struct ErrorRow {
    ErrorKind kind;
    const char* name;
};
inline constexpr ErrorRow kErrors[] = {
    {ErrorKind::none, "none"},
    {ErrorKind::noFiles, "noFiles"},
    {ErrorKind::fileNameTooLong, "fileNameTooLong"},
    {ErrorKind::fileWrongSize, "fileWrongSize"},
    {ErrorKind::fileUnreadable, "fileUnreadable"},
    {ErrorKind::imageUnopenable, "imageUnopenable"},
    {ErrorKind::readFailed, "readFailed"},
    {ErrorKind::imageChanged, "imageChanged"},
    {ErrorKind::imageChangedWhilePut, "imageChangedWhilePut"},
    {ErrorKind::imageHeld, "imageHeld"},
    {ErrorKind::noDiskA, "noDiskA"},
    {ErrorKind::diskNotChosen, "diskNotChosen"},
    {ErrorKind::disksDiffer, "disksDiffer"},
    {ErrorKind::sectorMissing, "sectorMissing"},
    {ErrorKind::sectorShort, "sectorShort"},
    {ErrorKind::outsideDisk, "outsideDisk"},
    {ErrorKind::outputIsInput, "outputIsInput"},
    {ErrorKind::outputIsImage, "outputIsImage"},
    {ErrorKind::unmakesDiskA, "unmakesDiskA"},
    {ErrorKind::readBackShort, "readBackShort"},
    {ErrorKind::readBackDiffers, "readBackDiffers"},
    {ErrorKind::readBackUnopenable, "readBackUnopenable"},
    {ErrorKind::writeFailed, "writeFailed"},
    {ErrorKind::replaceFailed, "replaceFailed"},
    {ErrorKind::reportFailed, "reportFailed"},
    {ErrorKind::noImageFile, "noImageFile"},
    {ErrorKind::directoryUnusable, "directoryUnusable"},
    {ErrorKind::unknownFile, "unknownFile"},
    {ErrorKind::badDisk, "badDisk"},
    {ErrorKind::closed, "closed"},
    {ErrorKind::namedTwice, "namedTwice"},
};
// Each kind's row stands at its own index.
static_assert([] {
    for (int at = 0; at < static_cast<int>(sizeof kErrors / sizeof kErrors[0]); ++at)
        if (static_cast<int>(kErrors[at].kind) != at) return false;
    return true;
}());
constexpr const char* errorName(ErrorKind kind) { return kErrors[static_cast<int>(kind)].name; }

// The kinds of the warnings a result may carry, each with its name, as JSON and the Python module
// give it.
enum class WarningKind {
    moreDisks,            // path: the image holds more disks than are read
    budgetSpent,          // disk: its walks stopped at the image's budget of records or bytes
    directoryNotFlushed,  // path, error: the output was replaced, its directory not flushed
    missing,              // disk, file, track, sector: the file's first sector cannot be read
    incomplete,           // disk, file, bytesRead, size: only part of the file was read
    replaces,             // disk, file, replacedDisk: a later disk A's file replaces an earlier one's
    kept,                 // disk, file, error (0: it differs): an existing file stays, with -n
};

struct WarningRow {
    WarningKind kind;
    const char* name;
};
inline constexpr WarningRow kWarnings[] = {
    {WarningKind::moreDisks, "moreDisks"}, {WarningKind::budgetSpent, "budgetSpent"},
    {WarningKind::directoryNotFlushed, "directoryNotFlushed"}, {WarningKind::missing, "missing"},
    {WarningKind::incomplete, "incomplete"}, {WarningKind::replaces, "replaces"}, {WarningKind::kept, "kept"},
};
constexpr const char* warningName(WarningKind kind) { return kWarnings[static_cast<int>(kind)].name; }

// How much of a layout file a disk gives: none of it (its first sector cannot be read), the
// start of it (the rest is zeros when cut), or all of it.
enum class FileState { missing, incomplete, whole };
inline constexpr const char* kFileStateNames[] = {"missing", "incomplete", "whole"};
// "missing", "incomplete", "whole": as JSON and Python name a state.
constexpr const char* fileStateName(FileState state) { return kFileStateNames[static_cast<int>(state)]; }
// The state of a file of size bytes of which a run read bytesRead.
constexpr FileState fileStateOf(int bytesRead, int size) {
    if (bytesRead == 0) return FileState::missing;
    return bytesRead < size ? FileState::incomplete : FileState::whole;
}

// What became of a file cut into a directory: nothing (it was not read), written whole; with
// no clobbering, left as it was because the file there held these very bytes (unchanged) or
// others (kept); or its write failed.
enum class CutOutcome { skipped, written, unchanged, kept, failed };
inline constexpr const char* kCutOutcomeNames[] = {"skipped", "written", "unchanged", "kept", "failed"};
// As JSON and Python name an outcome.
constexpr const char* cutOutcomeName(CutOutcome outcome) { return kCutOutcomeNames[static_cast<int>(outcome)]; }

}  // namespace d88cut
