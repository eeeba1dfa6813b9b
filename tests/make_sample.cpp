// d88sample: writes a sample D88 file made of complete, generated disk A images, for trying
// the programs without a disk image of one's own.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <vector>

#include "platform/entry.h"
#include <d88cut/layout.h>
#include "core/safe_write.h"
#include "core/text.h"
#include "core/version.h"
#include "platform/platform.h"
#include "tests/d88_builder.h"

namespace {

constexpr char kUsage[] = "Usage: %s [--disks N] [--tracks N] [--differ[=all]] [--damaged] [--force] OUTPUT [DISKS]\n";
constexpr char kHelp[] =
    "Writes OUTPUT, a D88 file of DISKS (1 to 64, default 1) complete disk A images whose\n"
    "sector data is generated: OP, MAIN, SUB and ED can be cut from each.\n"
    "\n"
    "  --disks N    N disks, as DISKS\n"
    "  --tracks N   N tracks a disk, 80 to 160 (default 160: two sides of 80 cylinders)\n"
    "  --differ     each disk A after the first has a MAIN of its own (at least 2 disks)\n"
    "  --differ=all each disk A after the first has all four files of its own\n"
    "  --damaged    the last disk A is damaged: a sector of ED's run is missing (track 76\n"
    "               sector 3) and one holds only 100 bytes (track 77 sector 5)\n"
    "  --force      replace OUTPUT if it exists (without it, an existing OUTPUT is kept)\n";

struct Sample {
    const char* output = nullptr;
    int disks = 0;  // 0: not given
    int tracks = d88test::kDiskATracks;
    bool differ = false;
    bool allDiffer = false;  // every file of each disk, not MAIN alone
    bool damaged = false;
    bool force = false;
};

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

// Decimal digits only, from low to high.
bool parseNumber(const char* text, int low, int high, int& number) {
    if (std::strlen(text) == 0 || std::strlen(text) > 3) return false;
    number = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return false;
        number = number * 10 + (*digit - '0');
    }
    return number >= low && number <= high;
}

// DISKS: 1 to 64.
bool parseDisks(const char* text, int& disks) { return parseNumber(text, 1, 64, disks); }

// The disks of the sample: complete disk A's, each MAIN its own with --differ (each file with
// --differ=all), the last one damaged in ED's run with --damaged.
d88test::Bytes sampleImage(const Sample& sample) {
    const int disks = sample.disks > 0 ? sample.disks : sample.differ ? 2 : 1;
    const d88cut::DiskLayout layout;
    std::vector<d88test::Bytes> parts;
    for (int disk = 0; disk < disks; ++disk) {
        d88test::DiskBuilder builder = d88test::diskA();
        for (int track = sample.tracks; track < d88test::kDiskATracks; ++track) builder.removeTrack(track);
        for (const d88cut::LayoutFile& file : layout.files()) {
            const bool differs = sample.allDiffer || std::strcmp(file.name, "MAIN") == 0;
            // Byte 16 of the file's first sector: the builder keeps a track's sectors in R order.
            if (sample.differ && differs && disk > 0)
                builder.sector(file.track, file.sector - 1).data[16] ^= static_cast<std::uint8_t>(disk);
        }
        if (sample.damaged && disk == disks - 1) {
            builder.sector(76, 2).r = 0xFF;  // no sector answers to R = 3 any more
            builder.sector(77, 4).data.resize(100);
        }
        parts.push_back(builder.build());
    }
    return d88test::concat(parts);
}

// Options anywhere before OUTPUT; DISKS after it. Answers false after saying what was wrong.
bool parseSample(int argc, char** argv, Sample& sample) {
    for (int at = 1; at < argc; ++at) {
        const char* argument = argv[at];
        if (std::strcmp(argument, "--differ") == 0 || std::strcmp(argument, "--differ=all") == 0) {
            sample.differ = true;
            sample.allDiffer = argument[8] == '=';
        } else if (std::strcmp(argument, "--damaged") == 0) {
            sample.damaged = true;
        } else if (std::strcmp(argument, "--force") == 0) {
            sample.force = true;
        } else if (std::strcmp(argument, "--tracks") == 0 || std::strncmp(argument, "--tracks=", 9) == 0) {
            // 80 tracks still hold every file: ED, the last, ends on track 78.
            const char* value = argument[8] == '=' ? argument + 9 : at + 1 < argc ? argv[++at] : "";
            if (!parseNumber(value, 80, d88test::kDiskATracks, sample.tracks)) {
                say(platform::Stream::error, "d88sample: --tracks must be 80 to 160, not '%s'\n", value);
                return false;
            }
        } else if (std::strcmp(argument, "--disks") == 0 || std::strncmp(argument, "--disks=", 8) == 0) {
            const char* value = argument[7] == '=' ? argument + 8 : at + 1 < argc ? argv[++at] : "";
            if (!parseDisks(value, sample.disks)) {
                say(platform::Stream::error, "d88sample: --disks must be 1 to 64, not '%s'\n", value);
                return false;
            }
        } else if (argument[0] == '-' && argument[1] != '\0' && sample.output == nullptr) {
            // An OUTPUT that looks like an option is a mistake more often than a name: ./-x writes it.
            say(platform::Stream::error, "d88sample: unknown option '%s'\n", argument);
            return false;
        } else if (sample.output == nullptr) {
            sample.output = argument;
        } else if (sample.disks == 0 && parseDisks(argument, sample.disks)) {
            continue;
        } else {
            say(platform::Stream::error, "d88sample: DISKS must be 1 to 64, not '%s'\n", argument);
            return false;
        }
    }
    if (sample.differ && sample.disks == 1) {
        say(platform::Stream::error, "d88sample: --differ needs at least 2 disks\n");
        return false;
    }
    return sample.output != nullptr;
}

// Writes the image whole or not at all; an existing OUTPUT is replaced only with --force, and
// one that appears while the image is written is kept all the same.
int writeSample(const Sample& sample, const d88test::Bytes& image) {
    d88cut::SafeOutput output("d88sample");
    const bool written = output.begin(sample.output, nullptr) && output.write(image.data(), image.size()) &&
                         (sample.force ? output.commit(false) : output.commitWithoutReplacing(false));
    if (written) return 0;
    if (output.error() == EEXIST) {
        say(platform::Stream::error, "d88sample: %s exists; give --force to replace it\n", d88cut::ShownPath(sample.output).text());
    } else {
        say(platform::Stream::error, "d88sample: cannot write %s: %s\n", d88cut::ShownPath(sample.output).text(), output.describeError());
    }
    return 1;
}

}  // namespace

int programMain(int argc, char** argv) {
    d88cut::guardProcess();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        say(platform::Stream::output, kUsage, programName(argc, argv));
        say(platform::Stream::output, "%s", kHelp);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        say(platform::Stream::output, "d88sample %s\n%s", d88cut::libraryVersion(), d88cut::licenseNotice());
        return 0;
    }
    Sample sample;
    if (!parseSample(argc, argv, sample)) {
        say(platform::Stream::error, kUsage, programName(argc, argv));
        return 1;
    }
    return writeSample(sample, sampleImage(sample));
}
