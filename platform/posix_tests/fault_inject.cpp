// Preloaded into a program under test (LD_PRELOAD), this library makes chosen system calls
// fail, so that the tests can show what the programs do when the system does not cooperate.
//
//   D88_FAULTS="pread64:9:EIO,fsync:2+:EIO"   the 9th pread64 fails with EIO; the 2nd fsync
//                                              and every later one too
//   D88_PLANT="PATH"                           just before a file is renamed or linked to
//                                              PATH, another program creates PATH holding
//                                              "planted" (a race with a no-clobber write)
//   D88_SWAP_DIRECTORY="DIR|OTHER"            just before the first rename of a file in DIR,
//                                              DIR becomes a link to OTHER and the file moves
//                                              there (a directory replaced under a write)
//   D88_MODES="FILE"                           each file created exclusively, and each file
//                                              renamed, appends "create MODE" or "rename MODE"
//                                              to FILE: the permission bits it had right then
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    char call[32];
    long first;   // the first call, counted from 1, that fails
    bool onward;  // and every call after it
    int error;
    long seen;
};

Fault faults[8];
int faultCount = -1;

int errorNamed(const char* name) {
    struct Named {
        const char* name;
        int value;
    };
    static const Named known[] = {{"EIO", EIO},         {"ENOSPC", ENOSPC}, {"EPERM", EPERM},
                                  {"ENOSYS", ENOSYS},   {"EXDEV", EXDEV},   {"EOPNOTSUPP", EOPNOTSUPP},
                                  {"EDQUOT", EDQUOT},   {"EINVAL", EINVAL}, {"EACCES", EACCES}};
    for (const Named& entry : known)
        if (std::strcmp(entry.name, name) == 0) return entry.value;
    return EIO;
}

void parseFaults() {
    faultCount = 0;
    const char* setting = std::getenv("D88_FAULTS");
    if (setting == nullptr) return;
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", setting);
    for (char* item = std::strtok(copy, ","); item != nullptr && faultCount < 8; item = std::strtok(nullptr, ",")) {
        Fault& fault = faults[faultCount];
        char when[32] = {};
        char error[32] = {};
        if (std::sscanf(item, "%31[^:]:%31[^:]:%31s", fault.call, when, error) != 3) continue;
        fault.first = std::strtol(when, nullptr, 10);
        fault.onward = std::strchr(when, '+') != nullptr;
        fault.error = errorNamed(error);
        fault.seen = 0;
        ++faultCount;
    }
}

