// What a POSIX system may or may not have: extended attributes, and a copy between files
// inside the kernel. posix_linux.cpp has both; posix_plain.cpp neither (the browser).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Copies the kept extended attributes of target (its POSIX access ACL, which may narrow what
// its mode grants, and the user's own attributes) to the open file. Answers 0 or the reason;
// copied says whether any was.
int copyKeptAttributes(int file, const char* target, bool& copied);

// Copies up to length bytes at offset from one file to the other inside the kernel; copied
// says how many. Answers 0, or the reason: ENOSYS, EXDEV, EINVAL or EOPNOTSUPP where these
// files cannot be copied so, and the caller copies by hand.
int kernelCopy(int from, int to, std::int64_t offset, std::size_t length, std::int64_t& copied);

}  // namespace platform
