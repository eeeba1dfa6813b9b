#include "tool/safe_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace d88cut {

namespace {

constexpr int kTemporaryNameTries = 100;
// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file that a signal must remove. Set and cleared with the signals blocked,
// so the handler never sees half a path.
char pendingTemporary[4096];
volatile sig_atomic_t pending = 0;

extern "C" void removePendingAndDie(int signal) {
    if (pending != 0) unlink(pendingTemporary);
    pending = 0;
    // The default action comes back only now, with every interruption still blocked: a second
    // copy of the signal that arrived meanwhile waits, and none can end the process before
    // the unlink. Raised again, the signal ends it once the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Runs change with the interruptions blocked, so that a file and its pending mark appear and
// disappear together.
template <typename Change>
auto withInterruptionsBlocked(Change change) {
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (const int signal : kInterruptions) sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    const auto result = change();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

bool copyText(char* out, std::size_t outLength, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= outLength) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, text, length + 1);
    return true;
}

// Follows path through symbolic links to the file a plain open for writing would reach; a
// dangling link yields the name it points to, which that open would create.
bool resolveLinks(const char* path, char* out, std::size_t outLength) {
    if (!copyText(out, outLength, path)) return false;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(out, &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        char link[4096];
        const ssize_t length = readlink(out, link, sizeof link);
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) >= sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        link[length] = '\0';
        // A relative link is read from the directory that holds the link.
        const char* slash = std::strrchr(out, '/');
        const std::size_t keep = (link[0] == '/' || slash == nullptr) ? 0 : static_cast<std::size_t>(slash - out + 1);
        if (keep + static_cast<std::size_t>(length) >= outLength) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(out + keep, link, static_cast<std::size_t>(length) + 1);
    }
    errno = ELOOP;
    return false;
}

// ".NAME.TAG-N.tmp" in the directory of target; ".TAG-N.tmp" when NAME is too long for that
// to fit in a directory entry.
bool temporaryName(const char* target, const char* tag, int attempt, char* out, std::size_t outLength) {
    const char* slash = std::strrchr(target, '/');
    const int directory = slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
    const char* base = target + directory;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%s-%d.tmp", tag, attempt);
    const bool fits = 1 + std::strlen(base) + 1 + std::strlen(suffix) <= NAME_MAX;
    const int written = fits ? std::snprintf(out, outLength, "%.*s.%s.%s", directory, target, base, suffix)
                             : std::snprintf(out, outLength, "%.*s.%s", directory, target, suffix);
    if (written >= 0 && static_cast<std::size_t>(written) < outLength) return true;
    errno = ENAMETOOLONG;
    return false;
}

// The extended attributes a replaced file hands on: its POSIX access ACL, which may narrow
// what its mode grants, and the user's own attributes.
bool isKeptAttribute(const char* name) {
    return std::strcmp(name, "system.posix_acl_access") == 0 || std::strncmp(name, "user.", 5) == 0;
}

// A file system without extended attributes has none to copy.
bool attributesUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

char attributeNames[64 * 1024];
char attributeValue[64 * 1024];

// Syncs the directory that holds path, so that a rename into it survives a power cut.
int syncDirectoryOf(const char* path) {
    char directory[4096];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        std::snprintf(directory, sizeof directory, ".");
    else if (slash == path)
        std::snprintf(directory, sizeof directory, "/");
    else
        std::snprintf(directory, sizeof directory, "%.*s", static_cast<int>(slash - path), path);
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a directory at all; the rename is all they promise.
    return error == EINVAL || error == EROFS ? 0 : error;
}

}  // namespace

const char* describeWriteError(int error) {
    switch (error) {
        case kIsImageBeingRead: return "it is the image being read";
        case kNotRegularFile: return "it is not a regular file";
        case kOwnerNotKept: return "its owner cannot be kept";
        case kAttributesNotKept: return "its extended attributes cannot be kept";
        default: return std::strerror(error);
    }
}

int checkDirectory(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool namesFile(const char* path, const d88::FileIdentity& identity) {
    struct stat info {};
    if (stat(path, &info) != 0) return false;
    return d88::FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)} == identity;
}

void guardProcess() {
    signal(SIGXFSZ, SIG_IGN);
    for (const int interruption : kInterruptions) {
        struct sigaction previous {};
        sigaction(interruption, nullptr, &previous);
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        for (const int other : kInterruptions) sigaddset(&action.sa_mask, other);
        sigaction(interruption, &action, nullptr);
    }
}

