// Text between the programs (UTF-8, errno values) and Windows (UTF-16, its own errors).
#pragma once

#include <windows.h>

namespace platform {

// A UTF-8 path as the wide-character API takes it, in storage of its own: no heap.
class WidePath {
public:
    bool assign(const char* utf8) {
        const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
        return length > 0;
    }
    const wchar_t* text() const { return buffer; }

private:
    wchar_t buffer[32768];
};

// The words the GNU C library gives an errno value, so that a Windows message reads as the
// Linux one does.
const char* posixErrorText(int error);

}  // namespace platform
