// Disk A as a value: a layout described here (five files, other runs, another system name at
// another place) is cut, put and examined by the library with no change anywhere else, and
// the ZOREN layout and this one never take each other's disks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/cut.h"
#include <d88cut/layout.h>
#include "core/info.h"
#include "core/put.h"
#include "core/put_text.h"
#include "core/text.h"
#include "d88/d88_image.h"
#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

using d88cut::DiskLayout;
using d88cut::LayoutRow;
using d88test::Bytes;
using d88test::TempDir;

constexpr std::string_view kOrchidName = "ORCHID SYSTEM";
constexpr int kOrchidNameOffset = 8;
// DATA starts on a track's last sector and MUSIC crosses two tracks: the runs step as the cut's do.
constexpr LayoutRow kOrchidFiles[] = {
    {"TITLE", 2, 1, 0x1000}, {"CODE", 10, 9, 0x2000}, {"DATA", 40, 16, 0x300},
    {"MUSIC", 100, 5, 0x2800}, {"BONUS", 150, 1, 0x100},
};

DiskLayout orchidLayout() {
    DiskLayout layout;
    const char* problem = DiskLayout::describe(kOrchidFiles, kOrchidNameOffset, kOrchidName, layout);
    EXPECT_EQ(problem, nullptr) << problem;
    return layout;
}

// A whole disk whose boot sector carries the other system name where that layout looks for
// it, which also spoils ZOREN's name at bytes 2 to 17.
Bytes orchidDisk() {
    d88test::DiskBuilder disk = d88test::diskA();
    Bytes& boot = disk.sector(0, 0).data;
    std::copy(kOrchidName.begin(), kOrchidName.end(), boot.begin() + kOrchidNameOffset);
    return disk.build();
}

// Cuts disk 0 of the image at path with layout into dir: it must be disk A, and each file
// must hold the bytes of its run, or those given for it.
void expectCutAsRuns(const std::string& path, const TempDir& dir, const DiskLayout& layout,
                     std::span<const LayoutRow> rows, const std::string& givenName = "", const Bytes& given = {}) {
    const auto image = std::make_unique<d88::D88Image>();
    ASSERT_TRUE(image->open(path.c_str()));
    const auto cutter = std::make_unique<d88cut::Cutter>(dir.path().c_str(), layout);
    const d88cut::DiskCut& cut = cutter->cutDisk(*image, 0);
    ASSERT_TRUE(cut.diskA);
    ASSERT_EQ(cut.files, static_cast<int>(rows.size()));
    for (const LayoutRow& row : rows) {
        const Bytes expected = row.name == givenName ? given : d88test::standardRun(row.track, row.sector, row.size);
        EXPECT_EQ(d88test::readFile(dir.file(std::string(row.name))), expected) << row.name;
    }
}

class SilentReport final : public d88cut::PutReporter {
public:
    bool report(const d88cut::PutOutcome&, bool) override { return true; }
};

