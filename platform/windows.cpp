// The platform on Windows: the wide-character API for every path (the programs' own text is
// UTF-8), handles read and written by position, and errors turned into the errno values and
// words of the POSIX side, so that every message reads the same.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/system_names.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

HANDLE handleOf(File file) { return reinterpret_cast<HANDLE>(file); }
File fileOf(HANDLE handle) { return reinterpret_cast<File>(handle); }

// The errno value of a Windows error, as the C library on the POSIX side would report it.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_INVALID_NAME: return EINVAL;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_NOT_SUPPORTED: return ENOTSUP;
        default: return EIO;
    }
}

int lastError() { return errnoOf(GetLastError()); }

// The temporary files that an interruption must remove: a slot for each safe write under way
// in the process, the one state of the platform that is the process's own. The console's
// control handler runs on a thread of its own: a slot's path is written while it is claimed,
// and only then marked.
enum : LONG { kFree, kClaimed, kMarked };
struct PendingSlot {
    volatile LONG state = kFree;
    wchar_t path[kLongestPath + 8];
};
PendingSlot pendingSlots[kPendingSlots];

BOOL WINAPI removePendingAndEnd(DWORD) {
    // Opened with FILE_SHARE_DELETE, the file goes as soon as the process's handle closes,
    // which the default handling that follows does.
    for (PendingSlot& slot : pendingSlots)
        if (InterlockedCompareExchange(&slot.state, kMarked, kMarked) == kMarked) DeleteFileW(slot.path);
    return FALSE;
}

// Claims a free slot for the path; with every slot taken, the file goes unmarked.
Pending markPending(const wchar_t* path) {
    const std::size_t length = wcslen(path);
    if (length >= kLongestPath + 8) return kNoPending;
    for (int index = 0; index < kPendingSlots; ++index) {
        PendingSlot& slot = pendingSlots[index];
        if (InterlockedCompareExchange(&slot.state, kClaimed, kFree) != kFree) continue;
        std::memcpy(slot.path, path, (length + 1) * sizeof(wchar_t));
        InterlockedExchange(&slot.state, kMarked);
        return index;
    }
    return kNoPending;
}

void unmarkPending(Pending& pending) {
    if (pending != kNoPending) InterlockedExchange(&pendingSlots[pending].state, kFree);
    pending = kNoPending;
}

FileIdentity identityOf(HANDLE handle, bool& known) {
    BY_HANDLE_FILE_INFORMATION information{};
    known = GetFileInformationByHandle(handle, &information) != 0;
    return {information.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

DWORD chunkOf(std::size_t length) { return static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30)); }

}  // namespace

const char* systemErrorText(int error) { return posixErrorText(error); }

unsigned long processNumber() { return static_cast<unsigned long>(GetCurrentProcessId()); }

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool isAbsolutePath(const char* path) {
    if (isSeparator(path[0])) return true;  // from the current drive's root, or a server's share
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' && isSeparator(path[2]);
}

const char* lastComponent(const char* path) {
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (isSeparator(*p) || (*p == ':' && p == path + 1)) last = p + 1;
    return last;
}

// "C:" names a drive's current folder: a name joins it with nothing between.
bool endsInSeparator(const char* directory, std::size_t length) {
    return length > 0 && (isSeparator(directory[length - 1]) || (length == 2 && directory[1] == ':'));
}

