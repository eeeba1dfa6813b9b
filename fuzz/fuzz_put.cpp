// Fuzzes d88put: the input is the image, and its first bytes also choose which files are put
// and what they hold. Either the put is refused and nothing is written, or the output has the
// image's length, differs from it only inside the sectors the files' runs locate, and reads
// back as the files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "d88/d88_image.h"
#include "core/disk_a.h"
#include "core/put.h"
#include "fuzz/scratch_directory.h"

namespace {

const d88cut::DiskLayout kLayout;
constexpr int kFiles = 4;  // OP, MAIN, SUB and ED: a selector bit each

constexpr char kImageName[] = "image.d88";
constexpr char kOutputName[] = "out.d88";

void writeBytes(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

std::vector<std::uint8_t> readBytes(const char* name) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    return bytes;
}

// The files of this input: selector bit k puts file k; bit 4 makes one of them a byte short.
void writeFiles(std::uint8_t selector, std::uint8_t seed, std::vector<std::uint8_t> (&files)[kFiles]) {
    for (int row = 0; row < kFiles; ++row) {
        std::remove(kLayout.file(row).name);
        files[row].clear();
        if ((selector & (1 << row)) == 0) continue;
        files[row].resize(static_cast<std::size_t>(kLayout.file(row).size));
        for (std::size_t i = 0; i < files[row].size(); ++i) files[row][i] = static_cast<std::uint8_t>(seed + i * 7 + static_cast<std::size_t>(row));
        if ((selector & 0x10) != 0 && row == (seed & 3)) files[row].pop_back();
        writeBytes(kLayout.file(row).name, files[row].data(), files[row].size());
    }
}

// The disk A's of the input image: the disks a put without -d writes into.
int inputDisksA[d88::kMaxDisks];
int inputDiskACount = 0;

void findInputDisksA() {
    static d88::D88Image image;
    inputDiskACount = 0;
    if (!image.open(kImageName)) std::abort();
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        image.selectDisk(disk);
        if (d88cut::isDiskA(image, kLayout)) inputDisksA[inputDiskACount++] = disk;
    }
    image.open(nullptr);
}

// Calls visit(image, row) for each file put, on each disk A of the input, in the named image,
// with that disk selected and the run's sector range set. Each of them must still be disk A.
template <typename Visit>
void forEachFilePut(const char* name, const std::vector<std::uint8_t> (&files)[kFiles], Visit visit) {
    static d88::D88Image image;
    if (!image.open(name)) std::abort();
    for (int index = 0; index < inputDiskACount; ++index) {
        image.selectDisk(inputDisksA[index]);
        if (!d88cut::isDiskA(image, kLayout)) std::abort();  // a put never unmakes disk A
        image.setSectorRange(d88::kFirstSector, d88::kLastSector);
        for (int row = 0; row < kFiles; ++row)
            if (!files[row].empty()) visit(image, row);
    }
    image.open(nullptr);
}

// Marks every byte that a put may change: the first 256 data bytes of each located step.
void markLocatedSectors(const std::vector<std::uint8_t> (&files)[kFiles], std::vector<bool>& mayChange) {
    forEachFilePut(kImageName, files, [&](d88::D88Image& image, int row) {
        const d88cut::LayoutFile& entry = kLayout.file(row);
        d88::SectorRun run = d88cut::cutRun(image, entry);
        for (int step = 0; step < entry.size / d88::kSectorLength; ++step, run.advance()) {
            d88::SectorPlace place;
            if (!image.locateSector(run.track(), run.c(), run.h(), run.r(), d88::kSectorSizeCode, place)) break;
            for (int i = 0; i < d88::kSectorLength; ++i) {
                const std::int64_t at = place.offset + i;
                if (at >= 0 && at < static_cast<std::int64_t>(mayChange.size())) mayChange[static_cast<std::size_t>(at)] = true;
            }
        }
    });
}

void checkReadsBack(const std::vector<std::uint8_t> (&files)[kFiles]) {
    static unsigned char buffer[d88cut::DiskLayout::kMostBytes];
    forEachFilePut(kOutputName, files, [&](d88::D88Image& output, int row) {
        const d88cut::LayoutFile& entry = kLayout.file(row);
        const int got = d88cut::readCutRun(output, entry, buffer);
        if (got != entry.size || std::memcmp(buffer, files[row].data(), files[row].size()) != 0) std::abort();
    });
}

// The report of a put, unprinted: the harness looks only at what was written.
class SilentReport final : public d88cut::PutReporter {
public:
    bool report(const d88cut::PutOutcome&, bool) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzscratch::enter();
    writeBytes(kImageName, data, size);
    std::remove(kOutputName);
    std::vector<std::uint8_t> files[kFiles];
    writeFiles(size > 0 ? data[size - 1] : 0x0F, size > 1 ? data[size - 2] : 0, files);
    findInputDisksA();

    d88cut::PutRequest request;
    request.image = kImageName;
    request.output = kOutputName;
    static const auto putter = std::make_unique<d88cut::Putter>();
    SilentReport report;
    const int status = putter->put(request, report).ok() ? 0 : 1;

    const std::vector<std::uint8_t> output = readBytes(kOutputName);
    std::error_code error;
    const bool written = std::filesystem::exists(kOutputName, error);
    if (status != 0) {
        if (written) std::abort();  // a refusal writes nothing
    } else {
        if (!written || output.size() != size) std::abort();
        std::vector<bool> mayChange(size, false);
        markLocatedSectors(files, mayChange);
        for (std::size_t i = 0; i < size; ++i)
            if (output[i] != data[i] && !mayChange[i]) std::abort();
        checkReadsBack(files);
    }
    fuzzscratch::leave();
    return 0;
}
