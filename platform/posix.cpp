// The platform on Linux and other POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/system_names.h"
#include "platform/posix_extras.h"

namespace platform {

namespace {

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files that an interruption must remove: a slot for each safe write under way
// in the process. This is the one state of the platform that is the process's own, since a
// signal handler can reach nothing else. A slot's path is written while it is claimed and
// only then marked, so the handler never reads half a path. The names are unique to the
// process, so a mark that comes before the file exists, or stays a moment after it was
// renamed, can only ever remove a file of this process.
enum SlotState : int { kFree, kClaimed, kMarked };
struct PendingSlot {
    std::atomic<int> state{kFree};
    int directory = -1;  // the directory the name is relative to, or -1 for the path itself
    char path[kLongestPath + 1];
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");
PendingSlot pendingSlots[kPendingSlots];
// An interruption under way, and the temporary files being created meanwhile by other threads
// of the process: it waits for them, so that none appears after it removed the others.
std::atomic<bool> dying{false};
std::atomic<int> creating{0};
constexpr int kCreationWaitTurns = 200;  // of a millisecond each

extern "C" void removePendingAndDie(int signal) {
    dying.store(true);
    // Bounded: the thread interrupted may itself be inside a creation, which never ends now.
    for (int turn = 0; turn < kCreationWaitTurns && creating.load() != 0; ++turn) {
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    for (PendingSlot& slot : pendingSlots)
        if (slot.state.load() == kMarked) {
            if (slot.directory >= 0)
                unlinkat(slot.directory, lastComponent(slot.path), 0);
            else
                unlink(slot.path);
        }
    // The default action comes back only now, with every interruption blocked by the handler's
    // mask: a second copy of the signal that arrived meanwhile waits, and none can end the
    // process before the unlink. Raised again, the signal ends it once the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Claims a free slot for path; with every slot taken, the file goes unmarked.
Pending markPending(int directory, const char* path) {
    for (int index = 0; index < kPendingSlots; ++index) {
        PendingSlot& slot = pendingSlots[index];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kClaimed)) continue;
        slot.directory = directory;
        const std::size_t length = std::min(std::strlen(path), sizeof slot.path - 1);
        std::memcpy(slot.path, path, length);
        slot.path[length] = '\0';
        slot.state.store(kMarked);
        return index;
    }
    return kNoPending;
}

void unmarkPending(Pending& pending) {
    if (pending != kNoPending) pendingSlots[pending].state.store(kFree);
    pending = kNoPending;
}

int descriptor(File file) { return static_cast<int>(file); }

// Where a *at call finds path: relative to an open directory by its last component, or as it
// is when there is none.
struct At {
    int directory;
    const char* name;
};
At at(File directory, const char* path) {
    if (directory == kNoFile) return {AT_FDCWD, path};
    return {descriptor(directory), lastComponent(path)};
}

FileIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Moves all length bytes, going on after a short transfer or an interruption; a transfer of
// nothing fails with EIO.
template <typename Transfer>
int transferAll(std::size_t length, Transfer transfer) {
    for (std::size_t done = 0; done < length;) {
        const ssize_t moved = transfer(done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) return errno;
        if (moved == 0) return EIO;
        done += static_cast<std::size_t>(moved);
    }
    return 0;
}

// The process's ID in temporary names, asked when the guard is set up (a forked child sets up
// its own) or at the first name.
std::atomic<long> processId{0};

// The process's own user: root may write any file a plain open could. Asked once: a program
// that changes its user has no business writing files between the two.
std::atomic<long> cachedUser{-1};
uid_t effectiveUser() {
    long user = cachedUser.load(std::memory_order_relaxed);
    if (user < 0) cachedUser.store(user = static_cast<long>(geteuid()), std::memory_order_relaxed);
    return static_cast<uid_t>(user);
}

}  // namespace

const char* systemErrorText(int error) { return std::strerror(error); }

bool endsInSeparator(const char* directory, std::size_t length) { return length > 0 && directory[length - 1] == '/'; }

unsigned long processNumber() {
    if (processId.load(std::memory_order_relaxed) == 0) processId.store(static_cast<long>(getpid()));
    return static_cast<unsigned long>(processId.load(std::memory_order_relaxed));
}

bool isAbsolutePath(const char* path) { return path[0] == '/'; }

const char* lastComponent(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

int openForReading(const char* path, bool regularOnly, File& file, FileIdentity& identity, std::int64_t& length) {
    // Non-blocking, so that opening a FIFO without a writer does not hang before it is refused.
    const int opened = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0) return errno;
    struct stat info {};
    int error = 0;
    if (fstat(opened, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (regularOnly && !S_ISREG(info.st_mode))
        error = kNotRegularFile;
    else if (lseek(opened, 0, SEEK_CUR) < 0)
        error = errno;
    else if (fcntl(opened, F_SETFL, 0) != 0)
        error = errno;
    if (error != 0) {
        ::close(opened);
        return error;
    }
    file = opened;
    identity = identityOf(info);
    length = static_cast<std::int64_t>(info.st_size);
    return 0;
}

int readAt(File file, void* buffer, std::size_t length, std::int64_t offset, std::size_t& got) {
    got = 0;
    while (got < length) {
        const ssize_t read = pread(descriptor(file), static_cast<char*>(buffer) + got, length - got,
                                   static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return errno;
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    return 0;
}

int writeAt(File file, const void* data, std::size_t length, std::int64_t offset) {
    return transferAll(length, [&](std::size_t done) {
        return pwrite(descriptor(file), static_cast<const char*>(data) + done, length - done,
                      static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
}

int writeAll(File file, const void* data, std::size_t length) {
    return transferAll(length, [&](std::size_t done) {
        return ::write(descriptor(file), static_cast<const char*>(data) + done, length - done);
    });
}

namespace {

bool cannotClone(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == EXDEV || error == EINVAL || error == ENOTTY ||
           error == ENOSYS;
}

// Copies [from, until) by reads and writes, through a buffer of the caller's and patch.
int copyBytes(File source, File target, std::int64_t from, std::int64_t until, std::span<unsigned char> buffer,
              FreshPatch* patch) {
    for (std::int64_t at = from; at < until;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(until - at, static_cast<std::int64_t>(buffer.size())));
        std::size_t got = 0;
        if (const int error = readAt(source, buffer.data(), chunk, at, got); error != 0) return error;
        if (got < chunk) return EIO;  // the image is shorter than it was
        if (patch != nullptr) patch->patch(at, buffer.data(), chunk);
        if (const int error = writeAt(target, buffer.data(), chunk, at); error != 0) return error;
        at += static_cast<std::int64_t>(chunk);
    }
    return 0;
}

}  // namespace

int copyFile(FileSystem& calls, File from, File to, std::int64_t length) {
    // The whole of a file, where the file system shares blocks: a clone, whose unchanged
    // blocks cost neither a copy nor a flush.
    struct stat source {};
    if (length > 0 && fstat(descriptor(from), &source) == 0 && source.st_size == length &&
        cloneFile(descriptor(from), descriptor(to)) == 0)
        return 0;
    std::int64_t done = 0;
    while (done < length) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length - done, 1 << 30));
        std::int64_t copied = 0;
        const int error = calls.copyInKernel(from, to, done, wanted, copied);
        if (error == 0 && copied > 0) {
            done += copied;
            continue;
        }
        // File systems and kernels that cannot copy between these files: the rest by hand.
        if (error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP) {
            unsigned char buffer[64 * 1024];
            return copyBytes(from, to, done, length, buffer, nullptr);
        }
        if (error == EINTR) continue;
        return error == 0 ? EIO : error;  // nothing copied: the image is shorter than it was
    }
    return 0;
}

int copyAround(File from, File to, std::int64_t length, std::span<const Extent> fresh, std::span<const Extent> readSoon,
               FreshPatch* patch) {
    struct stat info {};
    if (length <= 0 || fstat(descriptor(to), &info) != 0 || info.st_blksize <= 0) return ENOTSUP;
    const std::int64_t block = info.st_blksize;
    const auto down = [&](std::int64_t at) { return at / block * block; };
    const auto up = [&](std::int64_t at) { return std::min(length, (at + block - 1) / block * block); };
    // Every whole block between the fresh ones is shared; the last clone runs to the end.
    std::int64_t shared = 0;
    bool cloned = false;
    const auto clone = [&](std::int64_t until) {
        if (until <= shared) return 0;
        const int error = cloneRange(descriptor(from), descriptor(to), shared, until >= length ? 0 : until - shared);
        if (error != 0) return !cloned && cannotClone(error) ? ENOTSUP : error;
        cloned = true;
        return 0;
    };
    for (const Extent& extent : fresh) {
        if (const int error = clone(down(extent.from)); error != 0) return error;
        shared = std::max(shared, up(extent.until));
    }
    if (const int error = clone(length); error != 0) return error;
    // Asked for now, the reads go on while the fresh bytes are copied; a failure says nothing.
    for (const Extent& extent : readSoon)
        posix_fadvise(descriptor(to), static_cast<off_t>(extent.from), static_cast<off_t>(extent.until - extent.from),
                      POSIX_FADV_WILLNEED);
    unsigned char buffer[64 * 1024];
    for (const Extent& extent : fresh)
        if (const int error = copyBytes(from, to, down(extent.from), up(extent.until), buffer, patch); error != 0)
            return error;
    return 0;
}

int flushFile(File file) { return fsync(descriptor(file)) == 0 ? 0 : errno; }

int closeFile(File& file) {
    if (file == kNoFile) return 0;
    const int result = ::close(descriptor(file));
    file = kNoFile;
    return result == 0 ? 0 : errno;
}

int checkDirectory(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool namesFile(const char* path, const FileIdentity& identity) {
    struct stat info {};
    return stat(path, &info) == 0 && identityOf(info) == identity;
}

bool nameExists(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 || lstat(path, &info) == 0;
}

bool isSystemHelpSwitch(const char*) { return false; }

// A terminal's program is always started from a shell: no console of its own to keep open.
ConsoleFacts consoleFacts() { return {}; }

void waitForKey() {}

int fullFolderOf(const char* path, char* out, std::size_t outLength) {
    const char* slash = std::strrchr(path, '/');
    char folder[kLongestPath + 1];
    if (slash == nullptr) {
        std::snprintf(folder, sizeof folder, ".");
    } else {
        const int length = slash == path ? 1 : static_cast<int>(slash - path);
        if (std::snprintf(folder, sizeof folder, "%.*s", length, path) >= static_cast<int>(sizeof folder)) return ENAMETOOLONG;
    }
    char resolved[PATH_MAX];
    if (realpath(folder, resolved) == nullptr) return errno;
    if (std::snprintf(out, outLength, "%s", resolved) >= static_cast<int>(outLength)) return ENAMETOOLONG;
    return 0;
}

int versionOf(const char* path, FileVersion& version) {
    struct stat info {};
    if (stat(path, &info) != 0) return errno;
    version.identity = identityOf(info);
    version.length = static_cast<std::int64_t>(info.st_size);
    version.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    version.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return 0;
}

namespace {

// Milliseconds on a clock that only goes forward. The system's own clock, not the C++ one:
// the programs link nothing of the C++ runtime.
std::int64_t monotonicMilliseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Takes the lock on opened, in turns while another holder has it, asking wait between them.
int waitForLock(int opened, LockWait* wait, std::int64_t began) {
    for (;;) {
        if (flock(opened, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        if (wait != nullptr && !wait->keepWaiting(monotonicMilliseconds() - began)) return EWOULDBLOCK;
        const struct timespec turn = {0, kLockTurnMilliseconds * 1000000L};
        nanosleep(&turn, nullptr);
    }
}

}  // namespace

int lockForReplacing(const char* path, Lock& lock, LockWait* wait) {
    lock = kNoLock;
    const std::int64_t began = monotonicMilliseconds();
    // Each turn locks the file the path names; if a put that held it meanwhile renamed a new
    // file into place, the path names another file now, and the next turn locks that one.
    for (;;) {
        const int opened = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (opened < 0) return errno;
        if (const int error = waitForLock(opened, wait, began); error != 0) {
            ::close(opened);
            // A file system without locks: the put goes on, and its last check still sees a change.
            return error == ENOLCK || error == EOPNOTSUPP || error == EBADF || error == EINVAL ? 0 : error;
        }
        struct stat held {};
        struct stat named {};
        if (fstat(opened, &held) == 0 && stat(path, &named) == 0 && identityOf(held) == identityOf(named)) {
            lock = opened;
            return 0;
        }
        ::close(opened);
    }
}

void unlock(Lock& lock) {
    if (lock == kNoLock) return;
    // Closing the descriptor drops the lock.
    ::close(static_cast<int>(lock));
    lock = kNoLock;
}

namespace {

// The directory that holds path: its name up to the last slash, "." or "/".
void directoryOf(const char* path, char (&directory)[kLongestPath + 1]) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        std::snprintf(directory, sizeof directory, ".");
    else if (slash == path)
        std::snprintf(directory, sizeof directory, "/");
    else
        std::snprintf(directory, sizeof directory, "%.*s", static_cast<int>(slash - path), path);
}

// What a file that is no link is, and what replacing it must keep of it.
TargetFacts factsOf(const struct stat& info) {
    TargetFacts facts;
    facts.kind = S_ISREG(info.st_mode)   ? TargetFacts::Kind::regular
                 : S_ISDIR(info.st_mode) ? TargetFacts::Kind::directory
                                         : TargetFacts::Kind::other;
    facts.identity = identityOf(info);
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.mode = info.st_mode & 07777;
    return facts;
}

// The kernel's protected_symlinks rule, whatever the sysctl says: in a sticky, world-writable
// directory only a link of the directory's owner or of the caller is followed.
int checkLinkOwner(const char* link, const struct stat& linkInfo) {
    char directory[kLongestPath + 1];
    directoryOf(link, directory);
    struct stat holder {};
    if (stat(directory, &holder) != 0) return errno;
    const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    if (shared && linkInfo.st_uid != effectiveUser() && linkInfo.st_uid != holder.st_uid) return kLinkInSharedDirectory;
    return 0;
}

}  // namespace

int resolveTarget(const char* name, char* out, std::size_t outLength, TargetFacts& facts) {
    facts = {};
    if (std::snprintf(out, outLength, "%s", name) >= static_cast<int>(outLength)) return ENAMETOOLONG;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        // One lstat on the common path: a plain file, or no file at all.
        struct stat info {};
        if (lstat(out, &info) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) {
            facts = factsOf(info);
            return 0;
        }
        if (const int error = checkLinkOwner(out, info); error != 0) return error;
        char link[kLongestPath + 1];
        const ssize_t length = readlink(out, link, sizeof link);
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) >= sizeof link) return ENAMETOOLONG;
        link[length] = '\0';
        // A relative link is read from the directory that holds the link.
        const char* slash = std::strrchr(out, '/');
        const std::size_t keep = (link[0] == '/' || slash == nullptr) ? 0 : static_cast<std::size_t>(slash - out + 1);
        if (keep + static_cast<std::size_t>(length) >= outLength) return ENAMETOOLONG;
        std::memcpy(out + keep, link, static_cast<std::size_t>(length) + 1);
    }
    return ELOOP;
}

int createdOwnerIn(File directory, CreatedOwner& created) {
    created = {};
    struct stat info {};
    if (fstat(descriptor(directory), &info) != 0) return errno;
    const gid_t group = getegid();
    if (info.st_gid != group) return 0;
    created = {true, effectiveUser(), group};
    return 0;
}

int targetFactsIn(File directory, const char* name, TargetFacts& facts, bool& link) {
    facts = {};
    link = false;
    struct stat info {};
    if (fstatat(descriptor(directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    link = S_ISLNK(info.st_mode);
    if (!link) facts = factsOf(info);
    return 0;
}

int checkWritable(const char* target, const TargetFacts& facts) {
    // Root may write any file; its owner as its owner bits say (an ACL's owner entry is those
    // bits). Anyone else gets the kernel's own test.
    if (effectiveUser() == 0) return 0;
    if (facts.owner == effectiveUser()) return (facts.mode & S_IWUSR) != 0 ? 0 : EACCES;
    return faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int openDirectory(const char* path, File& directory) {
    directory = kNoFile;
    const int opened = ::open(path != nullptr ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return errno;
    directory = opened;
    return 0;
}

int openDirectoryOf(const char* target, File& directory) {
    directory = kNoFile;
    char path[kLongestPath + 1];
    directoryOf(target, path);
    const int opened = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return errno;
    directory = opened;
    return 0;
}

int createTemporary(File directory, const char* path, const char*, File& file, Pending& pending) {
    const At place = at(directory, path);
    // Counted before the look at dying, which an interruption sets before it counts: either
    // the interruption waits for this creation, or this creation sees it and makes nothing.
    creating.fetch_add(1);
    if (dying.load()) {
        creating.fetch_sub(1);
        return EINTR;
    }
    // Marked before it exists, so that no moment passes with the file there and unmarked.
    pending = markPending(place.directory == AT_FDCWD ? -1 : place.directory, path);
    // Exclusive creation never touches a file that was there, nor follows a link. Nobody else
    // may open it while it is written: it gets its final mode only once whole, before the rename.
    const int created = ::openat(place.directory, place.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int error = created < 0 ? errno : 0;
    creating.fetch_sub(1);
    if (created < 0) {
        unmarkPending(pending);
        return error;
    }
    file = created;
    return 0;
}

int keepAttributes(FileSystem& calls, File file, File directory, const char* target, const TargetFacts& facts,
                   Kept& lost) {
    lost = Kept::all;
    // A new file: what a plain create would have given it.
    if (facts.kind == TargetFacts::Kind::none)
        return fchmod(descriptor(file), static_cast<mode_t>(0666 & ~creationMask())) == 0 ? 0 : errno;
    // A new file known to be owned as the old one is not looked at; its mode is set all the
    // same, as the private mode it was made with, narrowed by the umask, is not known.
    bool ownerDiffers = false;
    bool modeDiffers = true;
    if (!facts.ownedAlikeWhenCreated) {
        struct stat fresh {};
        if (fstat(descriptor(file), &fresh) != 0) return errno;
        ownerDiffers = fresh.st_uid != facts.owner || fresh.st_gid != facts.group;
        modeDiffers = (fresh.st_mode & 07777) != facts.mode;
    }
    if (ownerDiffers) {
        if (const int error = calls.giveOwner(file, facts.owner, facts.group); error != 0) {
            lost = Kept::owner;
            return error;
        }
    }
    bool copied = false;
    if (const int error = calls.copyExtendedAttributes(file, directory, target, copied); error != 0) {
        lost = Kept::attributes;
        return error;
    }
    // An ACL sets the group bits of the mode, and a new owner clears set-user-ID: the mode
    // is set after them, to agree with the old one.
    if ((copied || ownerDiffers || modeDiffers) &&
        fchmod(descriptor(file), static_cast<mode_t>(facts.mode)) != 0)
        return errno;
    return 0;
}

int replaceWithTemporary(File directory, const char* temporary, const char* target, Pending& pending) {
    const At from = at(directory, temporary);
    const At to = at(directory, target);
    if (renameat(from.directory, from.name, to.directory, to.name) != 0) return errno;
    // Unmarked only now: an interruption in between removes a name that is already gone.
    unmarkPending(pending);
    return 0;
}

int copyInKernel(File from, File to, std::int64_t offset, std::size_t length, std::int64_t& copied) {
    return kernelCopy(descriptor(from), descriptor(to), offset, length, copied);
}

int giveOwner(File file, std::uint64_t owner, std::uint64_t group) {
    return fchown(descriptor(file), static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? 0 : errno;
}

int copyExtendedAttributes(File file, File directory, const char* target, bool& copied) {
    const At place = at(directory, target);
    return copyKeptAttributes(descriptor(file), place.directory, place.name, target, copied);
}

int renameWithoutReplacing(File directory, const char* from, const char* to) {
    const At source = at(directory, from);
    const At destination = at(directory, to);
    return renameWithoutReplacing(source.directory, source.name, destination.directory, destination.name);
}

int placeTemporary(FileSystem& calls, File directory, const char* temporary, const char* target, Pending& pending) {
    const At from = at(directory, temporary);
    const At to = at(directory, target);
    int error = calls.renameWithoutReplacing(directory, temporary, target);
    // A file system that cannot rename so: a hard link never replaces a name either.
    if (error == ENOSYS || error == EINVAL || error == EOPNOTSUPP) {
        error = linkat(from.directory, from.name, to.directory, to.name, 0) == 0 ? 0 : errno;
        if (error == 0) unlinkat(from.directory, from.name, 0);
    }
    // Nor hard links (the browser's file system answers EMLINK): with one process and no
    // other user there, a look just before the rename is as good.
    if (error == EPERM || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP) {
        struct stat there {};
        if (fstatat(to.directory, to.name, &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
        error = renameat(from.directory, from.name, to.directory, to.name) == 0 ? 0 : errno;
    }
    if (error == 0) unmarkPending(pending);
    return error;
}

int removeTemporary(File directory, const char* temporary, Pending& pending) {
    const At place = at(directory, temporary);
    const int error = unlinkat(place.directory, place.name, 0) == 0 || errno == ENOENT ? 0 : errno;
    unmarkPending(pending);
    return error;
}

int flushDirectory(File directory, const char* path) {
    File opened = directory;
    if (directory == kNoFile) {
        if (const int error = openDirectoryOf(path, opened); error != 0) return error;
    }
    const int error = fsync(descriptor(opened)) == 0 ? 0 : errno;
    if (directory == kNoFile) closeFile(opened);
    // Some file systems cannot flush a directory at all; the rename is all they promise.
    return error == EINVAL || error == EROFS ? 0 : error;
}

std::size_t longestFileName() { return NAME_MAX; }

namespace {

void guardInterruptions(bool onlyDefaults) {
    processId.store(static_cast<long>(getpid()));
    // A file-size limit then fails the write with EFBIG, which is reported like a full disk.
    signal(SIGXFSZ, SIG_IGN);
    for (const int interruption : kInterruptions) {
        struct sigaction previous {};
        sigaction(interruption, nullptr, &previous);
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        if (onlyDefaults && ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL)) continue;
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        for (const int other : kInterruptions) sigaddset(&action.sa_mask, other);
        sigaction(interruption, &action, nullptr);
    }
}

}  // namespace

void guardProcess() { guardInterruptions(false); }

void guardDefaultInterruptions() { guardInterruptions(true); }

bool isTerminal(Stream stream) { return isatty(stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO) != 0; }

int writeStream(Stream stream, const char* data, std::size_t length) {
    return writeAll(stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO, data, length);
}

TextSink textSinkOf(Stream stream) {
    if (!isTerminal(stream)) return TextSink::bytes;
    // The locale's name as the environment gives it, the first set of these taking precedence
    // as setlocale's would; read as text, so that a locale not installed here still counts.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && name[0] != '\0') return localeNameReadsUtf8(name) ? TextSink::utf8Terminal : TextSink::bytes;
    }
    return TextSink::bytes;
}

int writeConsoleText(Stream stream, const char* utf8, std::size_t length) { return writeStream(stream, utf8, length); }

}  // namespace platform
