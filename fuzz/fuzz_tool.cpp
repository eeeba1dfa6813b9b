// Fuzzes the whole cut: the input is the image; the walk recognises and cuts disks inside a
// private scratch directory, which must hold no temporary file afterwards. d88info's report
// of the same image, as text and as JSON, with the track IDs and the map, runs too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <initializer_list>
#include <memory>

#include "d88/d88_image.h"
#include "core/cut.h"
#include "tool/info_report.h"
#include "fuzz/scratch_directory.h"

namespace {

constexpr char kImageName[] = "image.d88";
const d88cut::DiskLayout kLayout;

bool isExpectedEntry(const char* name) {
    if (std::strcmp(name, kImageName) == 0) return true;
    for (const d88cut::LayoutFile& entry : kLayout.files())
        if (std::strcmp(name, entry.name) == 0) return true;
    return false;
}

// A cut file, whenever it exists, has exactly its layout's size: whole or not at all.
void checkCutFileSizes() {
    for (const d88cut::LayoutFile& entry : kLayout.files()) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(entry.name, error);
        if (error) continue;
        if (size != static_cast<std::uintmax_t>(entry.size)) {
            std::fprintf(stderr, "%s has %llu bytes, not %d\n", entry.name, static_cast<unsigned long long>(size), entry.size);
            std::abort();
        }
    }
}

void checkNoTemporaryFileLeft() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        const std::string name = entry.path().filename().string();
        if (isExpectedEntry(name.c_str())) continue;
        std::fprintf(stderr, "unexpected file left behind: %s\n", name.c_str());
        std::abort();
    }
    if (error) std::abort();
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
    // A fresh cutter and examiner for each input: what one image cut says nothing of the next.
    const auto cutter = std::make_unique<d88cut::Cutter>();
    for (int disk = 0; disk < image.diskCount(); ++disk)
        if (cutter->cutDisk(image, disk).readError != 0) break;
    const auto examiner = std::make_unique<d88cut::Examiner>();
    d88cut::printImageReport(*examiner, image, {true, true});
    d88cut::printImageJson(*examiner, image, kImageName, {true, true});
    image.open(nullptr);
    checkNoTemporaryFileLeft();
    checkCutFileSizes();
    fuzzscratch::leave();
    return 0;
}
