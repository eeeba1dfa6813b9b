// The harnesses that write files run each input inside one private scratch directory, made at
// the first input and removed with everything in it at exit; the fuzzer's own directory (its
// corpus and artifact paths may be relative to it) is restored after each input.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzscratch {

inline char path[] = "/tmp/d88fuzz-XXXXXX";
inline int fuzzerDirectory = -1;

inline void removeAll() {
    if (chdir(path) != 0) return;
    if (DIR* directory = opendir(".")) {
        while (const dirent* entry = readdir(directory))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) unlink(entry->d_name);
        closedir(directory);
    }
    if (chdir("/") == 0) rmdir(path);
}

// Also sends standard output to /dev/null: progress lines and reports only slow a fuzzer down.
inline void enter() {
    if (fuzzerDirectory < 0) {
        fuzzerDirectory = open(".", O_RDONLY | O_DIRECTORY);
        if (fuzzerDirectory < 0 || mkdtemp(path) == nullptr) std::abort();
        std::atexit(removeAll);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    }
    if (chdir(path) != 0) std::abort();
}

inline void leave() {
    if (fchdir(fuzzerDirectory) != 0) std::abort();
}

}  // namespace fuzzscratch