// Counts a call and answers the errno it must fail with, or 0.
int injected(const char* call) {
    if (faultCount < 0) parseFaults();
    for (int index = 0; index < faultCount; ++index) {
        Fault& fault = faults[index];
        if (std::strcmp(fault.call, call) != 0) continue;
        ++fault.seen;
        if (fault.seen == fault.first || (fault.onward && fault.seen > fault.first)) return fault.error;
    }
    return 0;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Appends one line to the file that D88_MODES names: "WHAT MODE" in octal.
void noteMode(const char* what, mode_t mode) {
    const char* setting = std::getenv("D88_MODES");
    if (setting == nullptr) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %04o\n", what, static_cast<unsigned>(mode & 07777));
    const int log = next<int (*)(const char*, int, ...)>("open64")(setting, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (log < 0) return;
    const ssize_t ignored = ::write(log, line, static_cast<size_t>(length));
    (void)ignored;
    ::close(log);
}

// Just before the first rename of a file out of DIR, another user moves DIR away (to
// DIR.moved), puts a link to OTHER in its place, and moves the file being renamed into OTHER:
// a rename that follows the path would land it there.
void swapDirectoryBefore(int directory, const char* from) {
    const char* setting = std::getenv("D88_SWAP_DIRECTORY");
    static bool swapped = false;
    if (setting == nullptr || swapped) return;
    char target[1024] = {};
    char other[1024] = {};
    if (std::sscanf(setting, "%1023[^|]|%1023s", target, other) != 2) return;
    char moved[1100];
    std::snprintf(moved, sizeof moved, "%s.moved", target);
    char file[2200];
    // The file's path as it was: in DIR, or relative to the directory handle of DIR.
    const char* base = std::strrchr(from, '/') != nullptr ? std::strrchr(from, '/') + 1 : from;
    (void)directory;
    swapped = true;
    if (next<int (*)(const char*, const char*)>("rename")(target, moved) != 0) return;
    if (symlink(other, target) != 0) return;
    char movedFile[2200];
    std::snprintf(movedFile, sizeof movedFile, "%s/%s", moved, base);
    std::snprintf(file, sizeof file, "%s/%s", other, base);
    next<int (*)(const char*, const char*)>("rename")(movedFile, file);
}

void plantBefore(const char* to) {
    const char* setting = std::getenv("D88_PLANT");
    if (setting == nullptr || std::strcmp(setting, to) != 0) return;
    const int planted = next<int (*)(const char*, int, ...)>("open64")(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (planted < 0) return;
    const ssize_t ignored = ::write(planted, "planted", 7);
    (void)ignored;
    ::close(planted);
}

// A file created exclusively, as the safe writes create their temporary files: its mode noted.
void noteCreated(int opened, int flags) {
    struct stat created {};
    if (opened >= 0 && (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && fstat(opened, &created) == 0)
        noteMode("create", created.st_mode);
}

// What every interposed rename and link does before it: the planted file, the swapped
// directory, the injected fault, and the mode the file has as it takes its name. Answers the
// fault's errno, or 0.
int beforeRenaming(const char* call, int fromDirectory, const char* from, const char* to) {
    plantBefore(to);
    swapDirectoryBefore(fromDirectory, from);
    if (const int error = injected(call); error != 0) return error;
    struct stat renamed {};
    if (fstatat(fromDirectory, from, &renamed, 0) == 0) noteMode("rename", renamed.st_mode);
    return 0;
}

}  // namespace

extern "C" {

ssize_t pread64(int fd, void* buffer, size_t length, off_t offset) {
    if (const int error = injected("pread64"); error != 0) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buffer, length, offset);
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t length, unsigned flags) {
    if (const int error = injected("copy_file_range"); error != 0) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range")(in, inOffset, out,
                                                                                            outOffset, length, flags);
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (const int error = injected("fchown"); error != 0) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int fsync(int fd) {
    if (const int error = injected("fsync"); error != 0) {
        errno = error;
        return -1;
    }
    return next<int (*)(int)>("fsync")(fd);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    if (const int error = injected("fsetxattr"); error != 0) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int opened = next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
    noteCreated(opened, flags);
    return opened;
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
    if (const int error = beforeRenaming("renameat2", fromDirectory, from, to); error != 0) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDirectory, from, toDirectory,
                                                                                      to, flags);
}

int link(const char* from, const char* to) {
    if (const int error = beforeRenaming("link", AT_FDCWD, from, to); error != 0) {
        errno = error;
        return -1;
    }
    return next<int (*)(const char*, const char*)>("link")(from, to);
}

// The outputs' steps, relative to their directory's descriptor.
int openat64(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int opened = next<int (*)(int, const char*, int, ...)>("openat64")(directory, path, flags, mode);
    noteCreated(opened, flags);
    return opened;
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (const int error = beforeRenaming("renameat", fromDirectory, from, to); error != 0) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*)>("renameat")(fromDirectory, from, toDirectory, to);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    if (const int error = beforeRenaming("linkat", fromDirectory, from, to); error != 0) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDirectory, from, toDirectory, to, flags);
}

int rename(const char* from, const char* to) {
    if (const int error = beforeRenaming("rename", AT_FDCWD, from, to); error != 0) {
        errno = error;
        return -1;
    }
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

}  // extern "C"
