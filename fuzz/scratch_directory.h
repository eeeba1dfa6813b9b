// The harnesses that write files run each input inside one private scratch directory, made at
// the first input and removed with everything in it at exit; the fuzzer's own directory (its
// corpus and artifact paths may be relative to it) is restored after each input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace fuzzscratch {

inline std::filesystem::path path;
inline std::filesystem::path fuzzerDirectory;

// A fresh directory under the temporary directory, for this process alone.
inline std::filesystem::path makeDirectory(const char* prefix) {
    std::mt19937_64 random{std::random_device{}()};
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto made = std::filesystem::temp_directory_path(error) / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(made, error)) return made;
    }
    std::abort();
}

inline void removeAll() {
    std::error_code ignored;
    std::filesystem::current_path(fuzzerDirectory, ignored);
    std::filesystem::remove_all(path, ignored);
}

// Also sends standard output to /dev/null: progress lines and reports only slow a fuzzer down.
inline void enter() {
    std::error_code error;
    if (path.empty()) {
        fuzzerDirectory = std::filesystem::current_path(error);
        if (error) std::abort();
        path = makeDirectory("d88fuzz-");
        std::atexit(removeAll);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    }
    std::filesystem::current_path(path, error);
    if (error) std::abort();
}

inline void leave() {
    std::error_code error;
    std::filesystem::current_path(fuzzerDirectory, error);
    if (error) std::abort();
}

}  // namespace fuzzscratch
