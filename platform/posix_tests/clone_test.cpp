// A put on a file system that shares blocks between files (XFS, loop-mounted here): the output
// starts as a clone of the image, so its unchanged blocks stay shared with it, and it reads
// back byte for byte as the same put elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::RunResult;
using d88test::TempDir;

// A small XFS file system mounted under a scratch directory, unmounted and removed whatever
// happens. Empty reason() when it is mounted.
class XfsMount {
public:
    explicit XfsMount(const TempDir& scratch) : point(scratch.file("mnt")) {
        if (geteuid() != 0) {
            why = "mounting a file system needs root";
            return;
        }
        if (!fs::exists("/usr/sbin/mkfs.xfs") && !fs::exists("/sbin/mkfs.xfs")) {
            why = "mkfs.xfs is not installed (Debian's xfsprogs)";
            return;
        }
        const std::string image = scratch.file("xfs.img");
        fs::create_directory(point);
        if (d88test::runProgram("/usr/bin/env", {"env", "truncate", "-s", "320M", image}).exitCode != 0 ||
            d88test::runProgram("/usr/bin/env", {"env", "PATH=/usr/sbin:/sbin:/usr/bin:/bin", "mkfs.xfs", "-q", image})
                    .exitCode != 0) {
            why = "mkfs.xfs could not make a file system";
            return;
        }
        const RunResult mount = d88test::runProgram("/usr/bin/env", {"env", "mount", "-o", "loop", image, point});
        if (mount.exitCode != 0) {
            why = "the loop mount was refused: " + mount.err;
            return;
        }
        mounted = true;
    }
    ~XfsMount() {
        if (mounted) d88test::runProgram("/usr/bin/env", {"env", "umount", point});
    }
    XfsMount(const XfsMount&) = delete;
    XfsMount& operator=(const XfsMount&) = delete;

    const std::string& reason() const { return why; }
    std::string file(const std::string& name) const { return point + "/" + name; }

private:
    std::string point;
    std::string why;
    bool mounted = false;
};

TEST(Clone, APutOnXfsSharesTheUnchangedBlocksWithTheImage) {
    TempDir scratch;
    const XfsMount xfs(scratch);
    if (!xfs.reason().empty()) GTEST_SKIP() << xfs.reason();
    const Bytes image = d88test::repeat(d88test::diskA().build(), 8);
    Bytes main = d88test::standardRun(24, 2, 2048);
    main[7] ^= 0x5A;

    // The same put on the scratch directory's own file system, and on XFS.
    d88test::writeFile(scratch.file("image.d88"), image);
    d88test::writeFile(scratch.file("MAIN"), main);
    ASSERT_EQ(d88test::runIn(D88PUT_PATH, scratch, {"-o", "out.d88", "image.d88", "MAIN"}).exitCode, 0);
    d88test::writeFile(xfs.file("image.d88"), image);
    d88test::writeFile(xfs.file("MAIN"), main);
    d88test::RunOptions options;
    options.workDir = xfs.file("");
    const RunResult put =
        d88test::runProgram(D88PUT_PATH, {"d88put", "-o", "out.d88", "image.d88", "MAIN"}, options);
    ASSERT_EQ(put.exitCode, 0) << put.err;

    EXPECT_EQ(d88test::readFile(xfs.file("out.d88")), d88test::readFile(scratch.file("out.d88")));
    const RunResult extents =
        d88test::runProgram("/usr/bin/env", {"env", "PATH=/usr/sbin:/sbin:/usr/bin:/bin", "filefrag", "-v", xfs.file("out.d88")});
    ASSERT_EQ(extents.exitCode, 0) << extents.err;
    EXPECT_NE(extents.out.find("shared"), std::string::npos) << extents.out;
}

}  // namespace
