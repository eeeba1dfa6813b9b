// d88sample: writes a sample D88 file made of complete, generated disk A images, for trying
// the programs without a disk image of one's own.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/entry.h"
#include "platform/platform.h"
#include "tests/d88_builder.h"

namespace {

constexpr char kUsage[] = "Usage: %s OUTPUT [DISKS]\n";
constexpr char kHelp[] =
    "Writes OUTPUT, a D88 file of DISKS (1 to 64, default 1) complete disk A images whose\n"
    "sector data is generated: OP, MAIN, SUB and ED can be cut from each.\n";

// Every byte as given, on every platform: no newline becomes "\r\n".
[[gnu::format(printf, 2, 3)]] void say(platform::Stream stream, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length > 0) platform::writeStream(stream, text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
}

const char* programName(int argc, char** argv) { return argc > 0 && argv[0] != nullptr ? argv[0] : "d88sample"; }

// DISKS: decimal digits only, 1 to 64.
bool parseDisks(const char* text, int& disks) {
    if (std::strlen(text) == 0 || std::strlen(text) > 2) return false;
    disks = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return false;
        disks = disks * 10 + (*digit - '0');
    }
    return disks >= 1 && disks <= 64;
}

}  // namespace

int programMain(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        say(platform::Stream::output, kUsage, programName(argc, argv));
        say(platform::Stream::output, "%s", kHelp);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        say(platform::Stream::output, "d88sample %s\n", D88CUT_VERSION);
        return 0;
    }
    // An OUTPUT that looks like an option is a mistake more often than a name: ./-x writes it.
    if (argc < 2 || argc > 3 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        if (argc >= 2 && argv[1][0] == '-') say(platform::Stream::error, "d88sample: unknown option '%s'\n", argv[1]);
        say(platform::Stream::error, kUsage, programName(argc, argv));
        return 1;
    }
    int disks = 1;
    if (argc == 3 && !parseDisks(argv[2], disks)) {
        say(platform::Stream::error, "d88sample: DISKS must be 1 to 64, not '%s'\n", argv[2]);
        return 1;
    }
    try {
        d88test::writeFile(argv[1], d88test::repeat(d88test::diskA().build(), disks));
    } catch (const std::exception& error) {
        say(platform::Stream::error, "d88sample: %s\n", error.what());
        return 1;
    }
    return 0;
}
