// console_text PROGRAM.exe OUTPUT: writes the text of the console that PROGRAM.exe runs in, as
// UTF-8, one line per row without the spaces that end it, into OUTPUT; exit 1 while no such
// process has a console to read. The test of a program started on its own reads what it shows.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The newest process of that name: one an earlier case left behind must not answer for it.
DWORD processNamed(const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    ULONGLONG newest = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) != 0) continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        FILETIME created{}, exited{}, kernel{}, user{};
        if (process == nullptr) continue;
        if (GetProcessTimes(process, &created, &exited, &kernel, &user) != 0) {
            const ULONGLONG when = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
            if (found == 0 || when >= newest) {
                found = entry.th32ProcessID;
                newest = when;
            }
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

std::string utf8Of(const std::wstring& text) {
    std::string out(text.size() * 3 + 1, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                           static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const DWORD process = processNamed(argv[1]);
    FreeConsole();
    if (process == 0 || AttachConsole(process) == 0) return 1;
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(screen, &info) == 0) return 1;
    std::string text;
    std::vector<wchar_t> row(static_cast<std::size_t>(info.dwSize.X));
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
        std::wstring line(row.data(), read);
        while (!line.empty() && line.back() == L' ') line.pop_back();
        text += utf8Of(line) + "\n";
    }
    FreeConsole();
    FILE* out = _wfopen(argv[2], L"wb");
    if (out == nullptr) return 1;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return 0;
}
