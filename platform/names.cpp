// What names and switches mean on every system: plain text rules, no system call.
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

bool sameLetters(const char* text, const char* lower, std::size_t length) {
    for (std::size_t at = 0; at < length; ++at) {
        const char letter = text[at] >= 'A' && text[at] <= 'Z' ? static_cast<char>(text[at] - 'A' + 'a') : text[at];
        if (letter != lower[at]) return false;
    }
    return true;
}

}  // namespace

bool localeNameReadsUtf8(const char* name) {
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;
    const char* set = dot + 1;
    // A modifier after the character set ("@euro") says nothing of it.
    const char* at = std::strchr(set, '@');
    const std::size_t length = at != nullptr ? static_cast<std::size_t>(at - set) : std::strlen(set);
    return (length == 5 && sameLetters(set, "utf-8", 5)) || (length == 4 && sameLetters(set, "utf8", 4));
}

bool startedOnItsOwn(const ConsoleFacts& facts) {
    return facts.processes == 1 && facts.input && facts.output && facts.error && !facts.unixTerminal;
}

}  // namespace platform
