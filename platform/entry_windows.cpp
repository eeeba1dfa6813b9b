#include <windows.h>

#include "platform/entry.h"

namespace {

// The arguments in UTF-8, in storage of their own: a Windows command line holds at most
// 32,767 UTF-16 units, each at most 3 bytes of UTF-8.
char argumentText[3 * 32768 + 32768];
char* argumentVector[32768 + 1];

}  // namespace

// Linked with -municode: the C runtime hands over the command line in UTF-16, so a Japanese
// file name arrives whole whatever the console's code page.
extern "C" int wmain(int argc, wchar_t** argv) {
    int used = 0;
    int count = 0;
    for (; count < argc && count < 32768; ++count) {
        const int room = static_cast<int>(sizeof argumentText) - used;
        const int length = WideCharToMultiByte(CP_UTF8, 0, argv[count], -1, argumentText + used, room, nullptr, nullptr);
        if (length <= 0) break;
        argumentVector[count] = argumentText + used;
        used += length;
    }
    argumentVector[count] = nullptr;
    return programMain(count, argumentVector);
}
