// Extended attributes and the kernel's copy on Linux.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix_extras.h"

namespace platform {

namespace {

// A file system without extended attributes has none to copy.
bool attributesUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

bool isKeptAttribute(const char* name) {
    return std::strcmp(name, "system.posix_acl_access") == 0 || std::strncmp(name, "user.", 5) == 0;
}

// Lists the target's attribute names into names, reaching it as its open directory does,
// through the process's own view of its descriptors: the path only where there is no directory
// or no /proc, which is asked about only then. Answers their length, or -1 with errno; reached
// is the name that reached the target.
ssize_t listAttributes(int directory, const char* entry, const char* path, char* names, std::size_t size,
                       const char*& reached, char (&viaDescriptor)[64 + 4096]) {
    reached = path;
    if (directory != AT_FDCWD &&
        std::snprintf(viaDescriptor, sizeof viaDescriptor, "/proc/self/fd/%d/%s", directory, entry) <
            static_cast<int>(sizeof viaDescriptor)) {
        const ssize_t listed = listxattr(viaDescriptor, names, size);
        const int error = errno;
        if (listed >= 0 || error != ENOENT || access("/proc/self/fd", F_OK) == 0) {
            reached = viaDescriptor;
            errno = error;
            return listed;
        }
    }
    return listxattr(path, names, size);
}

}  // namespace

int copyKeptAttributes(int file, int directory, const char* entry, const char* path, bool& copied) {
    char attributeNames[64 * 1024];
    char attributeValue[64 * 1024];
    char viaDescriptor[64 + 4096];
    copied = false;
    const char* target = nullptr;
    const ssize_t listed = listAttributes(directory, entry, path, attributeNames, sizeof attributeNames, target,
                                          viaDescriptor);
    if (listed < 0) return attributesUnsupported(errno) ? 0 : errno;
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(attributeNames + at)) + 1) {
        const char* name = attributeNames + at;
        if (!isKeptAttribute(name)) continue;
        const ssize_t length = getxattr(target, name, attributeValue, sizeof attributeValue);
        if (length < 0 || fsetxattr(file, name, attributeValue, static_cast<std::size_t>(length), 0) != 0) return errno;
        copied = true;
    }
    return 0;
}

// Read from the kernel's status of the process, since asking umask() for it means setting it
// for a moment. Asked for each new file, with plain reads: no heap, no state kept.
mode_t creationMask() {
    char status[4096];
    ssize_t length = -1;
    if (const int file = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); file >= 0) {
        length = ::read(file, status, sizeof status - 1);
        ::close(file);
    }
    if (length > 0) {
        status[length] = '\0';
        if (const char* line = std::strstr(status, "\nUmask:\t")) {
            mode_t value = 0;
            for (const char* digit = line + 8; *digit >= '0' && *digit <= '7'; ++digit)
                value = static_cast<mode_t>(value * 8 + static_cast<mode_t>(*digit - '0'));
            return static_cast<mode_t>(value & 0777);
        }
    }
    const mode_t previous = umask(022);
    umask(previous);
    return static_cast<mode_t>(previous & 0777);
}

int kernelCopy(int from, int to, std::int64_t offset, std::size_t length, std::int64_t& copied) {
    off_t in = offset;
    off_t out = offset;
    const ssize_t moved = copy_file_range(from, &in, to, &out, length, 0);
    if (moved < 0) return errno;
    copied = moved;
    return 0;
}

int renameWithoutReplacing(int fromDirectory, const char* from, int toDirectory, const char* to) {
    return renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int cloneFile(int from, int to) { return ioctl(to, FICLONE, from) == 0 ? 0 : errno; }

int cloneRange(int from, int to, std::int64_t offset, std::int64_t length) {
    file_clone_range range{};
    range.src_fd = from;
    range.src_offset = static_cast<std::uint64_t>(offset);
    range.src_length = static_cast<std::uint64_t>(length);
    range.dest_offset = static_cast<std::uint64_t>(offset);
    return ioctl(to, FICLONERANGE, &range) == 0 ? 0 : errno;
}

}  // namespace platform
