// The operating system as the reader and the programs need it, and nothing more: files read
// and written by position, the safe replacement of an output file, the interruption guard and
// the standard streams. One interface; posix.cpp and windows.cpp implement it, and the build
// chooses one. Failures answer an errno value on both sides, so that every message reads the
// same everywhere; errorText gives its words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

class FileSystem;

// Reasons beyond the errno values.
inline constexpr int kNotRegularFile = -2;
// A symbolic link that another user planted in a sticky, world-writable directory: the kernel
// refuses to follow such a link on a plain open, and so do the safe writes.
inline constexpr int kLinkInSharedDirectory = -5;

// The longest path the programs take, in bytes without the final NUL; every path buffer holds
// one more. A longer path is refused with ENAMETOOLONG, never shortened.
inline constexpr std::size_t kLongestPath = 4095;

// The words of an error: the C library's for errno values, the same on every platform.
const char* errorText(int error);

// Paths as this platform writes them: a slash separates names everywhere, and on Windows a
// backslash too. Whether path is absolute: "/x"; on Windows also a drive's "C:/x" and a
// server's "//server/x", with either separator.
bool isAbsolutePath(const char* path);
// The last component of a path: the name of the file it stands for.
const char* lastComponent(const char* path);
// name inside directory, into out (kLongestPath + 1 bytes): directory "/" name, or name alone
// when directory is null or name is absolute. ENAMETOOLONG when the path would be too long.
int joinPath(const char* directory, const char* name, char* out, std::size_t outLength);

// Which file a name stands for: a file reached under two names, through a link or a hard
// link, has one identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An open file: a descriptor or a handle. kNoFile when none.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

// Opens path for reading by position. A directory is refused (EISDIR), and so is anything
// that cannot seek (ESPIPE), or with regularOnly anything but a regular file (kNotRegularFile).
// Answers 0 with the file, its identity and its length, or the reason.
int openForReading(const char* path, bool regularOnly, File& file, FileIdentity& identity, std::int64_t& length);
// Reads up to length bytes at offset; got is short only at the end of the file.
int readAt(File file, void* buffer, std::size_t length, std::int64_t offset, std::size_t& got);
// Writes all of data at offset.
int writeAt(File file, const void* data, std::size_t length, std::int64_t offset);
// Writes all of data at the file's current position.
int writeAll(File file, const void* data, std::size_t length);
// Copies the first length bytes of from into the empty file to: as a clone sharing the
// blocks where the file system can and length is all of from, else in the kernel where it
// can (calls.copyInKernel), else by reads and writes.
int copyFile(FileSystem& calls, File from, File to, std::int64_t length);
// Bytes [from, until) of a file.
struct Extent {
    std::int64_t from = 0;
    std::int64_t until = 0;
};
// What changes in bytes copied fresh: given the bytes at offset as read, changes them in place.
class FreshPatch {
public:
    virtual void patch(std::int64_t offset, unsigned char* bytes, std::size_t length) = 0;

protected:
    ~FreshPatch() = default;
};
// Makes the empty file to a copy of the first length bytes of from that shares every block of
// from with it but those that meet the fresh extents (sorted, apart): those are copied fresh,
// through patch when given (in ascending order), so that nothing the file system shares is
// written. The shared bytes of to in readSoon, which the caller reads next, are read into
// memory in the background meanwhile (shared blocks are not in memory for the new file).
// Answers ENOTSUP, having written nothing, where the file system cannot share ranges of
// blocks; the caller copies.
int copyAround(File from, File to, std::int64_t length, std::span<const Extent> fresh,
               std::span<const Extent> readSoon, FreshPatch* patch);
int flushFile(File file);
// Closes file and sets it to kNoFile; a late write error shows here.
int closeFile(File& file);

// Whether path is a directory files can be written into: 0, or the reason.
int checkDirectory(const char* path);
// Whether path, followed through links, names the file of identity.
bool namesFile(const char* path, const FileIdentity& identity);
// Whether anything (a file, a directory, a device) answers to path.
bool nameExists(const char* path);
// Whether text is the system's own way of asking a program for help: "/?" on Windows.
bool isSystemHelpSwitch(const char* text);

// What a file is now: which file, how long, and when its data (or, where the platform tells,
// its status) last changed. Two equal versions are the same bytes unless a writer forged the
// times.
struct FileVersion {
    FileIdentity identity;
    std::int64_t length = 0;
    std::int64_t modified = 0;  // in the platform's own ticks
    std::int64_t changed = 0;
    bool operator==(const FileVersion&) const = default;
};
// The version of the file path names, followed through links.
int versionOf(const char* path, FileVersion& version);

