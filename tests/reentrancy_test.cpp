// The library keeps every state in objects its caller owns: two images handled at once, in two
// threads, give exactly what they give one after the other. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/cut.h"
#include "core/info.h"
#include "core/put.h"
#include "d88/d88_image.h"
#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::TempDir;

// The sizes the public header promises its callers, who must find room for the objects.
static_assert(sizeof(d88::D88Image) < 68 * 1024);
// These bounds cap the sizes the library's own header gives for its objects; handle below creates
// every one of them with make_unique, so nothing this large lands on a thread's stack.
static_assert(sizeof(d88cut::Examiner) < 440 * 1024);
static_assert(sizeof(d88cut::Cutter) < 780 * 1024);
static_assert(sizeof(d88cut::Putter) < 984 * 1024);
static_assert(sizeof(d88cut::DiskLayout) < 1024);

// Writes nothing and answers true for every outcome, so the text handle returns holds only what
// handle gathers itself.
class SilentReport final : public d88cut::PutReporter {
public:
    bool report(const d88cut::PutOutcome&, bool) override { return true; }
};

// Everything the library answers for one image, as text: the cut of every disk, the files it
// wrote, the facts of every disk (map and track lists included), and the image a put makes.
std::string handle(const std::string& directory, const Bytes& bytes) {
    std::ostringstream said;
    const std::string path = directory + "/image.d88";
    d88test::writeFile(path, bytes);
    // A failed open answers a fixed string, which would still compare equal between the lone run
    // and the threaded run.
    const auto image = std::make_unique<d88::D88Image>();
    if (!image->open(path.c_str())) return "cannot open";
    const auto cutter = std::make_unique<d88cut::Cutter>(directory.c_str());
    for (int disk = 0; disk < image->diskCount(); ++disk) {
        const d88cut::DiskCut& cut = cutter->cutDisk(*image, disk);
        // One line per disk: the disk-A flag as A or -, the read error, then per table row how it
        // was read, bytes read, replacesDisk and the outcome's name.
        said << "cut " << disk << (cut.diskA ? " A" : " -") << " error " << cut.readError << ":";
        for (int row = 0; row < cut.files; ++row)
            said << ' ' << static_cast<int>(cut.file[row].read) << '/' << cut.file[row].bytesRead << '/'
                 << cut.file[row].replacesDisk << '/' << d88cut::cutOutcomeName(cut.file[row].outcome);
        said << '\n';
    }
    for (const char* name : {"OP", "MAIN", "SUB", "ED"}) {
        // A missing file is recorded as absent rather than read, so an image without a disk A
        // still gives text that can be compared.
        if (!std::filesystem::exists(directory + "/" + name)) {
            said << name << " absent\n";
            continue;
        }
        const Bytes file = d88test::readFile(directory + "/" + name);
        // Only the size and the first 40 bytes, taken as raw characters, go into the text; substr
        // takes the whole file when it is shorter.
        said << name << ' ' << file.size() << ' ' << std::string(file.begin(), file.end()).substr(0, 40) << '\n';
    }
    const auto examiner = std::make_unique<d88cut::Examiner>();
    for (int disk = 0; disk < image->diskCount(); ++disk) {
        const d88cut::DiskFacts& facts = examiner->examine(*image, disk, {true, true});
        said << "facts " << disk << ' ' << facts.label << ' ' << facts.readableTracks << ' ' << facts.diskA << ' '
             << facts.whyNotDiskA.text;
        for (int row = 0; row < facts.layout.fileCount(); ++row) said << ' ' << facts.fileBytes[row];
        for (int track = 0; track < facts.mapRows; ++track) said << ' ' << facts.map[track];
        for (int list = 0; list < facts.trackLists; ++list) said << ' ' << facts.tracks[list].count;
        said << '\n';
    }
    image->open(nullptr);
    d88cut::PutRequest request;
    request.image = path.c_str();
    // request keeps c_str pointers, so output and path must outlive the put call; both are locals
    // of this function.
    const std::string output = directory + "/out.d88";
    request.output = output.c_str();
    request.directory = directory.c_str();
    request.disk = 0;
    const auto putter = std::make_unique<d88cut::Putter>();
    SilentReport report;
    const d88cut::PutOutcome& outcome = putter->put(request, report);
    said << "put " << static_cast<int>(outcome.problem.kind) << ' ' << outcome.targetCount << '\n';
    // The output is read only when the put succeeded; "same" or "changed" records whether the put
    // altered the image's bytes.
    if (outcome.ok()) said << "output " << (d88test::readFile(output) == bytes ? "same" : "changed") << '\n';
    return said.str();
}

