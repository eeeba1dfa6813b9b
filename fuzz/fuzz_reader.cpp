// Fuzzes the image reader: the input is the image file; its last bytes also choose the
// arguments of the sector reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "d88/d88_image.h"
#include "fuzz/scratch_directory.h"

namespace {

// The path is made once per process: a private directory whose removal is registered with atexit,
// so every input overwrites the same image.d88 and nothing is left after exit; the directory is
// static so that the capture-free exit lambda can still reach it.
std::string imagePath() {
    static const std::string path = [] {
        static const std::filesystem::path directory = fuzzscratch::makeDirectory("d88fuzz-reader-");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
        });
        return (directory / "image.d88").string();
    }();
    return path;
}

// Draws arguments from the end of the input, wrapping around; a short input gives zeros.
class Arguments {
public:
    Arguments(const std::uint8_t* data, std::size_t size) : bytes(data), length(size) {}
    // Takes up to four bytes, big-endian, walking backward from the input's last byte and wrapping
    // with cursor % length, then reduces into [low, high]. With input bytes 01 02, the first call
    // reads 02, 01, 02, 01, giving 0x02010201; next(-1, 2) then gives -1 + 0x02010201 % 4 = 0. An
    // empty input leaves value 0, so every call gives low.
    int next(int low, int high) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4 && length > 0; ++i) value = (value << 8) | bytes[length - 1 - (cursor++ % length)];
        return low + static_cast<int>(value % static_cast<std::uint32_t>(high - low + 1));
    }

private:
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t cursor = 0;
};

constexpr int kLargestRequest = 0x50000;
constexpr int kGuardLength = 64;
constexpr unsigned char kGuard = 0xA5;
// Room for the largest request plus the guard bytes after it.
unsigned char buffer[kLargestRequest + kGuardLength];

// Marks the bytes just past a request, so that a read that writes beyond it shows.
void guardPast(int requested) {
    // A negative request is guarded from the buffer's start, since no byte may then be written at
    // all.
    const int from = requested > 0 ? requested : 0;
    std::memset(buffer + from, kGuard, kGuardLength);
}

// The answer must lie in [0, request], with a negative request counting as 0, and no guard byte
// may have changed.
void checkAnswer(int answer, int requested) {
    const int from = requested > 0 ? requested : 0;
    if (answer < 0 || answer > from) std::abort();
    for (int i = 0; i < kGuardLength; ++i)
        if (buffer[from + i] != kGuard) std::abort();
}

void readCurrentDisk(d88::D88Image& image, Arguments& arguments) {
    for (int call = 0; call < 4; ++call) {
        // Each range reaches below zero and past its usual values, so the reader is also asked for
        // impossible tracks, IDs, sizes and sector ranges.
        const int track = arguments.next(-2, 165);
        const int c = arguments.next(-1, 256), h = arguments.next(-1, 2), r = arguments.next(-1, 256);
        const int n = arguments.next(-1, 24);
        image.setSectorRange(arguments.next(-1, 17), arguments.next(-1, 17));
        const int single = arguments.next(-1, kLargestRequest);
        guardPast(single);
        checkAnswer(image.readSector(track, c, h, r, n, buffer, single), single);
        // Run lengths go down to -300, so larger negative lengths are tried as well as -1.
        const int run = arguments.next(-300, kLargestRequest);
        guardPast(run);
        checkAnswer(image.readSectors(track, c, h, r, n, buffer, run), run);
        const int ids = arguments.next(-1, 1024);
        guardPast(ids);
        const int listed = image.readTrackIds(track, buffer, ids);
        checkAnswer(listed, ids);
        // The IDs answered must be whole records.
        if (listed % d88::kSectorIdLength != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = imagePath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    d88::D88Image image;
    if (!image.open(path.c_str())) std::abort();
    Arguments arguments(data, size);
    const int disks = image.diskCount();
    if (disks < 0 || disks > d88::kMaxDisks) std::abort();
    // Both out-of-range neighbours, -1 and disks, are tried; selectDisk must refuse exactly those,
    // and the reads still run with whatever disk stays selected.
    for (int disk = -1; disk <= disks; ++disk) {
        const bool selected = image.selectDisk(disk);
        if (selected != (disk >= 0 && disk < disks)) std::abort();
        readCurrentDisk(image, arguments);
    }
    image.open(nullptr);
    return 0;
}