// An exclusive hold on an image that a put replaces, so that two puts of one image take turns
// and neither loses the other's change. It only keeps out other holders: a program that
// writes the image without asking for it is not kept out.
using Lock = std::intptr_t;
inline constexpr Lock kNoLock = -1;
// Asked between the turns of a wait for another holder of an image: how long the wait has
// lasted so far, in milliseconds; answers whether to wait on.
class LockWait {
public:
    virtual bool keepWaiting(std::int64_t waitedMilliseconds) = 0;

protected:
    ~LockWait() = default;
};
// How long one turn of such a wait is.
inline constexpr int kLockTurnMilliseconds = 50;
// Waits until the hold on path is this process's own. On POSIX the hold is a lock on the file
// itself; on Windows a mutex named after the file's identity (its volume and file ID), which
// does not keep the file open. Either is taken again on the new file when another put renamed
// one into place meanwhile. While another holder has it, wait (when not null) is asked between
// turns; when it answers no, the answer is EWOULDBLOCK. A file system that cannot lock
// answers 0 with kNoLock.
int lockForReplacing(const char* path, Lock& lock, LockWait* wait);
// Lets the next holder in; lock becomes kNoLock.
void unlock(Lock& lock);

// What a file about to be replaced is, and what replacing it must keep of it (owner, group,
// mode, as the platform has them). Filled by resolveTarget; only the platform reads the rest.
struct TargetFacts {
    enum class Kind { none, regular, directory, other };
    Kind kind = Kind::none;
    FileIdentity identity;
    std::uint64_t owner = 0;
    std::uint64_t group = 0;
    std::uint32_t mode = 0;
    // A file this process creates beside it gets its very owner and group: they need no look.
    bool ownedAlikeWhenCreated = false;
};

// Who owns a file this process creates in an open directory, where that is known without
// creating one: on POSIX the effective user, with the effective group when the directory's group
// is that very group (then neither a set-group-ID directory nor a grpid mount gives another).
struct CreatedOwner {
    bool known = false;
    std::uint64_t owner = 0;
    std::uint64_t group = 0;
};
int createdOwnerIn(File directory, CreatedOwner& created);

// What name is in the open directory, not following a final link: answers 0 with the facts,
// and link true (the facts then unset) when name is a symbolic link.
int targetFactsIn(File directory, const char* name, TargetFacts& facts, bool& link);
// Follows name through links to the file a plain open for writing would reach (a dangling
// link: the name it points to) into out, and tells what is there.
int resolveTarget(const char* name, char* out, std::size_t outLength, TargetFacts& facts);
// A link on the way that another user planted in a shared directory is refused
// (kLinkInSharedDirectory), as the kernel's protected_symlinks rule refuses it on an open.
// Whether the process may write the existing target, as a plain open for writing would.
int checkWritable(const char* target, const TargetFacts& facts);

// What could not be kept of a replaced file.
enum class Kept { all, owner, attributes };

// The directory that holds target, opened once: the temporary file beside target, its
// attributes, the rename and the flush then name their files relative to that very directory,
// so that a directory renamed or replaced by a link meanwhile cannot redirect them. Windows
// has no such calls: there it is kNoFile, and the paths are used.
int openDirectoryOf(const char* target, File& directory);
// Opens the directory path (null: the current one), for a program that writes several files
// into it: each is then written into that very directory (kNoFile on Windows: the paths stand).
int openDirectory(const char* path, File& directory);

// A name for the temporary file beside target, unique to this process: ".NAME.TAG-ID-N.tmp",
// or ".TAG-ID-N.tmp" when NAME is too long for that. ENAMETOOLONG when neither fits out.
int temporaryName(const char* target, const char* tag, int attempt, char* out, std::size_t outLength);
// In the calls below, directory is what openDirectoryOf opened for the target, or kNoFile.
// A temporary file that an interruption removes until it is renamed or removed: one of a few
// slots of the process (the interruption guard's, the one state the platform keeps for the
// whole process), kNoPending when none was free.
using Pending = int;
inline constexpr Pending kNoPending = -1;
inline constexpr int kPendingSlots = 16;
// Creates path exclusively (never a file that exists), empty, and marks it pending. Nobody may
// open it who may not open replacing, the file it is to replace (null for a new name): on POSIX
// it is this user's alone; on Windows it has replacing's access control list from the start.
// Answers 0, EEXIST for a name that is taken, or the reason.
int createTemporary(File directory, const char* path, const char* replacing, File& file, Pending& pending);
// Gives the new file, once its bytes are written, what a plain overwrite keeps of the old one
// (owner and group, extended attributes, mode; each only where it differs) or, when there was
// none (facts.kind none), what a plain create gives (0666 less the umask). lost says what could
// not be kept.
// The owner and the attributes are given through calls (giveOwner, copyExtendedAttributes).
int keepAttributes(FileSystem& calls, File file, File directory, const char* target, const TargetFacts& facts,
                   Kept& lost);
