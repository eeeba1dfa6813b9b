// d88sample: writes a sample D88 file made of complete, generated disk A images, for trying
// the programs without a disk image of one's own.
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/entry.h"
#include "tests/d88_builder.h"

namespace {

constexpr char kUsage[] = "Usage: %s OUTPUT [DISKS]\n";
constexpr char kHelp[] =
    "Writes OUTPUT, a D88 file of DISKS (1 to 64, default 1) complete disk A images whose\n"
    "sector data is generated: OP, MAIN, SUB and ED can be cut from each.\n";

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
        std::printf(kUsage, programName(argc, argv));
        std::printf("%s", kHelp);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("d88sample %s\n", D88CUT_VERSION);
        return 0;
    }
    // An OUTPUT that looks like an option is a mistake more often than a name: ./-x writes it.
    if (argc < 2 || argc > 3 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        if (argc >= 2 && argv[1][0] == '-') std::fprintf(stderr, "d88sample: unknown option '%s'\n", argv[1]);
        std::fprintf(stderr, kUsage, programName(argc, argv));
        return 1;
    }
    int disks = 1;
    if (argc == 3 && !parseDisks(argv[2], disks)) {
        std::fprintf(stderr, "d88sample: DISKS must be 1 to 64, not '%s'\n", argv[2]);
        return 1;
    }
    try {
        d88test::writeFile(argv[1], d88test::repeat(d88test::diskA().build(), disks));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "d88sample: %s\n", error.what());
        return 1;
    }
    return 0;
}
