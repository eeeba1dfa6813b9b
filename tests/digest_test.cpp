// The digests: the known vectors of CRC-32 and SHA-1, and what d88info says of real files:
// the digest of each file d88cut writes (an incomplete one too), and a content digest that a
// renamed or write-protected copy of a disk shares.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/digest.h"
#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::RunResult;
using d88test::TempDir;
using d88test::runIn;

std::string sha1Of(const std::string& text, std::size_t piece = 0) {
    d88cut::Sha1 sha1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (piece == 0) piece = text.size() + 1;
    for (std::size_t at = 0; at < text.size(); at += piece) sha1.update(bytes + at, std::min(piece, text.size() - at));
    char hex[41];
    sha1.finish(hex);
    return hex;
}

std::string sha1Of(const Bytes& bytes) { return sha1Of(std::string(bytes.begin(), bytes.end())); }

std::string crcOf(const Bytes& bytes) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(d88cut::crc32(0, bytes.data(), bytes.size())));
    return hex;
}

TEST(Digest, KnownVectors) {
    struct Case {
        std::string text;
        const char* sha1;
        std::uint32_t crc;
    };
    const std::vector<Case> cases = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", 0},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", 0x352441C2},
        {"123456789", "f7c3bc1d808e04732adf679965ccc34ca7ae3441", 0xCBF43926},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         0x171A3F5F},
        {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", 0x414FA339},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f", 0xDC25BFBC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha1Of(c.text), c.sha1) << c.text.substr(0, 20);
        // Given in pieces that straddle the 64-byte blocks, the digest is the same.
        EXPECT_EQ(sha1Of(c.text, 7), c.sha1) << c.text.substr(0, 20);
        EXPECT_EQ(sha1Of(c.text, 64), c.sha1) << c.text.substr(0, 20);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.text.data());
        EXPECT_EQ(d88cut::crc32(0, bytes, c.text.size()), c.crc) << c.text.substr(0, 20);
        const std::size_t half = c.text.size() / 2;
        EXPECT_EQ(d88cut::crc32(d88cut::crc32(0, bytes, half), bytes + half, c.text.size() - half), c.crc);
    }
}

// A complete disk A, the same disk renamed and write-protected, and the disk cut short.
TEST(Digest, FilesAndContentOfDisks) {
    TempDir dir;
    const Bytes whole = d88test::diskA().build();
    Bytes renamed = d88test::diskA().name("RENAMED COPY").build();
    renamed[0x1A] = 0x10;  // write-protected
    const Bytes shortened = d88test::truncated(whole, 100000);
    for (const auto& [name, bytes] : {std::pair<std::string, Bytes>{"whole.d88", whole}, {"renamed.d88", renamed},
                                      {"short.d88", shortened}})
        dir.image(bytes, name);
    const RunResult text = runIn(D88INFO_PATH, dir, {"--hash", "whole.d88", "renamed.d88", "short.d88"});
    ASSERT_EQ(text.exitCode, 0) << text.err;

    // Each file's digest is that of the file d88cut writes.
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {"short.d88"}).exitCode, 0);
    const Bytes op = d88test::readFile(dir.file("OP"));
    EXPECT_LT(std::count(op.begin(), op.end(), 0), static_cast<long>(op.size()));
    EXPECT_NE(text.out.find("  OP: crc32 " + crcOf(op) + ", sha1 " + sha1Of(op) + "\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  MAIN: missing, nothing to digest\n"), std::string::npos);
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {"whole.d88"}).exitCode, 0);
    for (const char* name : {"OP", "MAIN", "SUB", "ED"}) {
        const Bytes file = d88test::readFile(dir.file(name));
        const std::string line = std::string("  ") + name + ": crc32 " + crcOf(file) + ", sha1 " + sha1Of(file) + "\n";
        EXPECT_NE(text.out.find(line), std::string::npos) << name;
    }

    // The content digest depends on the sectors alone.
    const auto content = [&](const std::string& image) {
        const std::size_t from = text.out.find(image + ":\n");
        const std::size_t at = text.out.find("  content: sha1 ", from);
        return text.out.substr(at + 16, 40);
    };
    EXPECT_EQ(content("renamed.d88"), content("whole.d88"));
    EXPECT_NE(content("short.d88"), content("whole.d88"));

    // JSON always has them, the same digests.
    const RunResult json = runIn(D88INFO_PATH, dir, {"--json", "whole.d88"});
    const Bytes main = d88test::readFile(dir.file("MAIN"));
    EXPECT_NE(json.out.find("\"name\": \"MAIN\", \"state\": \"whole\", \"bytes\": 2048, \"crc32\": \"" + crcOf(main) +
                            "\", \"sha1\": \"" + sha1Of(main) + "\"}"),
              std::string::npos);
    EXPECT_NE(json.out.find("\"contentSha1\": \"" + content("whole.d88") + "\""), std::string::npos);
    // The header's write protection is told apart, though the content is the same.
    EXPECT_NE(json.out.find("\"writeProtected\": false"), std::string::npos) << json.out;
    const RunResult renamedJson = runIn(D88INFO_PATH, dir, {"--json", "renamed.d88"});
    EXPECT_NE(renamedJson.out.find("\"writeProtected\": true"), std::string::npos) << renamedJson.out;
}

// Python's zlib and hashlib agree on every file of an image, a missing one aside.
TEST(Digest, AgreeWithPython) {
    if (const std::string why = platform::lacksUnixTools(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    dir.image(d88test::truncated(d88test::diskA().build(), 100000), "short.d88");
    ASSERT_EQ(runIn(D88CUT_PATH, dir, {"short.d88"}).exitCode, 0);
    d88test::RunOptions options;
    options.workDir = dir.path();
    options.stdoutPath = dir.file("report.json");
    ASSERT_EQ(d88test::runProgram(D88INFO_PATH, {"d88info", "--json", "short.d88"}, options).exitCode, 0);
    const std::string script =
        "import hashlib, json, os, zlib\n"
        "disk = json.load(open('report.json'))['images'][0]['disks'][0]\n"
        "for f in disk['files']:\n"
        "    if not os.path.exists(f['name']):\n"
        "        assert f['sha1'] is None and f['crc32'] is None, f\n"
        "        print(f['name'], 'missing'); continue\n"
        "    data = open(f['name'], 'rb').read()\n"
        "    assert f['sha1'] == hashlib.sha1(data).hexdigest(), f\n"
        "    assert f['crc32'] == '%08x' % zlib.crc32(data), f\n"
        "    print(f['name'], 'agrees')\n";
    d88test::writeFile(dir.file("check.py"), Bytes(script.begin(), script.end()));
    options.stdoutPath.reset();
    const RunResult python = d88test::runProgram("/usr/bin/env", {"env", "python3", "check.py"}, options);
    EXPECT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(python.out, "OP agrees\nMAIN missing\nSUB missing\nED missing\n");
}

}  // namespace