TEST(Layout, ASecondLayoutIsCutExaminedAndPutWithTheLibraryAsItIs) {
    const DiskLayout orchid = orchidLayout();
    const TempDir dir;
    const Bytes zorenDisk = d88test::diskA().build();
    const Bytes original = d88test::concat({orchidDisk(), zorenDisk});
    const std::string path = dir.image(original);
    const auto image = std::make_unique<d88::D88Image>();
    ASSERT_TRUE(image->open(path.c_str()));

    // The cut: disk 0 gives the five files, each the bytes of its run; disk 1 is ZOREN's.
    expectCutAsRuns(path, dir, orchid, kOrchidFiles);
    EXPECT_FALSE(std::make_unique<d88cut::Cutter>(dir.path().c_str(), orchid)->cutDisk(*image, 1).diskA);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"BONUS", "CODE", "DATA", "MUSIC", "TITLE", "image.d88"}));

    // The facts: the map marks each file's sectors with its letter, along its run.
    const auto examiner = std::make_unique<d88cut::Examiner>(orchid);
    d88cut::InfoOptions withMap;
    withMap.map = true;
    const d88cut::DiskFacts& facts = examiner->examine(*image, 0, withMap);
    ASSERT_TRUE(facts.diskA);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(facts.fileBytes[row], kOrchidFiles[row].size);
        EXPECT_STREQ(d88cut::fileState(facts, row), "whole");
    }
    EXPECT_STREQ(facts.mapFiles[2], "TTTTTTTTTTTTTTTT");
    EXPECT_STREQ(facts.mapFiles[10], "........CCCCCCCC");
    EXPECT_STREQ(facts.mapFiles[40], "...............D");
    EXPECT_STREQ(facts.mapFiles[41], "DD..............");
    EXPECT_STREQ(facts.mapFiles[101], "MMMMMMMMMMMMMMMM");
    EXPECT_STREQ(facts.mapFiles[102], "MMMMMMMMMMMM....");
    EXPECT_STREQ(facts.mapFiles[150], "B...............");
    EXPECT_STREQ(facts.mapFiles[24], "................");  // ZOREN's MAIN is nothing here
    // ZOREN's boot sector holds "      Sys " and three bytes more where this layout looks.
    const std::string why = examiner->examine(*image, 1, {}).whyNotDiskA.text;
    EXPECT_EQ(why.rfind("its system name is \"      Sys ", 0), 0u) << why;
    EXPECT_TRUE(why.ends_with("\", not \"ORCHID SYSTEM\"")) << why;
    EXPECT_FALSE(d88cut::whyNotD88(*image, orchid).notD88());

    // ZOREN's layout takes only its own disk.
    const auto zoren = std::make_unique<d88cut::Examiner>();
    EXPECT_FALSE(zoren->examine(*image, 0, {}).diskA);
    EXPECT_TRUE(zoren->examine(*image, 1, {}).diskA);

    // The put: a new MUSIC lands in its run of disk 0 only, and reads back as given.
    Bytes music(0x2800);
    for (std::size_t at = 0; at < music.size(); ++at) music[at] = static_cast<std::uint8_t>(at * 13 + 5);
    d88cut::PutRequest request;
    request.layout = orchid;
    request.image = path.c_str();
    const std::string output = dir.file("patched.d88");
    request.output = output.c_str();
    const int musicRow = orchid.rowOf("MUSIC");
    ASSERT_EQ(musicRow, 3);
    request.chosen[musicRow] = true;
    request.anyChosen = true;
    request.paths[musicRow] = "MUSIC";
    request.fileBytes[musicRow] = std::span<const unsigned char>(music);
    SilentReport silent;
    const auto putter = std::make_unique<d88cut::Putter>();
    const d88cut::PutOutcome& outcome = putter->put(request, silent);
    ASSERT_TRUE(outcome.ok()) << static_cast<int>(outcome.problem.kind);
    char words[4096];
    d88cut::TextBuffer text(words, sizeof words);
    d88cut::formatPutReport(text, outcome, false);
    EXPECT_EQ(std::string(text.text()).rfind("disk 0: MUSIC into track 100 sector 5, 40 sectors\n", 0), 0u) << text.text();

    const Bytes patched = d88test::readFile(output);
    ASSERT_EQ(patched.size(), original.size());
    EXPECT_TRUE(std::equal(zorenDisk.begin(), zorenDisk.end(), patched.end() - static_cast<std::ptrdiff_t>(zorenDisk.size())));
    const TempDir again;
    expectCutAsRuns(output, again, orchid, kOrchidFiles, "MUSIC", music);
}

TEST(Layout, ItsNamesAreTheOnesTheWordsUse) {
    const DiskLayout orchid = orchidLayout();
    char words[4096];
    d88cut::TextBuffer text(words, sizeof words);
    d88cut::formatUnknownFile(text, "d88put", "MAIN", orchid);
    EXPECT_STREQ(text.text(), "d88put: unknown file MAIN: it must be TITLE, CODE, DATA, MUSIC or BONUS\n");
    d88cut::TextBuffer lookalike(words, sizeof words);
    d88cut::formatUnknownFile(lookalike, "d88put", "CODE.new", orchid);
    EXPECT_STREQ(lookalike.text(),
                 "d88put: unknown file CODE.new: it must be TITLE, CODE, DATA, MUSIC or BONUS; to put it as CODE, "
                 "name it CODE=CODE.new\n");
    EXPECT_EQ(orchid.rowOf("code"), -1);  // names are matched exactly, as the cut writes them
    EXPECT_EQ(orchid.totalBytes(), 0x1000 + 0x2000 + 0x300 + 0x2800 + 0x100);
    EXPECT_EQ(orchid.bootReadLength(), kOrchidNameOffset + 13 + 1);
}

struct BadLayout {
    const char* name;
    std::vector<LayoutRow> rows;
    int nameOffset;
    std::string systemName;
    const char* problem;
};

class LayoutRefusal : public testing::TestWithParam<BadLayout> {};

const std::vector<LayoutRow> kOneFile = {{"A", 1, 1, 0x100}};

// Each description that makes no layout says why, and leaves the layout it was given as it was.
TEST_P(LayoutRefusal, SaysWhyAndLeavesTheLayoutAsItWas) {
    DiskLayout layout;
    const char* problem = DiskLayout::describe(GetParam().rows, GetParam().nameOffset, GetParam().systemName, layout);
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, GetParam().problem);
    EXPECT_EQ(layout.fileCount(), 4);
    EXPECT_EQ(layout.file(1).name, std::string("MAIN"));
    EXPECT_EQ(layout.systemName(), "ZOREN       Sys ");
}

