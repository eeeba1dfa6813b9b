// Output files that appear whole or not at all, yet behave like a plain overwrite: the data
// goes to a temporary file beside the target, which is renamed over it only once complete.
#pragma once

#include <cstddef>

#include "platform/file_system.h"
#include "platform/platform.h"

namespace d88cut {

// Reasons of a failed write beyond the errno values.
inline constexpr int kIsImageBeingRead = -1;
inline constexpr int kNotRegularFile = platform::kNotRegularFile;
// The replaced file's owner or group, or its extended attributes (POSIX ACLs among them),
// could not be given to the new file; SafeOutput::describeError() says why.
inline constexpr int kOwnerNotKept = -3;
inline constexpr int kAttributesNotKept = -4;

// The text of a reason: the error's words for errno values, the tool's own for the others.
const char* describeWriteError(int error);

// Why a safe write failed, as data: the reason, the system's error behind a reason of the
// tool's own, and, when the temporary file could not be removed either, its path and why. The
// path belongs to whoever made the report (a SafeOutput, while it lives; a Cutter or Putter,
// until its next cut or put): copy it to keep it longer.
struct WriteFailure {
    int error = 0;
    int detail = 0;
    int leftover = 0;
    const char* temporary = "";
};

// A reason in words: "Permission denied", "its owner cannot be kept (Operation not permitted)".
struct ReasonText {
    char text[256] = {};
};
ReasonText describeWriteFailure(int error, int detail);

// Makes the process fit for safe writes: a file-size limit fails a write instead of killing
// the process, and an interruption removes a pending temporary file before the process ends
// by it. Called once, at the start of each program.
inline void guardProcess() { platform::guardProcess(); }

// What names the writer in a temporary file's name (.NAME.TAG-ID-N.tmp) when its caller does not
// name itself: the library's own name.
inline constexpr char kLibraryTag[] = "d88cut";

// One replacement of a file. Each has its own pending mark, so safe writes may go on in
// several threads at once.
class SafeOutput {
public:
    // tag names the program in the temporary name: .NAME.TAG-ID-N.tmp; files makes every call
    // on the file system, and must outlive the output.
    explicit SafeOutput(const char* tag, platform::FileSystem& files = platform::systemFileSystem())
        : programTag(tag), system(files) {
        temporary[0] = '\0';
    }
    ~SafeOutput() { abandon(); }
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Follows name through symbolic links to the file that a plain open would write, refuses
    // it when it is the file being read (reading may be null), a directory or another
    // non-regular file, a file the process may not write, or a link another user planted in
    // a shared directory, and creates the temporary file in the target's directory, readable
    // by this user alone until finish.
    // within, when given, is the caller's open handle of name's directory: a name that is no
    // link there is written into that very directory, whatever its path names by now. From here
    // to the rename, the temporary file and the target are named relative to a directory
    // handle: within, or the target's directory opened here.
    // createdOwner, when known, says who owns a file created in within (see platform::createdOwnerIn):
    // a target owned so needs no look at the new file's owner.
    bool begin(const char* name, const platform::FileIdentity* reading, platform::File within = platform::kNoFile,
               const platform::CreatedOwner* createdOwner = nullptr);
    // The temporary file, open for reading and writing, between begin and commit.
    platform::File file() const { return handle; }
    const char* temporaryPath() const { return temporary; }
    // Writes all of data at the temporary file's current position.
    bool write(const unsigned char* data, std::size_t length);
    // finish, then replace.
    bool commit(bool flushToDisk) { return finish(flushToDisk) && replace(); }
    // Gives the whole temporary file what the target has of owner, attributes and mode (or a
    // new file's mode), and closes it, flushing it to the disk first if asked. On failure the
    // temporary file is removed and the target stays as it was.
    bool finish(bool flushToDisk);
    // Renames the finished temporary file over the target. Flushed to the disk, the rename is
    // flushed too: the target's directory is flushed; if that fails, the target is replaced
    // all the same and directorySyncError() says why.
    bool replace();
    int directorySyncError() const { return syncError; }
    // finish, then moves the temporary file to the target only if no file has its name: a
    // file that appeared there since begin is never replaced; error() is EEXIST then.
    bool commitWithoutReplacing(bool flushToDisk) { return finish(flushToDisk) && place(); }
    // The second half of commitWithoutReplacing.
    bool place();
    // Removes the temporary file, if any; the target stays as it was.
    void abandon();
    // Why the last call failed: an errno value or one of the reasons above; and in words, with
    // the errno value behind a reason of the tool's own.
    int error() const { return failure; }
    const char* describeError();
    // Why the temporary file could not be removed after a failure (it is then left behind), or 0.
    int leftoverReason() const { return leftoverError; }
    // The last failure as data.
    WriteFailure failureReport() const;

private:
    bool fail(int error, int why = 0);
    bool land(bool replacing);
    void letDirectoryGo();

    const char* programTag;
    platform::FileSystem& system;
    platform::File handle = platform::kNoFile;
    // The target's directory, open from begin to the rename, or kNoFile; borrowed when it is
    // the caller's.
    platform::File directory = platform::kNoFile;
    bool borrowed = false;
    bool created = false;  // whether the temporary file exists
    platform::Pending pending = platform::kNoPending;
    bool flushed = false;  // whether finish flushed it to the disk
    platform::TargetFacts facts;
    int failure = 0;
    int failureDetail = 0;
    int leftoverError = 0;
    int syncError = 0;
    // Written before they are read; left uninitialised, they cost nothing per file.
    char target[platform::kLongestPath + 1];
    char temporary[platform::kLongestPath + 1];
    char description[256];
};

}  // namespace d88cut
