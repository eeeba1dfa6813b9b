// What names and switches mean on every system: plain text rules, no system call.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/system_names.h"

namespace platform {

namespace {

// Lowers only ASCII A to Z in text, so lower must already be lowercase; it compares exactly length
// bytes without looking for a NUL, so the caller must know both hold that many.
bool sameLetters(const char* text, const char* lower, std::size_t length) {
    for (std::size_t at = 0; at < length; ++at) {
        const char letter = text[at] >= 'A' && text[at] <= 'Z' ? static_cast<char>(text[at] - 'A' + 'a') : text[at];
        if (letter != lower[at]) return false;
    }
    return true;
}

}  // namespace

// Only the library's own negative reasons get fixed words here; every other value goes to
// systemErrorText.
const char* errorText(int error) {
    if (error == kNotRegularFile) return "it is not a regular file";
    if (error == kLinkInSharedDirectory) return "it is a link in a shared directory that belongs to another user";
    return systemErrorText(error);
}

// A slash is added only when directory does not already end in a separator: "disks" and "MAIN"
// give "disks/MAIN", and so does "disks/". A path longer than kLongestPath is refused even when
// out has room.
int joinPath(const char* directory, const char* name, char* out, std::size_t outLength) {
    const bool alone = directory == nullptr || isAbsolutePath(name);
    const std::size_t length = alone ? 0 : std::strlen(directory);
    const char* separator = alone || endsInSeparator(directory, length) ? "" : "/";
    const int written = std::snprintf(out, outLength, "%s%s%s", alone ? "" : directory, separator, name);
    if (written < 0 || static_cast<std::size_t>(written) >= outLength || static_cast<std::size_t>(written) > kLongestPath)
        return ENAMETOOLONG;
    return 0;
}

// The directory prefix of target is kept, e.g. "out/x.d88", tag "put", process 1234, attempt 0
// give "out/.x.d88.put-1234-0.tmp". The length check counts both dots against the system's longest
// entry name.
int temporaryName(const char* target, const char* tag, int attempt, char* out, std::size_t outLength) {
    const char* base = lastComponent(target);
    const int directory = static_cast<int>(base - target);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%s-%lu-%d.tmp", tag, processNumber(), attempt);
    const bool fits = 1 + std::strlen(base) + 1 + std::strlen(suffix) <= longestFileName();
    const int written = fits ? std::snprintf(out, outLength, "%.*s.%s.%s", directory, target, base, suffix)
                             : std::snprintf(out, outLength, "%.*s.%s", directory, target, suffix);
    return written >= 0 && static_cast<std::size_t>(written) < outLength ? 0 : ENAMETOOLONG;
}

bool localeNameReadsUtf8(const char* name) {
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;
    // "C.utf8@euro" leaves "utf8" (length 4) to compare.
    const char* set = dot + 1;
    // A modifier after the character set ("@euro") says nothing of it.
    const char* at = std::strchr(set, '@');
    const std::size_t length = at != nullptr ? static_cast<std::size_t>(at - set) : std::strlen(set);
    return (length == 5 && sameLetters(set, "utf-8", 5)) || (length == 4 && sameLetters(set, "utf8", 4));
}

// The program must be the console's only process, with all three streams on that console.
bool startedOnItsOwn(const ConsoleFacts& facts) {
    return facts.processes == 1 && facts.input && facts.output && facts.error && !facts.unixTerminal;
}

}  // namespace platform
