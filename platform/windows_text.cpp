/*
 * Turns the programs' UTF-8 paths into the wide form the Windows API takes, and errno values into
 * the words the GNU C library uses for them. WidePath::assign converts in place, then switches a
 * long path to the "\\?\" form of its full path.
 */
#include "platform/windows_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace platform {

namespace {

// Below this many characters every call takes a path as it is (a directory's limit is 12
// below MAX_PATH, to leave room for a file's 8.3 name).
constexpr int kPlainPathLimit = MAX_PATH - 12;

bool startsWith(const wchar_t* text, const wchar_t* prefix) { return wcsncmp(text, prefix, wcslen(prefix)) == 0; }

}  // namespace

bool WidePath::assign(const char* utf8) {
    // With a length of -1 the count includes the closing NUL, so length - 1 is the path's
    // characters; a path that does not fit kCapacity gives 0.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer, kCapacity);
    if (length <= 0) return false;
    // With MAX_PATH at 260 the limit is 248: a 247-character path stays as given, a 248-character
    // one takes the long form, and one already in "\\?\" form stays as given.
    if (length - 1 < kPlainPathLimit || startsWith(buffer, L"\\\\?\\")) return true;
    // The long form takes no relative part, no "." or ".." and no forward slash: the full path
    // has none of them.
    wchar_t full[kCapacity];
    const DWORD got = GetFullPathNameW(buffer, kCapacity, full, nullptr);
    // A full path that would not fit returns a size of at least kCapacity. The 8 kept free make
    // room for the longest prefix, "\\?\UNC\".
    if (got == 0 || got >= static_cast<DWORD>(kCapacity) - 8) return false;
    const bool server = startsWith(full, L"\\\\");
    const wchar_t* prefix = server ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    // "\\server\share\x" becomes "\\?\UNC\server\share\x": its two leading backslashes are
    // dropped.
    const wchar_t* rest = server ? full + 2 : full;
    const std::size_t prefixLength = wcslen(prefix);
    std::memcpy(buffer, prefix, prefixLength * sizeof(wchar_t));
    std::memcpy(buffer + prefixLength, rest, (wcslen(rest) + 1) * sizeof(wchar_t));
    return true;
}

const char* posixErrorText(int error) {
    switch (error) {
        case EPERM: return "Operation not permitted";
        case ENOENT: return "No such file or directory";
        case EIO: return "Input/output error";
        case EBADF: return "Bad file descriptor";
        case ENOMEM: return "Cannot allocate memory";
        case EACCES: return "Permission denied";
        case EBUSY: return "Device or resource busy";
        case EEXIST: return "File exists";
        case EXDEV: return "Invalid cross-device link";
        case ENOTDIR: return "Not a directory";
        case EISDIR: return "Is a directory";
        case EINVAL: return "Invalid argument";
        case EMFILE: return "Too many open files";
        case EFBIG: return "File too large";
        case ENOSPC: return "No space left on device";
        case ESPIPE: return "Illegal seek";
        case EROFS: return "Read-only file system";
        case EPIPE: return "Broken pipe";
        case ENAMETOOLONG: return "File name too long";
        case ENOSYS: return "Function not implemented";
        case ENOTSUP: return "Operation not supported";
        case ELOOP: return "Too many levels of symbolic links";
        default: break;
    }
    // The same storage serves every unknown code, so a later call rewrites the text an earlier one
    // returned; 9999 reads "Unknown error 9999".
    static char unknown[32];
    std::snprintf(unknown, sizeof unknown, "Unknown error %d", error);
    return unknown;
}

}  // namespace platform