bool SafeOutput::fail(int error, int why) {
    abandon();
    failure = error;
    failureDetail = why;
    return false;
}

const char* SafeOutput::describeError() {
    if (failureDetail == 0) return describeWriteError(failure);
    std::snprintf(description, sizeof description, "%s (%s)", describeWriteError(failure), std::strerror(failureDetail));
    return description;
}

// Gives the new file what a plain overwrite keeps of the old one: owner and group, extended
// attributes, mode. Each is set only when it differs; one that cannot be kept refuses the
// write, so that nobody loses access and nobody gains it.
bool SafeOutput::keepAttributes(const struct stat& old) {
    struct stat fresh {};
    if (fstat(fd, &fresh) != 0) return fail(errno);
    if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return fail(kOwnerNotKept, errno);
    bool copied = false;
    const ssize_t listed = listxattr(target, attributeNames, sizeof attributeNames);
    if (listed < 0 && !attributesUnsupported(errno)) return fail(kAttributesNotKept, errno);
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(attributeNames + at)) + 1) {
        const char* name = attributeNames + at;
        if (!isKeptAttribute(name)) continue;
        const ssize_t length = getxattr(target, name, attributeValue, sizeof attributeValue);
        if (length < 0 || fsetxattr(fd, name, attributeValue, static_cast<std::size_t>(length), 0) != 0)
            return fail(kAttributesNotKept, errno);
        copied = true;
    }
    // An ACL sets the group bits of the mode; the mode set after it agrees with the old one.
    if ((copied || (fresh.st_mode & 07777) != (old.st_mode & 07777)) && fchmod(fd, old.st_mode & 07777) != 0)
        return fail(errno);
    return true;
}

bool SafeOutput::begin(const char* name, const d88::FileIdentity* reading) {
    abandon();
    failure = 0;
    failureDetail = 0;
    leftoverError = 0;
    if (!resolveLinks(name, target, sizeof target)) return fail(errno);

    struct stat info {};
    const bool exists = stat(target, &info) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists) {
        const d88::FileIdentity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        if (reading != nullptr && identity == *reading) return fail(kIsImageBeingRead);
        if (S_ISDIR(info.st_mode)) return fail(EISDIR);
        if (!S_ISREG(info.st_mode)) return fail(kNotRegularFile);
        // The same test the kernel makes for a plain open for writing, as the effective user.
        if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return fail(errno);
    }

    for (int attempt = 0; attempt < kTemporaryNameTries && fd < 0; ++attempt) {
        if (!temporaryName(target, programTag, attempt, temporary, sizeof temporary)) return fail(errno);
        // Exclusive creation never touches a file that was there; it gets 0666 less the umask.
        const int opened = withInterruptionsBlocked([this] {
            const int created = ::open(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (created >= 0) {
                std::memcpy(pendingTemporary, temporary, sizeof pendingTemporary);
                pending = 1;
                ownsPending = true;
            }
            return created;
        });
        if (opened < 0 && errno != EEXIST) return fail(errno);
        fd = opened;
    }
    if (fd < 0) return fail(EEXIST);

    return !exists || keepAttributes(info);
}

bool SafeOutput::write(const unsigned char* data, std::size_t length) {
    if (fd < 0) return fail(EBADF);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t wrote = ::write(fd, data + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return fail(errno);
        if (wrote == 0) return fail(EIO);
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool SafeOutput::commit(bool flushToDisk) {
    if (fd < 0) return fail(EBADF);
    if (flushToDisk && fsync(fd) != 0) return fail(errno);
    const int closing = fd;
    fd = -1;
    // A close can report a write that failed late (a full disk on NFS, say).
    if (::close(closing) != 0) return fail(errno);
    const int renamed = withInterruptionsBlocked([this] {
        const int result = std::rename(temporary, target);
        if (result == 0) {
            pending = 0;
            ownsPending = false;
        }
        return result;
    });
    if (renamed != 0) return fail(errno);
    syncError = flushToDisk ? syncDirectoryOf(target) : 0;
    return true;
}

void SafeOutput::abandon() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!ownsPending) return;
    const int removed = withInterruptionsBlocked([this] {
        const int result = unlink(pendingTemporary);
        pending = 0;
        ownsPending = false;
        return result;
    });
    if (removed != 0 && errno != ENOENT) leftoverError = errno;
}

}  // namespace d88cut
