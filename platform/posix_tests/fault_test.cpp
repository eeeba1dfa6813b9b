// The programs when the POSIX system fails them beneath the safe write: a kernel copy that is
// not there, an owner or attributes that cannot be set, a rename that cannot refuse to
// replace, a directory swapped for a link. The failures come through the file-system table,
// in this process, down to the system calls whose failure the platform answers itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/d88_builder.h"
#include "tests/faulty_file_system.h"
#include "tests/in_process.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::RunResult;
using d88test::TempDir;

const auto& kNames = d88test::kDiskAFileNames;
const Bytes kDiskA = d88test::diskA().build();

using d88test::runIn;
using Call = d88test::FaultyFileSystem::Call;

// Runs a program (its name first) in dir, in this process, through files.
RunResult runThrough(const TempDir& dir, std::vector<std::string> arguments, platform::FileSystem& files) {
    d88test::RecordingConsole console;
    return d88test::runHere(dir.path(), std::move(arguments), console, files);
}

// Every call of the kind fails with error.
RunResult runFailing(const TempDir& dir, std::vector<std::string> arguments, Call call, int error) {
    d88test::FaultyFileSystem files;
    files.fail(call, 1, error, true);
    return runThrough(dir, std::move(arguments), files);
}


// Where the kernel cannot copy between the files, the image is copied by hand, to the same bytes.
TEST(KernelCopy, MissingCopyFallsBackToReadAndWrite) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    Bytes main = d88test::diskAFiles()[1];
    main[5] = 0x99;
    d88test::writeFile(dir.file("MAIN"), main);
    ASSERT_EQ(runIn(D88PUT_PATH, dir, {"-o", "plain.d88", image, "MAIN"}).exitCode, 0);
    for (const int error : {ENOSYS, EXDEV, EOPNOTSUPP, EINVAL}) {
        d88test::FaultyFileSystem files;
        files.fail(Call::kernelCopy, 1, error, true);
        const RunResult put = runThrough(dir, {"d88put", "-o", "copied.d88", image, "MAIN"}, files);
        EXPECT_EQ(put.exitCode, 0) << error << ": " << put.err;
        EXPECT_GT(files.calls(Call::kernelCopy), 0) << "no copy in the kernel was tried";
        EXPECT_EQ(d88test::readFile(dir.file("copied.d88")), d88test::readFile(dir.file("plain.d88"))) << error;
    }
    d88test::FaultyFileSystem files;
    files.fail(Call::kernelCopy, 1, EIO);
    const RunResult failed = runThrough(dir, {"d88put", "-o", "copied.d88", image, "MAIN"}, files);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "d88put: cannot write copied.d88: Input/output error\n");
}

