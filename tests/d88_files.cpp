// The tests' files, by paths in UTF-8: apart from the builder, so that a program that only
// builds images (d88sample) links neither streams nor std::filesystem.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/d88_builder.h"

namespace d88test {

std::filesystem::path pathOf(const std::string& utf8) {
    const std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    return utf8.size() >= 240 ? longFormOf(path) : path;
}

std::filesystem::path longFormOf(const std::filesystem::path& path) {
    // Windows takes a path past 260 characters only in the \\?\ form of the absolute path.
    if constexpr (std::filesystem::path::preferred_separator == L'\\') {
        const std::wstring full = std::filesystem::absolute(path).lexically_normal().make_preferred().wstring();
        if (full.rfind(L"\\\\?\\", 0) == 0) return full;
        return std::filesystem::path(L"\\\\?\\" + full);
    }
    return path;
}

std::string textOf(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(pathOf(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace d88test
