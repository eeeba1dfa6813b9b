// Fuzzes the whole cut: the input is the image, which d88cut's run cuts inside a private
// scratch directory that must hold no temporary file afterwards. d88info's runs report the
// same image, as text and as JSON, with the track IDs, the map and the digests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <d88cut/layout.h>
#include "tool/console.h"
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

// The runs' words go nowhere: the harness looks at the files they leave.
class Discarded final : public d88cut::Console {
public:
    Discarded() : Console(false) {}
    bool startedOnItsOwn() override { return false; }

private:
    int write(platform::Stream, const char*, std::size_t) override { return 0; }
    platform::TextSink sinkOf(platform::Stream) override { return platform::TextSink::bytes; }
    void writeCharacters(platform::Stream, const char*, std::size_t) override {}
    void waitForKey() override {}
};

template <std::size_t count>
void run(int (*program)(int, char**, d88cut::Console&, platform::FileSystem&), const char* const (&arguments)[count]) {
    char* argv[count + 1] = {};
    for (std::size_t at = 0; at < count; ++at) argv[at] = const_cast<char*>(arguments[at]);
    Discarded console;
    program(static_cast<int>(count), argv, console, platform::systemFileSystem());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzscratch::enter();
    std::FILE* file = std::fopen(kImageName, "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    run(d88cut::runD88cut, {"d88cut", kImageName});
    run(d88cut::runD88info, {"d88info", "--tracks", "--map", kImageName});
    run(d88cut::runD88info, {"d88info", "--json", "--hash", "--tracks", "--map", kImageName});
    checkNoTemporaryFileLeft();
    checkCutFileSizes();
    fuzzscratch::leave();
    return 0;
}
