// Running programs for the tests on Windows: CreateProcessW with the outputs in files.
#include <windows.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/process.h"

namespace platform {

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

// One argument as the C runtime's parser reads it back: quoted when it holds a space, a tab or
// a quote, or is empty; backslashes doubled only before a quote.
void appendArgument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE createOutput(const std::string& path) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

constexpr int kStartAttempts = 5;

// Opens the child's outputs and starts it; answers ERROR_SUCCESS or the reason.
DWORD startChild(const std::string& program, std::wstring& line, const ProcessOptions& options,
                 PROCESS_INFORMATION& process) {
    const HANDLE out = createOutput(options.stdoutPath);
    const HANDLE err = options.stderrPath.empty() ? out : createOutput(options.stderrPath);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    DWORD startError = GetLastError();
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        const std::wstring directory = wide(options.workDir);
        startError = CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                    directory.c_str(), &startup, &process) != 0
                         ? ERROR_SUCCESS
                         : GetLastError();
    }
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (err != out && err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return startError;
}

}  // namespace

int runProcess(const std::string& program, const std::vector<std::string>& args, const ProcessOptions& options,
               int& exitCode) {
    // A Windows process always has a command line, and these have no counterpart here.
    if (options.emptyArgv || options.fileSizeLimit >= 0 || options.unprivileged || options.stdinData != nullptr ||
        !options.environment.empty())
        return ENOTSUP;
    std::wstring line;
    for (const std::string& argument : args) appendArgument(line, wide(argument));
    // A child inherits every inheritable handle open at its start: runs from several threads take
    // turns, so that each child holds its own outputs only and never another run's.
    static std::mutex starting;
    const std::lock_guard<std::mutex> turn(starting);
    PROCESS_INFORMATION process{};
    DWORD startError = ERROR_SUCCESS;
    // Wine, busy with many children, now and then refuses a start for a moment: tried again.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (attempt > 0) Sleep(50);
        startError = startChild(program, line, options, process);
        if (startError == ERROR_SUCCESS || startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND)
            break;
    }
    if (startError != ERROR_SUCCESS) {
        if (startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND) return ENOENT;
        return startError == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    exitCode = static_cast<int>(code);
    return 0;
}

std::string lacksFileSizeLimits() { return "Windows has no limit on the size of the files a process writes"; }
std::string lacksOrdinaryUser() { return "the tests cannot run a program as another user on Windows"; }
std::string lacksPosixFiles() { return "Windows has no symbolic links, owners, POSIX modes or FIFOs for this"; }
std::string lacksEmptyArgumentVector() { return "a Windows process always has a command line"; }
std::string lacksUnixTools() { return "python3 and the other Unix tools are not Windows programs"; }

bool isPrivileged() { return false; }
unsigned effectiveUser() { return 0; }
int inspectFile(const std::string&, Ownership&) { return ENOTSUP; }
int setOwner(const std::string&, unsigned, unsigned) { return ENOTSUP; }
unsigned creationMode() { return 0; }
int makeFifo(const std::string&) { return ENOTSUP; }
std::string fullDevice() { return ""; }

}  // namespace platform