int openForReading(const char* path, bool regularOnly, File& file, FileIdentity& identity, std::int64_t& length) {
    WidePath wide;
    if (!wide.assign(path)) return ENAMETOOLONG;
    const DWORD attributes = GetFileAttributesW(wide.text());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    const HANDLE handle = CreateFileW(wide.text(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    // Only a file on a disk can be read at any offset: a pipe or a console cannot seek.
    const DWORD type = GetFileType(handle);
    int error = 0;
    LARGE_INTEGER size{};
    bool known = false;
    identity = identityOf(handle, known);
    if (type != FILE_TYPE_DISK)
        error = regularOnly ? kNotRegularFile : ESPIPE;
    else if (!known || GetFileSizeEx(handle, &size) == 0)
        error = lastError();
    if (error != 0) {
        CloseHandle(handle);
        return error;
    }
    file = fileOf(handle);
    length = size.QuadPart;
    return 0;
}

int readAt(File file, void* buffer, std::size_t length, std::int64_t offset, std::size_t& got) {
    got = 0;
    while (got < length) {
        OVERLAPPED position = at(offset + static_cast<std::int64_t>(got));
        DWORD read = 0;
        if (ReadFile(handleOf(file), static_cast<char*>(buffer) + got, chunkOf(length - got), &read, &position) == 0) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return lastError();
        }
        if (read == 0) break;
        got += read;
    }
    return 0;
}

int writeAt(File file, const void* data, std::size_t length, std::int64_t offset) {
    for (std::size_t done = 0; done < length;) {
        OVERLAPPED position = at(offset + static_cast<std::int64_t>(done));
        DWORD wrote = 0;
        if (WriteFile(handleOf(file), static_cast<const char*>(data) + done, chunkOf(length - done), &wrote, &position) == 0)
            return lastError();
        if (wrote == 0) return EIO;
        done += wrote;
    }
    return 0;
}

int writeAll(File file, const void* data, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
        DWORD wrote = 0;
        if (WriteFile(handleOf(file), static_cast<const char*>(data) + done, chunkOf(length - done), &wrote, nullptr) == 0)
            return lastError();
        if (wrote == 0) return EIO;
        done += wrote;
    }
    return 0;
}

// NTFS shares no blocks between files; ReFS block cloning is left to copyFile's callers' copy.
int copyAround(File, File, std::int64_t, std::span<const Extent>, std::span<const Extent>, FreshPatch*) {
    return ENOTSUP;
}

// Windows has no copy inside the kernel between open files: the bytes go through here.
int copyFile(FileSystem&, File from, File to, std::int64_t length) {
    char buffer[64 * 1024];
    for (std::int64_t done = 0; done < length;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(length - done, sizeof buffer));
        std::size_t got = 0;
        if (const int error = readAt(from, buffer, chunk, done, got); error != 0) return error;
        if (got < chunk) return EIO;  // the image is shorter than it was
        if (const int error = writeAt(to, buffer, chunk, done); error != 0) return error;
        done += static_cast<std::int64_t>(chunk);
    }
    return 0;
}

int flushFile(File file) { return FlushFileBuffers(handleOf(file)) != 0 ? 0 : lastError(); }

int closeFile(File& file) {
    if (file == kNoFile) return 0;
    const BOOL closed = CloseHandle(handleOf(file));
    file = kNoFile;
    return closed != 0 ? 0 : lastError();
}

int checkDirectory(const char* path) {
    WidePath wide;
    if (!wide.assign(path)) return ENAMETOOLONG;
    const DWORD attributes = GetFileAttributesW(wide.text());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

bool namesFile(const char* path, const FileIdentity& identity) {
    WidePath wide;
    if (!wide.assign(path)) return false;
    // No access asked: only the file's identity is read.
    const HANDLE handle = CreateFileW(wide.text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = false;
    const FileIdentity found = identityOf(handle, known);
    CloseHandle(handle);
    return known && found == identity;
}

bool nameExists(const char* path) {
    WidePath wide;
    return wide.assign(path) && GetFileAttributesW(wide.text()) != INVALID_FILE_ATTRIBUTES;
}

bool isSystemHelpSwitch(const char* text) { return std::strcmp(text, "/?") == 0; }

namespace {

bool isConsole(DWORD which) {
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode) != 0;
}

// Wine gives a program started from a Unix terminal a console of its own, whose window is
// never shown: that console is the terminal, not one Explorer opened. Windows itself never
// runs a console that way (Windows Terminal's hidden window is a real console's).
bool inUnixTerminal() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return false;
    const HWND window = GetConsoleWindow();
    const HMODULE user32 = LoadLibraryW(L"user32.dll");
    using IsVisible = BOOL(WINAPI*)(HWND);
    const auto isVisible =
        user32 != nullptr ? reinterpret_cast<IsVisible>(reinterpret_cast<void*>(GetProcAddress(user32, "IsWindowVisible")))
                          : nullptr;
    return window == nullptr || isVisible == nullptr || isVisible(window) == 0;
}

}  // namespace

ConsoleFacts consoleFacts() {
    ConsoleFacts facts;
    DWORD processes[4];
    facts.processes = GetConsoleProcessList(processes, 4);
    facts.input = isConsole(STD_INPUT_HANDLE);
    facts.output = isConsole(STD_OUTPUT_HANDLE);
    facts.error = isConsole(STD_ERROR_HANDLE);
    facts.unixTerminal = facts.processes == 1 && inUnixTerminal();
    return facts;
}

