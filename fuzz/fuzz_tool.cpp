// Fuzzes the whole cut: the input is the image; the walk recognises and cuts disks inside a
// private scratch directory, which must hold no temporary file afterwards. d88info's report
// of the same image, as text and as JSON, with the track IDs and the map, runs too.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "d88/d88_image.h"
#include "tool/cut.h"
#include "tool/info.h"
#include "fuzz/scratch_directory.h"

namespace {

constexpr char kImageName[] = "image.d88";

bool isExpectedEntry(const char* name) {
    for (const char* expected : {".", "..", kImageName})
        if (std::strcmp(name, expected) == 0) return true;
    for (const d88cut::CutEntry* entry = d88cut::cutTable; entry->sector != 0; ++entry)
        if (std::strcmp(name, entry->name) == 0) return true;
    return false;
}

// A cut file, whenever it exists, has exactly its table size: whole or not at all.
void checkCutFileSizes() {
    for (const d88cut::CutEntry* entry = d88cut::cutTable; entry->sector != 0; ++entry) {
        struct stat info {};
        if (stat(entry->name, &info) != 0) continue;
        if (info.st_size != entry->size) {
            std::fprintf(stderr, "%s has %lld bytes, not %d\n", entry->name, static_cast<long long>(info.st_size), entry->size);
            std::abort();
        }
    }
}

void checkNoTemporaryFileLeft() {
    DIR* directory = opendir(".");
    if (directory == nullptr) std::abort();
    while (const dirent* entry = readdir(directory))
        if (!isExpectedEntry(entry->d_name)) {
            std::fprintf(stderr, "unexpected file left behind: %s\n", entry->d_name);
            std::abort();
        }
    closedir(directory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzscratch::enter();
    std::FILE* file = std::fopen(kImageName, "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    static d88::D88Image image;
    if (!image.open(kImageName)) std::abort();
    d88cut::cutAllDisks(image);
    d88cut::printImageReport(image, {true, true});
    d88cut::printImageJson(image, kImageName, {true, true});
    image.open(nullptr);
    checkNoTemporaryFileLeft();
    checkCutFileSizes();
    fuzzscratch::leave();
    return 0;
}
