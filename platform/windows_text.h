// Text between the programs (UTF-8, errno values) and Windows (UTF-16, its own errors).
#pragma once

#include <windows.h>

namespace platform {

// A UTF-8 path as the wide-character API takes it, in storage of its own: no heap. A path
// longer than the old limit of 260 characters is given as the "\\?\" form of its full
// path, which every Windows takes whatever its long-path setting.
class WidePath {
public:
    static constexpr int kCapacity = 32768;
    bool assign(const char* utf8);
    const wchar_t* text() const { return buffer; }

private:
    wchar_t buffer[kCapacity];
};

// The words the GNU C library gives an errno value, so that a Windows message reads as the
// Linux one does.
const char* posixErrorText(int error);

}  // namespace platform