void waitForKey() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Keys pressed before the question was asked do not answer it.
    FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &record, 1, &read) != 0 && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
}

int fullFolderOf(const char* path, char* out, std::size_t outLength) {
    WidePath wide;
    if (!wide.assign(path)) return ENAMETOOLONG;
    wchar_t full[kLongestPath + 1];
    wchar_t* name = nullptr;
    const DWORD length = GetFullPathNameW(wide.text(), kLongestPath + 1, full, &name);
    if (length == 0) return lastError();
    if (length > kLongestPath) return ENAMETOOLONG;
    // The folder ends before the last component; a root keeps its separator ("C:\").
    if (name != nullptr) *name = L'\0';
    std::size_t end = std::wcslen(full);
    while (end > 3 && (full[end - 1] == L'\\' || full[end - 1] == L'/')) full[--end] = L'\0';
    const int written = WideCharToMultiByte(CP_UTF8, 0, full, -1, out, static_cast<int>(outLength), nullptr, nullptr);
    return written > 0 ? 0 : ENAMETOOLONG;
}

int versionOf(const char* path, FileVersion& version) {
    WidePath wide;
    if (!wide.assign(path)) return ENAMETOOLONG;
    // No access asked: the handle reads the file's facts and is closed at once, so that it
    // never stands in the way of a rename. A directory opens too, to be refused by its reader.
    const HANDLE handle = CreateFileW(wide.text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL known = GetFileInformationByHandle(handle, &information);
    const int error = known != 0 ? 0 : lastError();
    CloseHandle(handle);
    if (error != 0) return error;
    version.identity = {information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    version.length = static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                               information.nFileSizeLow);
    version.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
        information.ftLastWriteTime.dwLowDateTime);
    version.changed = 0;
    return 0;
}

namespace {

// A mutex named after a file's identity: every name of the file, relative or full, through
// any drive letter, a \\?\ prefix or another case, takes the same one.
HANDLE mutexOfFile(const FileIdentity& identity) {
    wchar_t name[80];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\d88put-image-%016llx-%016llx",
                  static_cast<unsigned long long>(identity.device), static_cast<unsigned long long>(identity.file));
    return CreateMutexW(nullptr, FALSE, name);
}

// Takes mutex, in turns while another holder has it, asking wait between them. An abandoned
// mutex (its holder died) is this process's own now, as a lock of a dead process is released
// on POSIX. Short turns: a wake-up that a busy emulation loses costs a turn, not the put.
int waitForMutex(HANDLE mutex, LockWait* wait, ULONGLONG began) {
    for (;;) {
        const DWORD waited = WaitForSingleObject(mutex, kLockTurnMilliseconds);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return 0;
        if (waited != WAIT_TIMEOUT) return lastError();
        const auto spent = static_cast<std::int64_t>(GetTickCount64() - began);
        if (wait != nullptr && !wait->keepWaiting(spent)) return EWOULDBLOCK;
    }
}

}  // namespace

