// A put on a file system that shares blocks between files (XFS, loop-mounted here): the output
// starts as a clone of the image, so its unchanged blocks stay shared with it, and it reads
// back byte for byte as the same put elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "d88/layout.h"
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

// Files changed in each disk A: MAIN alone, or all four (OP, MAIN, SUB, ED), each a byte apart.
Bytes changed(int row) {
    const int tracks[] = {1, 24, 59, 74};
    const int sectors[] = {1, 2, 1, 12};
    const int sizes[] = {0x8800, 0x800, 0x1500, 0x3F00};
    Bytes file = d88test::standardRun(tracks[row], sectors[row], sizes[row]);
    file[static_cast<std::size_t>(sizes[row] - 1 - row)] ^= 0x5A;
    return file;
}

// Which blocks of a file share their storage, by filefrag's list of its extents.
std::vector<bool> sharedBlocks(const std::string& path) {
    const RunResult listed =
        d88test::runProgram("/usr/bin/env", {"env", "PATH=/usr/sbin:/sbin:/usr/bin:/bin", "filefrag", "-v", path});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<bool> shared;
    std::istringstream lines(listed.out);
    const std::regex extent(R"(^\s*\d+:\s*(\d+)\.\.\s*(\d+):.*)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, extent)) continue;
        const std::size_t last = std::stoul(match[2]);
        if (shared.size() <= last) shared.resize(last + 1);
        for (std::size_t block = std::stoul(match[1]); block <= last; ++block)
            shared[block] = line.find("shared") != std::string::npos;
    }
    return shared;
}

// The output shares the blocks no changed sector is in, is written fresh where one is (the first
// and the last block of the file among them), and reads byte for byte as the same put elsewhere.
TEST(Clone, APutOnXfsSharesTheUnchangedBlocksWithTheImage) {
    TempDir scratch;
    const XfsMount xfs(scratch);
    if (!xfs.reason().empty()) GTEST_SKIP() << xfs.reason();
    const char* const names[] = {"OP", "MAIN", "SUB", "ED"};
    // The last disk ends just after ED's run: its last changed sectors lie in the file's last
    // blocks, the very last of which is not whole.
    d88test::DiskBuilder shortDisk = d88test::diskA();
    for (int track = 79; track < d88test::kDiskATracks; ++track) shortDisk.removeTrack(track);
    const Bytes image = d88test::concat({d88test::repeat(d88test::diskA().build(), 7), shortDisk.build()});
    ASSERT_NE(image.size() % 4096, 0u);
    // Track 2 stored after every other track: OP's sectors go up the file, far down to the
    // disk's end and back, in the order its run reads them.
    d88test::DiskBuilder farTrack = d88test::diskA().removeTrack(2);
    for (int r = 1; r <= d88test::kSectorsPerTrack; ++r)
        farTrack.addSector(d88test::kDiskATracks, {1, 0, r, 1, d88test::sectorPattern(2, r), {}, {}});
    const std::int32_t trackLength = d88test::kSectorsPerTrack * (16 + d88test::kSectorLength);
    farTrack.trackOffset(2, 0x2B0 + (d88test::kDiskATracks - 1) * trackLength);
    // The read back reads each disk's first page before its files: where OP's run, which starts
    // on the next track, is written fresh, so is that page; MAIN's is far off, and it is shared.
    struct Case {
        const char* name;
        Bytes image;
        std::vector<int> rows;
        bool firstPagesFresh;
    };
    for (const Case& c : {Case{"MAIN", image, {1}, false}, Case{"all four", image, {0, 1, 2, 3}, true},
                          Case{"OP, a track of it far off", d88test::repeat(farTrack.build(), 3), {0}, true},
                          // Each disk's first page meets the last disk's ED and its own OP.
                          Case{"OP and ED of disks that hold only their tracks",
                               d88test::repeat(d88test::compactDiskA().build(), 4), {0, 3}, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"d88put", "-o", "out.d88", "image.d88"};
        for (int row : c.rows) arguments.push_back(names[row]);
        // The same put on the scratch directory's own file system, and on XFS.
        for (const std::string& place : {scratch.file(""), xfs.file("")}) {
            d88test::writeFile(place + "/image.d88", c.image);
            for (int row : c.rows) d88test::writeFile(place + "/" + names[row], changed(row));
            d88test::RunOptions options;
            options.workDir = place;
            const RunResult put = d88test::runProgram(D88PUT_PATH, arguments, options);
            ASSERT_EQ(put.exitCode, 0) << put.err;
        }
        EXPECT_EQ(d88test::readFile(xfs.file("out.d88")), d88test::readFile(scratch.file("out.d88")));
        const std::vector<bool> shared = sharedBlocks(xfs.file("out.d88"));
        EXPECT_NE(std::find(shared.begin(), shared.end(), true), shared.end());
        for (std::size_t start = 0, length = 0; start < c.image.size(); start += length) {
            SCOPED_TRACE("the disk at " + std::to_string(start));
            ASSERT_LT(start / 4096, shared.size());
            EXPECT_EQ(shared[start / 4096], !c.firstPagesFresh);
            const std::int32_t size = d88::readLe32(c.image.data() + start + d88::kHeaderDiskSize);
            ASSERT_GT(size, 0);
            length = static_cast<std::size_t>(size);
        }
        std::filesystem::remove(xfs.file("out.d88"));
    }
}

}  // namespace