TEST(Reentrancy, TwoImagesInTwoThreadsAsOneAfterTheOther) {
    d88test::DiskBuilder other = d88test::diskA();
    // Disk 2 differs from disk 0 in one byte of MAIN; the second image is renamed and cut at
    // 300000 bytes, so the two images take different paths through the library.
    other.sector(24, 1).data[7] = 0xEE;
    const Bytes first = d88test::concat({d88test::diskA().build(), d88test::bootDisk("OTHER SYSTEM    ").build(),
                                         other.build()});
    const Bytes second = d88test::truncated(d88test::diskA().name("SECOND").build(), 300000);
    TempDir alone1, alone2, together1, together2;
    const std::string expected1 = handle(alone1.path(), first);
    const std::string expected2 = handle(alone2.path(), second);
    // Without different texts, a thread that answered for the other thread's image would pass
    // unnoticed.
    ASSERT_NE(expected1, expected2);
    std::string got1;
    std::string got2;
    // Joined however this thread goes on, even if the second thread cannot be started.
    std::jthread one([&] { got1 = handle(together1.path(), first); });
    // Each thread has its own TempDir, because handle writes image.d88, the cut files and out.d88
    // into the directory it is given.
    std::jthread two([&] { got2 = handle(together2.path(), second); });
    // got1 and got2 are written inside the threads; they are read only after both joins.
    one.join();
    two.join();
    EXPECT_EQ(got1, expected1);
    EXPECT_EQ(got2, expected2);
}

}  // namespace

namespace {

// An image read from bytes in memory answers as the same image read from its file.
TEST(ImageInMemory, ReadsAsItsFile) {
    // Three disks: disk A, a disk with another system name, and a disk A cut at 200000 bytes, so
    // the truncated field is exercised too.
    const Bytes bytes = d88test::concat({d88test::diskA().build(), d88test::bootDisk("OTHER SYSTEM    ").build(),
                                         d88test::truncated(d88test::diskA().build(), 200000)});
    TempDir dir;
    const std::string path = dir.image(bytes);
    const auto fromFile = std::make_unique<d88::D88Image>();
    const auto fromMemory = std::make_unique<d88::D88Image>();
    ASSERT_TRUE(fromFile->open(path.c_str()));
    ASSERT_TRUE(fromMemory->openBytes(bytes));
    ASSERT_EQ(fromMemory->diskCount(), 3);
    EXPECT_EQ(fromMemory->fileLength(), static_cast<std::int64_t>(bytes.size()));
    const auto examiner = std::make_unique<d88cut::Examiner>();
    // Unlike handle, this also prints truncated; one Examiner serves both images, and each string
    // is built before the next examine call.
    const auto facts = [&](d88::D88Image& image, int disk) {
        const d88cut::DiskFacts& read = examiner->examine(image, disk, {true, true});
        std::ostringstream said;
        said << read.label << ' ' << read.readableTracks << ' ' << read.diskA << ' ' << read.truncated << ' '
             << read.whyNotDiskA.text;
        for (int row = 0; row < read.layout.fileCount(); ++row) said << ' ' << read.fileBytes[row];
        for (int track = 0; track < read.mapRows; ++track) said << ' ' << read.map[track];
        for (int list = 0; list < read.trackLists; ++list) said << ' ' << read.tracks[list].count;
        return said.str();
    };
    for (int disk = 0; disk < 3; ++disk) EXPECT_EQ(facts(*fromMemory, disk), facts(*fromFile, disk)) << disk;
    std::vector<unsigned char> run(34816);
    std::vector<unsigned char> again(34816);
    // A disk is selected on each image before its sectors are read.
    ASSERT_TRUE(fromFile->selectDisk(0));
    ASSERT_TRUE(fromMemory->selectDisk(0));
    // Each read must return the full 34816 bytes asked for, and both buffers must hold the same
    // bytes.
    EXPECT_EQ(fromFile->readSectors(1, 0, 1, 1, 1, run.data(), 34816), 34816);
    EXPECT_EQ(fromMemory->readSectors(1, 0, 1, 1, 1, again.data(), 34816), 34816);
    EXPECT_EQ(run, again);
    // No bytes at all: an image of no disk.
    ASSERT_TRUE(fromMemory->openBytes({}));
    EXPECT_EQ(fromMemory->diskCount(), 0);
}

}  // namespace
