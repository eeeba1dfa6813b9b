// What a POSIX system may or may not have: extended attributes, a copy between files inside
// the kernel, and a umask. posix_linux.cpp has them; posix_plain.cpp none (the browser).
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/types.h>

namespace platform {

// The permission bits that a plain create takes away from 0666: the umask, where the file
// system applies one.
mode_t creationMask();

// Copies the kept extended attributes of the target, name in directory (AT_FDCWD: path), to
// the open file: its POSIX access ACL, which may narrow what its mode grants, and the user's
// own attributes. Answers 0 or the reason; copied says whether any was.
int copyKeptAttributes(int file, int directory, const char* name, const char* path, bool& copied);

// Copies up to length bytes at offset from one file to the other inside the kernel; copied
// says how many. Answers 0, or the reason: ENOSYS, EXDEV, EINVAL or EOPNOTSUPP where these
// files cannot be copied so, and the caller copies by hand.
int kernelCopy(int from, int to, std::int64_t offset, std::size_t length, std::int64_t& copied);

// Makes the empty file to a clone of the whole of from, sharing its blocks, where the file
// system can (XFS, btrfs: ioctl FICLONE). Answers 0, or the reason it cannot (EXDEV, EINVAL,
// EOPNOTSUPP, ENOTTY, ENOSYS ...), and the caller copies instead.
int cloneFile(int from, int to);
// Makes length bytes at offset of to share the blocks of the same bytes of from (length 0: to
// the end of from), where the file system can (ioctl FICLONERANGE); offset and length are
// multiples of the block size. Answers 0 or the reason, as cloneFile.
int cloneRange(int from, int to, std::int64_t offset, std::int64_t length);

// Renames from to to unless to exists (EEXIST then), in one step. ENOSYS, EINVAL or
// EOPNOTSUPP where the system or the file system cannot: the caller links instead.
int renameWithoutReplacing(int fromDirectory, const char* from, int toDirectory, const char* to);

}  // namespace platform