// A replaced file keeps its owner and group, or is not replaced: nobody loses access to it.
TEST(Owner, ThatCannotBeKeptRefusesTheWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0777));
    const std::string image = dir.image(kDiskA);
    const Bytes older(10, 0x01);
    d88test::writeFile(dir.file("out.d88"), older);
    ASSERT_EQ(chown(dir.file("out.d88").c_str(), d88test::kNobody, d88test::kNobody), 0);
    fs::permissions(dir.file("out.d88"), fs::perms(0640));
    d88test::writeFile(dir.file("MAIN"), d88test::diskAFiles()[1]);

    RunResult put = runFailing(dir, {"d88put", "-o", "out.d88", image, "MAIN"}, Call::owner, EIO);
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err, "d88put: cannot write out.d88: its owner cannot be kept (Input/output error)\n");
    EXPECT_EQ(d88test::readFile(dir.file("out.d88")), older);

    // An ordinary user may write another's group-writable file, but cannot give it back.
    ASSERT_EQ(chown(dir.file("out.d88").c_str(), 0, d88test::kNobody), 0);
    fs::permissions(dir.file("out.d88"), fs::perms(0664));
    d88test::RunOptions asNobody;
    asNobody.unprivileged = true;
    put = runIn(D88PUT_PATH, dir, {"-o", "out.d88", image, "MAIN"}, asNobody);
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err, "d88put: cannot write out.d88: its owner cannot be kept (Operation not permitted)\n");
    EXPECT_EQ(d88test::readFile(dir.file("out.d88")), older);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"MAIN", "image.d88", "out.d88"}));

    put = runIn(D88PUT_PATH, dir, {"-o", "out.d88", image, "MAIN"});  // root keeps the owner
    EXPECT_EQ(put.exitCode, 0) << put.err;
    struct stat info {};
    ASSERT_EQ(stat(dir.file("out.d88").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, d88test::kNobody);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

// A cut file replaced keeps its group and mode wherever the folder's own group and set-group-ID
// bit would give a new file another group; the folders and files as a table of cases.
TEST(Owner, OfAReplacedCutFileIsKeptWhateverGroupTheFolderGivesNewFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder and files to another group";
    struct Case {
        const char* name;
        unsigned folderGroup;
        unsigned folderMode;
        unsigned fileGroup;
        unsigned fileMode;
    };
    const Case cases[] = {
        {"plain folder, file of the writer's group", 0, 0755, 0, 0640},
        {"plain folder, file of another group", 0, 0755, d88test::kNobody, 0604},
        {"set-group-ID folder of another group, file of the writer's group", d88test::kNobody, 02775, 0, 0644},
        {"set-group-ID folder of another group, file of that group", d88test::kNobody, 02775, d88test::kNobody, 0660},
        {"folder of another group without set-group-ID", d88test::kNobody, 0775, 0, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string out = dir.file("out");
        ASSERT_TRUE(fs::create_directory(out));
        ASSERT_EQ(chown(out.c_str(), 0, c.folderGroup), 0);
        ASSERT_EQ(chmod(out.c_str(), c.folderMode), 0);
        for (const char* name : kNames) {
            const std::string path = out + "/" + name;
            d88test::writeFile(path, Bytes(3, 0x01));
            ASSERT_EQ(chown(path.c_str(), 0, c.fileGroup), 0);
            ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        }
        const std::string image = dir.image(kDiskA);
        const RunResult cut = runIn(D88CUT_PATH, dir, {"-C", "out", "image.d88"});
        ASSERT_EQ(cut.exitCode, 0) << cut.err;
        const std::vector<Bytes> files = d88test::diskAFiles();
        for (std::size_t row = 0; row < files.size(); ++row) {
            const char* name = kNames[row];
            struct stat info {};
            ASSERT_EQ(stat((out + "/" + name).c_str(), &info), 0);
            EXPECT_EQ(d88test::readFile(out + "/" + name), files[row]) << name;
            EXPECT_EQ(info.st_gid, c.fileGroup) << name;
            EXPECT_EQ(info.st_mode & 07777, c.fileMode) << name;
        }
    }
}

// A POSIX access ACL as the kernel stores it: user::rw- user:65534:rw- group::r-- mask::rw- other::---.
Bytes accessAcl() {
    const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        return Bytes{static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                     static_cast<std::uint8_t>(permissions), static_cast<std::uint8_t>(permissions >> 8),
                     static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                     static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
    };
    constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
    return d88test::concat({Bytes{2, 0, 0, 0}, entry(0x01, 6, kUndefined), entry(0x02, 6, d88test::kNobody),
                            entry(0x04, 4, kUndefined), entry(0x10, 6, kUndefined), entry(0x20, 0, kUndefined)});
}

Bytes attribute(const std::string& path, const char* name) {
    Bytes value(4096);
    const ssize_t length = getxattr(path.c_str(), name, value.data(), value.size());
    if (length < 0) return {};
    value.resize(static_cast<std::size_t>(length));
    return value;
}

// The ACL and the user's attributes of a replaced file go to the new one, so access is never
// wider than before; attributes that cannot be set refuse the write.
TEST(Attributes, AclAndUserAttributesAreKept) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    const std::string target = dir.file("OP");
    d88test::writeFile(target, Bytes(5, 0x07));
    fs::permissions(target, fs::perms(0660));
    const Bytes acl = accessAcl();
    if (setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the temporary directory's file system has no POSIX ACLs: " << std::strerror(errno);
    if (setxattr(target.c_str(), "user.origin", "disk 3", 6, 0) != 0)
        GTEST_SKIP() << "the temporary directory's file system has no user attributes: " << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);

    const RunResult failed = runFailing(dir, {"d88cut", image}, Call::extendedAttributes, EIO);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err.substr(0, failed.err.find('\n') + 1),
              "d88cut: cannot write OP: its extended attributes cannot be kept (Input/output error)\n");
    EXPECT_EQ(d88test::readFile(target), Bytes(5, 0x07));

    const RunResult cut = runIn(D88CUT_PATH, dir, {image});
    EXPECT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_EQ(d88test::readFile(target), d88test::diskAFiles()[0]);
    EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl);
    EXPECT_EQ(attribute(target, "user.origin"), (Bytes{'d', 'i', 's', 'k', ' ', '3'}));
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
}

}  // namespace