int lockForReplacing(const char* path, Lock& lock, LockWait* wait) {
    lock = kNoLock;
    const ULONGLONG began = GetTickCount64();
    // A lock on the file itself would keep it open, and Windows renames over no open file: the
    // hold is a mutex, named after the file that path names now. If a put that held it renamed
    // a new file into place meanwhile, the next turn takes the new file's mutex.
    for (;;) {
        FileVersion before;
        if (const int error = versionOf(path, before); error != 0) return error;
        const HANDLE mutex = mutexOfFile(before.identity);
        if (mutex == nullptr) return lastError();
        if (const int error = waitForMutex(mutex, wait, began); error != 0) {
            CloseHandle(mutex);
            return error;
        }
        FileVersion held;
        if (versionOf(path, held) == 0 && held.identity == before.identity) {
            lock = reinterpret_cast<Lock>(mutex);
            return 0;
        }
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

void unlock(Lock& lock) {
    if (lock == kNoLock) return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(lock);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    lock = kNoLock;
}

int resolveTarget(const char* name, char* out, std::size_t outLength, TargetFacts& facts) {
    facts = {};
    if (std::snprintf(out, outLength, "%s", name) >= static_cast<int>(outLength)) return ENAMETOOLONG;
    WidePath wide;
    if (!wide.assign(out)) return ENAMETOOLONG;
    const DWORD attributes = GetFileAttributesW(wide.text());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int error = lastError();
        return error == ENOENT ? 0 : error;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        facts.kind = TargetFacts::Kind::directory;
        return 0;
    }
    // A name such as NUL or CON is a device, not a file on a disk.
    const HANDLE handle = CreateFileW(wide.text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    bool known = false;
    facts.identity = identityOf(handle, known);
    facts.kind = GetFileType(handle) == FILE_TYPE_DISK ? TargetFacts::Kind::regular : TargetFacts::Kind::other;
    CloseHandle(handle);
    facts.mode = attributes;
    return 0;
}

int checkWritable(const char*, const TargetFacts& facts) {
    // A read-only file refuses a plain overwrite, and so it refuses this one.
    return (facts.mode & FILE_ATTRIBUTE_READONLY) != 0 ? EACCES : 0;
}

namespace {

// Who may open a file: its security descriptor, holding its access control list alone.
struct AccessList {
    AccessList() = default;
    AccessList(const AccessList&) = delete;
    AccessList& operator=(const AccessList&) = delete;
    ~AccessList() { LocalFree(descriptor); }
    PSECURITY_DESCRIPTOR descriptor = nullptr;  // null: none to keep
};

int readAccessList(const char* path, AccessList& access) {
    WidePath wide;
    if (!wide.assign(path)) return ENAMETOOLONG;
    const HANDLE handle = CreateFileW(wide.text(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    PACL list = nullptr;
    const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                        nullptr, &access.descriptor);
    CloseHandle(handle);
    // FAT and some shares keep no access control lists: there is nothing to keep.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 0;
    return error == ERROR_SUCCESS ? 0 : errnoOf(error);
}

}  // namespace

int openDirectory(const char*, File& directory) {
    // The paths stand here (see openDirectoryOf): nothing to hold open.
    directory = kNoFile;
    return 0;
}

int targetFactsIn(File, const char*, TargetFacts& facts, bool& link) {
    // No directory handles are opened here (see openDirectoryOf): the paths are followed.
    facts = {};
    link = true;
    return 0;
}

int openDirectoryOf(const char*, File& directory) {
    // No rename relative to a directory handle here: the paths stand.
    directory = kNoFile;
    return 0;
}

// The owner of a new file is its writer, and Windows files have no group to keep.
int createdOwnerIn(File, CreatedOwner& created) {
    created = {};
    return 0;
}

int createTemporary(File, const char* path, const char* replacing, File& file, Pending& pending) {
    // The replaced file's list, given at creation: a plain overwrite would keep it, and nobody
    // it shuts out may open the new bytes meanwhile. A new name gets its directory's, as a
    // plain create does.
    AccessList access;
    if (replacing != nullptr) {
        if (const int error = readAccessList(replacing, access); error != 0) return error;
    }
    SECURITY_ATTRIBUTES security{sizeof security, access.descriptor, FALSE};
    WidePath wide;
    if (!wide.assign(path)) return ENAMETOOLONG;
    pending = markPending(wide.text());
    // FILE_SHARE_DELETE lets the control handler remove it while it is open.
    const HANDLE handle = CreateFileW(wide.text(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      access.descriptor != nullptr ? &security : nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = lastError();
        unmarkPending(pending);
        return error;
    }
    file = fileOf(handle);
    return 0;
}

int keepAttributes(FileSystem&, File file, File, const char*, const TargetFacts& facts, Kept& lost) {
    // Windows files have no group or POSIX mode for this to keep, and the access control list
    // was given at creation. The owner is the writer, as the owner of any file it creates.
    lost = Kept::all;
    if (facts.kind != TargetFacts::Kind::regular) return 0;
    // A hidden or system file stays so, as a plain overwrite leaves it.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD kept = facts.mode & kKept;
    if (kept == 0) return 0;
    FILE_BASIC_INFO basic{};  // times of 0 leave the file's times as they are
    basic.FileAttributes = kept | FILE_ATTRIBUTE_ARCHIVE;
    return SetFileInformationByHandle(handleOf(file), FileBasicInfo, &basic, sizeof basic) != 0 ? 0 : lastError();
}

namespace {

// Another program that has the target open (a viewer, a virus scanner) refuses the rename for a
// moment: tried again for up to half a second, as Windows' own tools do, before it counts.
constexpr int kBusyRenameTries = 25;
constexpr DWORD kBusyRenamePause = 20;  // milliseconds

int moveTemporary(const char* temporary, const char* target, DWORD flags) {
    WidePath from;
    WidePath to;
    if (!from.assign(temporary) || !to.assign(target)) return ENAMETOOLONG;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.text(), to.text(), flags | MOVEFILE_WRITE_THROUGH) != 0) return 0;
        const DWORD error = GetLastError();
        const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
        if (!busy || attempt == kBusyRenameTries) return errnoOf(error);
        Sleep(kBusyRenamePause);
    }
}

}  // namespace

int replaceWithTemporary(File, const char* temporary, const char* target, Pending& pending) {
    if (const int error = moveTemporary(temporary, target, MOVEFILE_REPLACE_EXISTING); error != 0) return error;
    unmarkPending(pending);
    return 0;
}

int placeTemporary(FileSystem& calls, File directory, const char* temporary, const char* target, Pending& pending) {
    if (const int error = calls.renameWithoutReplacing(directory, temporary, target); error != 0) return error;
    unmarkPending(pending);
    return 0;
}

int renameWithoutReplacing(File, const char* from, const char* to) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that exists, in one step.
    return moveTemporary(from, to, 0);
}

