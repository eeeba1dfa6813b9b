// Fuzzes the library as its users call it: the input is an image given as bytes. Every disk is
// examined with every option, and every disk A is cut into memory; what the facts say of each
// file (how much is read, its digests) must be what the cut gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <d88cut/d88cut.h>

#include "core/digest.h"

namespace {

// A digest of bytes as the facts give it.
void expectDigests(const d88cut::FileInfo& facts, const d88cut::CutFile& cut) {
    if (facts.bytesRead != cut.bytesRead || facts.state != cut.state) std::abort();
    if (cut.bytesRead == 0) {
        if (!cut.bytes.empty() || !facts.sha1.empty()) std::abort();
        return;
    }
    if (cut.bytes.size() != static_cast<std::size_t>(facts.size)) std::abort();
    d88cut::Sha1 sha1;
    sha1.update(cut.bytes.data(), cut.bytes.size());
    char hex[41];
    sha1.finish(hex);
    if (facts.sha1 != hex) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    d88cut::Result<d88cut::Image> opened = d88cut::Image::fromBytes({data, size}, "fuzz.d88");
    if (!opened) return 0;
    d88cut::Image& image = *opened;
    if (!image.whyNotD88().ok()) std::abort();
    const d88cut::ExamineOptions everything{true, true, true, {}};
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        const d88cut::Result<d88cut::DiskInfo> info = image.examine(disk, everything);
        // Bytes in memory cannot fail to be read.
        if (!info) std::abort();
        const d88cut::Result<std::vector<d88cut::CutFile>> cut = image.cut(disk);
        if (cut.ok() != info->diskA) std::abort();
        if (!info->diskA) continue;
        if (cut->size() != info->files.size()) std::abort();
        for (std::size_t row = 0; row < cut->size(); ++row) expectDigests(info->files[row], (*cut)[row]);
    }
    // A disk past the catalogue is refused, never read.
    if (image.examine(image.diskCount()).ok()) std::abort();
    return 0;
}