// Renames the pending temporary file over target, replacing it in one step; it is no longer
// pending.
int replaceWithTemporary(File directory, const char* temporary, const char* target, Pending& pending);
// Moves the pending temporary file to target only if no file has that name: EEXIST when
// one has, even one created a moment before, and then the temporary file stays pending.
// Where calls.renameWithoutReplacing cannot, a hard link lands it.
int placeTemporary(FileSystem& calls, File directory, const char* temporary, const char* target, Pending& pending);

// The system's calls beneath those above, where what follows a failure is this layer's own
// choice (a copy by hand, a hard link, a write refused): each stands in the file-system table,
// so that a test can fail it.
// Copies up to length bytes at offset from one file to the other inside the kernel; copied
// says how many. ENOSYS, EXDEV, EINVAL or EOPNOTSUPP where these files cannot be copied so.
int copyInKernel(File from, File to, std::int64_t offset, std::size_t length, std::int64_t& copied);
// Gives the file this owner and group.
int giveOwner(File file, std::uint64_t owner, std::uint64_t group);
// Copies the kept extended attributes of target (in directory) to file: its access ACL and
// the user's own attributes; copied says whether any was.
int copyExtendedAttributes(File file, File directory, const char* target, bool& copied);
// Renames from to to, both in directory, unless to exists (EEXIST then), in one step; ENOSYS,
// EINVAL or EOPNOTSUPP where the system or the file system cannot.
int renameWithoutReplacing(File directory, const char* from, const char* to);
// Removes the pending temporary file; it is no longer pending.
int removeTemporary(File directory, const char* temporary, Pending& pending);
// Flushes directory (kNoFile: the one that holds path), so that a rename into it is on the
// disk too.
int flushDirectory(File directory, const char* path);
// The longest name of a directory entry.
std::size_t longestFileName();

// Makes the process fit for safe writes: a file-size limit fails a write instead of ending
// the process, and an interruption (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break,
// closing the console) removes every pending temporary file before the process ends by it.
void guardProcess();
// The same for a host that handles some interruptions itself (an interpreter that turns
// Ctrl-C into an exception): only the interruptions still at their default action are taken;
// the host's own handlers stay.
void guardDefaultInterruptions();

// The standard streams, written in binary: every byte as given.
enum class Stream { output, error };
bool isTerminal(Stream stream);
// Writes all of data to the stream in as few writes as it takes.
int writeStream(Stream stream, const char* data, std::size_t length);
// What a program finds of its console when it starts.
struct ConsoleFacts {
    unsigned processes = 0;  // processes attached to the console; 0 without one
    bool input = false;      // each standard stream is that console, not redirected
    bool output = false;
    bool error = false;
    bool unixTerminal = false;  // under Wine, the console is the Unix terminal wine runs in
};
// Started on its own, as Explorer starts a program (a double-click, a drop, Open with): the
// only process of a console window of its own, with no stream redirected. From a console, a
// script, a pipe or a Unix terminal (under Wine) it is not.
bool startedOnItsOwn(const ConsoleFacts& facts);
ConsoleFacts consoleFacts();  // all zero where there are no consoles (POSIX)
// Waits until a key is pressed in the console; returns at once without one.
void waitForKey();
// The full path of the folder that holds path, without a trailing separator (a root keeps
// its own): "C:\Users\me\disks" for "disks\game.d88". 0, or the reason.
int fullFolderOf(const char* path, char* out, std::size_t outLength);

// Whether a locale's name says UTF-8: its character set, after the '.', is UTF-8 or utf8 in any
// case ("en_US.UTF-8", "C.utf8@euro"). Read as text, whether or not the locale is installed.
bool localeNameReadsUtf8(const char* name);
// What a stream shows text on: a terminal whose locale reads UTF-8 (LC_ALL, LC_CTYPE, LANG),
// a Windows console, which takes text as characters, or anything else (a pipe, a file, a
// terminal of another character set), which gets bytes as they are.
enum class TextSink { bytes, utf8Terminal, console };
TextSink textSinkOf(Stream stream);
// Writes UTF-8 text to a console as its characters (Windows); elsewhere as bytes.
int writeConsoleText(Stream stream, const char* utf8, std::size_t length);

}  // namespace platform