// Windows keeps no owner, group or POSIX attributes of a replaced file (see keepAttributes),
// and copies in the kernel nothing between open files.
int copyInKernel(File, File, std::int64_t, std::size_t, std::int64_t& copied) {
    copied = 0;
    return ENOSYS;
}
int giveOwner(File, std::uint64_t, std::uint64_t) { return ENOSYS; }
int copyExtendedAttributes(File, File, const char*, bool& copied) {
    copied = false;
    return 0;
}

int removeTemporary(File, const char* temporary, Pending& pending) {
    WidePath wide;
    int error = 0;
    if (!wide.assign(temporary))
        error = ENAMETOOLONG;
    else if (DeleteFileW(wide.text()) == 0 && GetLastError() != ERROR_FILE_NOT_FOUND)
        error = lastError();
    unmarkPending(pending);
    return error;
}

// MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
int flushDirectory(File, const char*) { return 0; }

std::size_t longestFileName() { return 255; }

void guardProcess() { SetConsoleCtrlHandler(removePendingAndEnd, TRUE); }

// A console control handler is added before the others, never in place of them.
void guardDefaultInterruptions() { guardProcess(); }

bool isTerminal(Stream stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode) != 0;
}

namespace {

// Writes UTF-8 text to a console as its characters; answers false, having written nothing, for
// bytes that are no UTF-8 (Shift_JIS asked for) or too long to convert here.
bool writeCharacters(HANDLE console, const char* data, std::size_t length) {
    constexpr int kRoom = 32768;
    wchar_t text[kRoom];
    if (length == 0 || length > kRoom) return false;
    const int characters = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, static_cast<int>(length), text, kRoom);
    DWORD written = 0;
    return characters > 0 && WriteConsoleW(console, text, static_cast<DWORD>(characters), &written, nullptr) != 0;
}

}  // namespace

int writeStream(Stream stream, const char* data, std::size_t length) {
    const HANDLE handle = GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return EBADF;
    // A console shows text, not bytes: a Japanese path reads right whatever its code page. A pipe
    // or a file gets the bytes as they are.
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) != 0 && writeCharacters(handle, data, length)) return 0;
    return writeAll(fileOf(handle), data, length);
}

TextSink textSinkOf(Stream stream) { return isTerminal(stream) ? TextSink::console : TextSink::bytes; }

int writeConsoleText(Stream stream, const char* utf8, std::size_t length) {
    const HANDLE handle = GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    wchar_t text[1024];
    const int characters = length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), text, 1024);
    if (characters <= 0) return writeStream(stream, utf8, length);
    DWORD written = 0;
    // A console takes characters, whatever its code page: the text reads right under any.
    return WriteConsoleW(handle, text, static_cast<DWORD>(characters), &written, nullptr) != 0 ? 0 : lastError();
}

}  // namespace platform
