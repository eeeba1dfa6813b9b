// The kinds of the library's refusals, failures and warnings, each declared once, with its name
// (the "kind" of JSON's "error" and "warning" objects and of the Python module's exceptions)
// and its words; and the states of a file and the outcomes of a cut, with theirs. No state:
// usable from any thread.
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

// A kind's row: its name, and its words as the programs say them after "PROGRAM: ", each {field}
// standing for a value the refusal or warning carries (a path, a file, a disk, the system's
// reason ...); variant is the other wording some kinds have, used where noted beside them.
struct ErrorRow {
    ErrorKind kind;
    const char* name;
    const char* words;
    const char* variant = nullptr;
};
inline constexpr ErrorRow kErrors[] = {
    {ErrorKind::none, "none", ""},
    // variant: a put given no file by name at all
    {ErrorKind::noFiles, "noFiles", "none of {files} is in {directory}", "no files to put: name {files}"},
    {ErrorKind::fileNameTooLong, "fileNameTooLong", "cannot read {path} in {directory}: {reason}"},
    {ErrorKind::fileWrongSize, "fileWrongSize", "{path} is {size} bytes; it must be {total}"},
    {ErrorKind::fileUnreadable, "fileUnreadable", "cannot read {path}: {reason}"},
    {ErrorKind::imageUnopenable, "imageUnopenable", "cannot open {path}: {reason}"},
    {ErrorKind::readFailed, "readFailed", "cannot read {path}: {reason}"},
    // variant: an image open for a while, whose file changed since it was opened
    {ErrorKind::imageChanged, "imageChanged", "{path} changed while it was read",
     "{path} changed since it was opened; open it again"},
    {ErrorKind::imageChangedWhilePut, "imageChangedWhilePut", "{path} changed while it was being put; nothing was written"},
    {ErrorKind::imageHeld, "imageHeld", "{path} is held by another program; nothing was written"},
    {ErrorKind::noDiskA, "noDiskA", "{image} holds no disk A"},
    // detail: why the disk cannot be chosen, in the words of the choice; variant: a disk an
    // image held until a put replaced its file
    {ErrorKind::diskNotChosen, "diskNotChosen", "{detail}", "{image} has no disk {disk} now"},
    // detail: "MAIN differs between disks 0 and 1, ED between disks 0 and 2"; one and all: how
    // the caller chooses one disk and every disk
    {ErrorKind::disksDiffer, "disksDiffer",
     "{image} holds different files in its disk A's: {detail}; choose one with {one}, or all of them with {all}"},
    {ErrorKind::sectorMissing, "sectorMissing", "disk {disk}: {file} does not fit: track {track} sector {sector} is missing"},
    {ErrorKind::sectorShort, "sectorShort",
     "disk {disk}: {file} does not fit: track {track} sector {sector} holds only {bytes} bytes"},
    {ErrorKind::outsideDisk, "outsideDisk",
     "disk {disk}'s {file} lies outside disk {disk}: track {track} sector {sector} is not in the disk's bytes"},
    {ErrorKind::outputIsInput, "outputIsInput", "cannot write {path}: it is one of the files being put"},
    {ErrorKind::outputIsImage, "outputIsImage",
     "cannot write {path}: it is the image being read (leave out -o to replace the image)"},
    {ErrorKind::unmakesDiskA, "unmakesDiskA", "the new {file} would change disk {disk}'s boot sector so that it is no longer disk A"},
    {ErrorKind::readBackShort, "readBackShort",
     "{path} would not read back {file} as given: disk {disk} reads only {bytes} of {total} bytes"},
    {ErrorKind::readBackDiffers, "readBackDiffers", "{path} would not read back {file} as given: disk {disk} differs at byte {bytes}"},
    {ErrorKind::readBackUnopenable, "readBackUnopenable", "cannot read back {path}: {reason}"},
    {ErrorKind::writeFailed, "writeFailed", "cannot write {path}: {reason}"},
    {ErrorKind::replaceFailed, "replaceFailed", "{path} was not replaced: {reason}; nothing was written"},
    // The caller says why its report could not be written.
    {ErrorKind::reportFailed, "reportFailed", ""},
    {ErrorKind::noImageFile, "noImageFile", "{path} was given as bytes and has no file to replace; give an output"},
    {ErrorKind::directoryUnusable, "directoryUnusable", "cannot write into {directory}: {reason}"},
    // variant: a name that looks like a version of a layout file's (MAIN.edited)
    {ErrorKind::unknownFile, "unknownFile", "unknown file {path}: it must be {files}",
     "unknown file {path}: it must be {files}; to put it as {file}, name it {file}={path}"},
    // The Python module's: its own words, which speak of its arguments.
    {ErrorKind::badDisk, "badDisk", ""},
    {ErrorKind::closed, "closed", "{path} is closed"},
    {ErrorKind::namedTwice, "namedTwice", "{file} is named twice: {path} and {other}"},
};
// Each kind's row stands at its own index.
static_assert([] {
    for (int at = 0; at < static_cast<int>(sizeof kErrors / sizeof kErrors[0]); ++at)
        if (static_cast<int>(kErrors[at].kind) != at) return false;
    return true;
}());
constexpr const char* errorName(ErrorKind kind) { return kErrors[static_cast<int>(kind)].name; }
constexpr const ErrorRow& errorRow(ErrorKind kind) { return kErrors[static_cast<int>(kind)]; }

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
    const char* words;  // as the programs say them after "PROGRAM: warning: "
    const char* variant = nullptr;
};
inline constexpr WarningRow kWarnings[] = {
    {WarningKind::moreDisks, "moreDisks", "{path} holds more than {total} disks; only the first {total} are read"},
    {WarningKind::budgetSpent, "budgetSpent",
     "disk {disk}: its tracks lead further than a real disk's and the image's budget for reading them is spent; "
     "sectors further on count as missing"},
    {WarningKind::directoryNotFlushed, "directoryNotFlushed",
     "{path} was replaced, but its directory could not be flushed to the disk: {reason}"},
    {WarningKind::missing, "missing", "{file} is missing: track {track} sector {sector} cannot be read"},
    {WarningKind::incomplete, "incomplete", "{file} is incomplete: {bytes} of {size} bytes read"},
    {WarningKind::replaces, "replaces", "disk {disk} is disk A too: its {file} replaces the one cut from disk {replaced}"},
    // variant: the file there could not be read, for the reason given
    {WarningKind::kept, "kept", "{file} exists and differs from disk {disk}'s; kept",
     "{file} exists and cannot be read ({reason}); kept"},
};
constexpr const char* warningName(WarningKind kind) { return kWarnings[static_cast<int>(kind)].name; }
constexpr const WarningRow& warningRow(WarningKind kind) { return kWarnings[static_cast<int>(kind)]; }

// How much of a layout file a disk gives: none of it (its first sector cannot be read), the
// start of it (the rest is zeros when cut), or all of it.
enum class FileState { missing, incomplete, whole };
inline constexpr const char* kFileStateNames[] = {"missing", "incomplete", "whole"};
static_assert(sizeof kFileStateNames / sizeof kFileStateNames[0] == static_cast<int>(FileState::whole) + 1);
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
static_assert(sizeof kCutOutcomeNames / sizeof kCutOutcomeNames[0] == static_cast<int>(CutOutcome::failed) + 1);
// As JSON and Python name an outcome.
constexpr const char* cutOutcomeName(CutOutcome outcome) { return kCutOutcomeNames[static_cast<int>(outcome)]; }

}  // namespace d88cut
