// A POSIX system without extended attributes or a kernel copy (the browser's in-memory file
// system): a replaced file has no attributes to hand on, and files are copied by hand.
#include <cerrno>

#include "platform/posix_extras.h"

namespace platform {

int copyKeptAttributes(int, int, const char*, const char*, bool& copied) {
    copied = false;
    return 0;
}

int kernelCopy(int, int, std::int64_t, std::size_t, std::int64_t&) { return ENOSYS; }

// The browser's file system creates a file with the mode asked for: it applies no umask.
mode_t creationMask() { return 0; }

int renameWithoutReplacing(int, const char*, int, const char*) { return ENOSYS; }

int cloneFile(int, int) { return ENOSYS; }

int cloneRange(int, int, std::int64_t, std::int64_t) { return ENOSYS; }

}  // namespace platform
