// Output files that appear whole or not at all, yet behave like a plain overwrite: the data
// goes to a temporary file beside the target, which is renamed over it only once complete.
#pragma once

#include <cstddef>

struct stat;

#include "d88/image_stream.h"

namespace d88cut {

// Reasons of a failed write beyond the errno values.
inline constexpr int kIsImageBeingRead = -1;
inline constexpr int kNotRegularFile = -2;
// The replaced file's owner or group, or its extended attributes (POSIX ACLs among them),
// could not be given to the new file; SafeOutput::detail() says why.
inline constexpr int kOwnerNotKept = -3;
inline constexpr int kAttributesNotKept = -4;

// The text of a reason: strerror for errno values, the tool's own words for the others.
const char* describeWriteError(int error);

// Whether path is a directory that files can be written into: 0, or the reason it is not.
int checkDirectory(const char* path);

// Whether path, followed through links, names the file of identity.
bool namesFile(const char* path, const d88::FileIdentity& identity);

// Makes the process fit for safe writes: a file-size limit fails a write with EFBIG instead of
// killing the process, and SIGINT, SIGTERM or SIGHUP remove a pending temporary file before
// the process ends by that signal. Called once, at the start of each program.
void guardProcess();

// One replacement of a file. Only one may be pending at a time in a process, since the
// signal handlers know one temporary file.
class SafeOutput {
public:
    // tag names the program in the temporary name: .NAME.TAG-N.tmp
    explicit SafeOutput(const char* tag) : programTag(tag) {}
    ~SafeOutput() { abandon(); }
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Follows name through symbolic links to the file that a plain open would write, refuses
    // it when it is the file being read (reading may be null), a directory or another
    // non-regular file, or a file the process may not write, and creates the temporary file
    // in the target's directory with the target's permission bits and owner.
    bool begin(const char* name, const d88::FileIdentity* reading);
    // The temporary file, open for reading and writing, between begin and commit.
    int descriptor() const { return fd; }
    const char* temporaryPath() const { return temporary; }
    // Writes all of data at the temporary file's current position.
    bool write(const unsigned char* data, std::size_t length);
    // Closes the temporary file (flushing it to the disk first if asked) and renames it over
    // the target. On failure the temporary file is removed and the target stays as it was.
    // Flushed to the disk, the rename is flushed too: the target's directory is synced; if
    // that fails, the target is replaced all the same and directorySyncError() says why.
    bool commit(bool flushToDisk);
    int directorySyncError() const { return syncError; }
    // Removes the temporary file, if any; the target stays as it was.
    void abandon();
    // Why the last call failed: an errno value or one of the reasons above, with the errno
    // value behind it; and all of it in words.
    int error() const { return failure; }
    int detail() const { return failureDetail; }
    const char* describeError();
    // Why the temporary file could not be removed after a failure (it is then left behind), or 0.
    int leftoverReason() const { return leftoverError; }

private:
    bool fail(int error, int why = 0);
    bool keepAttributes(const struct stat& target);

    const char* programTag;
    int fd = -1;
    int failure = 0;
    int failureDetail = 0;
    int leftoverError = 0;
    int syncError = 0;
    bool ownsPending = false;  // whether the signal handlers' temporary file is this one's
    char target[4096] = {};
    char temporary[4096] = {};
    char description[160] = {};
};

}  // namespace d88cut