const char* const kNameRule =
    "a file's name must be 1 to 15 printable ASCII characters, none of them a space or /\\:*?\"<>|=";

INSTANTIATE_TEST_SUITE_P(
    Descriptions, LayoutRefusal,
    testing::Values(
        BadLayout{"no_files", {}, 2, "NAME", "a layout holds 1 to 8 files"},
        BadLayout{"nine_files",
                  {{"A", 1, 1, 256}, {"B", 1, 2, 256}, {"C", 1, 3, 256}, {"D", 1, 4, 256}, {"E", 1, 5, 256},
                   {"F", 1, 6, 256}, {"G", 1, 7, 256}, {"H", 1, 8, 256}, {"I", 1, 9, 256}},
                  2, "NAME", "a layout holds 1 to 8 files"},
        BadLayout{"empty_name", {{"", 1, 1, 256}}, 2, "NAME", kNameRule},
        BadLayout{"name_with_a_slash", {{"a/b", 1, 1, 256}}, 2, "NAME", kNameRule},
        BadLayout{"name_with_a_backslash", {{"a\\b", 1, 1, 256}}, 2, "NAME", kNameRule},
        BadLayout{"name_with_an_equals_sign", {{"a=b", 1, 1, 256}}, 2, "NAME", kNameRule},
        BadLayout{"name_with_a_space", {{"a b", 1, 1, 256}}, 2, "NAME", kNameRule},
        BadLayout{"dot_dot", {{"..", 1, 1, 256}}, 2, "NAME", kNameRule},
        BadLayout{"name_of_16_characters", {{"ABCDEFGHIJKLMNOP", 1, 1, 256}}, 2, "NAME", kNameRule},
        BadLayout{"names_differing_in_case", {{"Main", 1, 1, 256}, {"MAIN", 2, 1, 256}}, 2, "NAME",
                  "two files have one name"},
        BadLayout{"track_past_the_table", {{"A", 164, 1, 256}}, 2, "NAME", "a file must start on a track from 0 to 163"},
        BadLayout{"negative_track", {{"A", -1, 1, 256}}, 2, "NAME", "a file must start on a track from 0 to 163"},
        BadLayout{"sector_0", {{"A", 1, 0, 256}}, 2, "NAME", "a file must start on a sector from 1 to 16"},
        BadLayout{"sector_17", {{"A", 1, 17, 256}}, 2, "NAME", "a file must start on a sector from 1 to 16"},
        BadLayout{"empty_file", {{"A", 1, 1, 0}}, 2, "NAME", "a file's size must be a whole number of 256-byte sectors"},
        BadLayout{"part_of_a_sector", {{"A", 1, 1, 300}}, 2, "NAME",
                  "a file's size must be a whole number of 256-byte sectors"},
        BadLayout{"more_than_64_KiB", {{"A", 1, 1, 0x8000}, {"B", 40, 1, 0x8100}}, 2, "NAME",
                  "the files come to more than 65536 bytes"},
        BadLayout{"empty_system_name", kOneFile, 2, "", "the system name must be 1 to 32 bytes"},
        BadLayout{"system_name_of_33_bytes", kOneFile, 2, std::string(33, 'X'), "the system name must be 1 to 32 bytes"},
        BadLayout{"system_name_to_the_last_byte", kOneFile, 240, std::string(16, 'X'),
                  "the system name must end before the boot sector's last byte"},
        BadLayout{"negative_offset", kOneFile, -1, "NAME", "the system name must end before the boot sector's last byte"}),
    [](const testing::TestParamInfo<BadLayout>& row) { return std::string(row.param.name); });

// The largest layout there can be: eight files of 64 KiB in all, a 32-byte name ending just
// before the boot sector's last byte. It is cut whole.
TEST(Layout, TheLargestLayoutIsCutWhole) {
    std::vector<LayoutRow> rows;
    const char* const names[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"};
    for (int file = 0; file < 8; ++file) rows.push_back({names[file], 1 + 10 * file, 1 + file, 0x2000});
    const std::string systemName(32, 'Q');
    DiskLayout layout;
    ASSERT_EQ(DiskLayout::describe(rows, 223, systemName, layout), nullptr);
    EXPECT_EQ(layout.totalBytes(), DiskLayout::kMostBytes);

    d88test::DiskBuilder disk = d88test::diskA();
    Bytes& boot = disk.sector(0, 0).data;
    std::copy(systemName.begin(), systemName.end(), boot.begin() + 223);
    const TempDir dir;
    expectCutAsRuns(dir.image(disk.build()), dir, layout, rows);
}

}  // namespace