namespace {

// The system's file system, noting the mode of each temporary file when it is created and just
// before it is renamed into place: "create MODE", "rename MODE".
class ModeLog final : public platform::FileSystem {
public:
    std::vector<std::string> noted;

    int createTemporary(platform::File directory, const char* path, const char* replacing, platform::File& file,
                        platform::Pending& pending) override {
        const int error = FileSystem::createTemporary(directory, path, replacing, file, pending);
        if (error == 0) note("create", path);
        return error;
    }
    int replaceWithTemporary(platform::File directory, const char* temporary, const char* target,
                             platform::Pending& pending) override {
        note("rename", temporary);
        return FileSystem::replaceWithTemporary(directory, temporary, target, pending);
    }
    int placeTemporary(platform::File directory, const char* temporary, const char* target,
                       platform::Pending& pending) override {
        note("rename", temporary);
        return FileSystem::placeTemporary(directory, temporary, target, pending);
    }

private:
    void note(const char* what, const char* path) {
        struct stat info {};
        char mode[8] = "?";
        if (stat(path, &info) == 0) std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        noted.push_back(std::string(what) + " " + mode);
    }
};

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// Nobody else can open a temporary file while its bytes are written: it is made for its
// writer alone, and takes the mode of the file it replaces (or of a plain create) only when
// whole, just before the rename.
TEST(TemporaryFile, IsPrivateUntilItIsWhole) {
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    const std::string fresh = octal(platform::creationMode());
    ModeLog files;
    // New files, then files that exist with modes wider than the writer's own.
    ASSERT_EQ(runThrough(dir, {"d88cut", "image.d88"}, files).exitCode, 0);
    for (const char* name : kNames) ASSERT_EQ(chmod(dir.file(name).c_str(), 0646), 0);
    ASSERT_EQ(runThrough(dir, {"d88cut", "image.d88"}, files).exitCode, 0);
    ASSERT_EQ(chmod(image.c_str(), 0604), 0);
    // A changed MAIN: one that the disk already holds would not rewrite the image at all.
    Bytes main = d88test::diskAFiles()[1];
    main[9] ^= 0x01;
    d88test::writeFile(dir.file("MAIN"), main);
    ASSERT_EQ(runThrough(dir, {"d88put", "image.d88", "MAIN"}, files).exitCode, 0);

    std::vector<std::string> expected;
    for (int file = 0; file < 4; ++file) expected.insert(expected.end(), {"create 0600", "rename " + fresh});
    for (int file = 0; file < 4; ++file) expected.insert(expected.end(), {"create 0600", "rename 0646"});
    expected.insert(expected.end(), {"create 0600", "rename 0604"});
    EXPECT_EQ(files.noted, expected);
    platform::Ownership ownership;
    ASSERT_EQ(platform::inspectFile(image, ownership), 0);
    EXPECT_EQ(ownership.mode, 0604u);
}

// In a sticky, world-writable directory, a link another user planted with an output's name is
// refused, whatever the kernel's protected_symlinks setting; the caller's own links, and links
// of the directory's owner, are written through.
TEST(SharedDirectory, LinkOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as another user";
    TempDir dir;
    const std::string image = dir.image(kDiskA);
    const std::string shared = dir.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.file("bashrc");
    d88test::writeFile(victim, Bytes{'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink(victim.c_str(), (shared + "/OP").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/OP").c_str(), d88test::kNobody, d88test::kNobody), 0);
    ASSERT_EQ(symlink(dir.file("new").c_str(), (shared + "/MAIN").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/MAIN").c_str(), d88test::kNobody, d88test::kNobody), 0);
    // The caller's own link is followed as before.
    ASSERT_EQ(symlink(dir.file("mine").c_str(), (shared + "/SUB").c_str()), 0);

    d88test::RunOptions options;
    options.workDir = shared;
    const RunResult cut = d88test::runProgram(D88CUT_PATH, {"d88cut", image}, options);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.err,
              "d88cut: cannot write OP: it is a link in a shared directory that belongs to another user\n"
              "d88cut: cannot write MAIN: it is a link in a shared directory that belongs to another user\n");
    EXPECT_EQ(d88test::readFile(victim), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(fs::exists(dir.file("new")));
    EXPECT_EQ(d88test::readFile(dir.file("mine")), d88test::diskAFiles()[2]);
    // The same links in a directory that is not shared are written through.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    EXPECT_EQ(d88test::runProgram(D88CUT_PATH, {"d88cut", image}, options).exitCode, 0);
    EXPECT_EQ(d88test::readFile(victim), d88test::diskAFiles()[0]);
}

}  // namespace

namespace {

// Where the kernel offers no rename that refuses to replace, a hard link lands the file: one
// that another program created just before is kept all the same.
TEST(NoClobber, AFileCreatedJustBeforeAHardLinkLandsIsKept) {
    TempDir dir;
    dir.image(kDiskA);
    d88test::FaultyFileSystem files;
    files.fail(Call::landing, 1, EINVAL, true);
    // MAIN is the second file landed.
    files.before(Call::landing, 2, [&] { d88test::writeFile(dir.file("MAIN"), Bytes{'p', 'l', 'a', 'n', 't', 'e', 'd'}); });
    const RunResult cut = runThrough(dir, {"d88cut", "-n", "image.d88"}, files);
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(cut.err, "d88cut: warning: MAIN exists and differs from disk 0's; kept\n");
    EXPECT_EQ(d88test::readFile(dir.file("MAIN")), Bytes({'p', 'l', 'a', 'n', 't', 'e', 'd'}));
    EXPECT_EQ(d88test::readFile(dir.file("ED")), d88test::diskAFiles()[3]);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ED", "MAIN", "OP", "SUB", "image.d88"}));
}

// Another user who may write the parent of the output directory replaces that directory by a
// link to a folder of theirs, and moves the file being written there, just before its rename:
// nothing lands outside the directory the cut opened, now or for the files after it, which go
// into that very directory under its new name.
TEST(DirectoryReplaced, UnderACutRedirectsNothing) {
    TempDir dir;
    dir.image(kDiskA);
    fs::create_directory(dir.file("out"));
    fs::create_directory(dir.file("other"));
    d88test::FaultyFileSystem files;
    // The folder becomes a link to theirs, and the temporary file goes there too.
    files.before(Call::rename, 1, [&] {
        fs::rename(dir.file("out"), dir.file("out.moved"));
        fs::create_directory_symlink(dir.file("other"), dir.file("out"));
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.file("out.moved")))
            fs::rename(entry.path(), fs::path(dir.file("other")) / entry.path().filename());
    });
    const RunResult cut = runThrough(dir, {"d88cut", "-C", "out", "image.d88"}, files);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.err, "d88cut: cannot write out/OP: No such file or directory\n");
    for (const char* name : kNames) EXPECT_FALSE(fs::exists(dir.file("other/") + name)) << name << " landed outside";
    const std::vector<Bytes> expected = d88test::diskAFiles();
    for (int at = 1; at < 4; ++at) EXPECT_EQ(d88test::readFile(dir.file("out.moved/") + kNames[at]), expected[at]);
}

}  // namespace
