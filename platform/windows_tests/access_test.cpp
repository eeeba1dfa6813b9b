// The Windows side's promise for a file it replaces: the new file has the old one's access
// control list from its first moment and its hidden and system attributes, as a plain overwrite
// keeps them, and a new name gets what a plain create in its directory gets.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/d88_builder.h"
#include "tests/test_support.h"

namespace {

// A path as Windows takes it, from the UTF-8 the tests use.
std::wstring wide(const std::string& path) { return d88test::pathOf(path).wstring(); }

// Who may open path, as its access control list reads in SDDL; "" when it cannot be read.
std::wstring accessOf(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return L"";
    std::wstring result;
    LPWSTR text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr) != 0) {
        result = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

// The SDDL name of the user running the test.
std::wstring currentUser() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return L"";
    alignas(TOKEN_USER) unsigned char user[512];
    DWORD length = 0;
    const BOOL known = GetTokenInformation(token, TokenUser, user, sizeof user, &length);
    CloseHandle(token);
    LPWSTR sid = nullptr;
    if (known == 0 || ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid) == 0) return L"";
    std::wstring text = sid;
    LocalFree(sid);
    return text;
}

// Full access for this user alone, inherited from nowhere.
bool makePrivate(const std::string& path) {
    const std::wstring text = L"D:P(A;;FA;;;" + currentUser() + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr) == 0)
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    std::wstring name = wide(path);
    const DWORD set = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, list, nullptr);
    LocalFree(descriptor);
    return set == ERROR_SUCCESS;
}

TEST(WindowsAccess, AReplacedFileKeepsItsListAndANewOneGetsItsDirectorys) {
    d88test::TempDir dir;
    dir.image(d88test::diskA().build(), "disk.d88");
    std::ofstream(dir.file("OP"), std::ios::binary) << "an older OP";
    std::ofstream(dir.file("plain"), std::ios::binary) << "a plain new file";
    ASSERT_TRUE(makePrivate(dir.file("OP")));
    const std::wstring kept = accessOf(dir.file("OP"));
    const std::wstring plain = accessOf(dir.file("plain"));
    ASSERT_NE(kept, L"");
    // Wine derives a file's list from its POSIX mode and keeps no other: nothing to tell apart.
    if (kept == plain) GTEST_SKIP() << "this file system keeps no access control list of a file's own";

    const d88test::RunResult cut = d88test::runIn(D88CUT_PATH, dir, {"disk.d88"});
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_EQ(accessOf(dir.file("OP")), kept);
    EXPECT_EQ(accessOf(dir.file("MAIN")), plain);
    EXPECT_EQ(d88test::readFile(dir.file("OP")).size(), 34816u);
}

// A hidden or system file is replaced by one just as hidden or system; the others stay plain.
TEST(WindowsAttributes, AHiddenOrSystemFileStaysSo) {
    d88test::TempDir dir;
    dir.image(d88test::diskA().build(), "disk.d88");
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const struct {
        const char* name;
        DWORD attributes;
    } files[] = {{"OP", FILE_ATTRIBUTE_HIDDEN}, {"MAIN", FILE_ATTRIBUTE_SYSTEM}, {"SUB", kKept}};
    for (const auto& file : files) {
        std::ofstream(dir.file(file.name), std::ios::binary) << "an older " << file.name;
        ASSERT_NE(SetFileAttributesW(wide(dir.file(file.name)).c_str(), file.attributes), 0) << file.name;
        if ((GetFileAttributesW(wide(dir.file(file.name)).c_str()) & kKept) != file.attributes)
            GTEST_SKIP() << "this file system keeps no hidden or system attribute";
    }

    d88test::TempDir fresh;
    fresh.image(d88test::diskA().build(), "disk.d88");
    ASSERT_EQ(d88test::runIn(D88CUT_PATH, fresh, {"disk.d88"}).exitCode, 0);
    const d88test::RunResult cut = d88test::runIn(D88CUT_PATH, dir, {"disk.d88"});
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    for (const auto& file : files) {
        EXPECT_EQ(GetFileAttributesW(wide(dir.file(file.name)).c_str()) & kKept, file.attributes) << file.name;
        EXPECT_EQ(d88test::readFile(dir.file(file.name)), d88test::readFile(fresh.file(file.name))) << file.name;
    }
    EXPECT_EQ(GetFileAttributesW(wide(dir.file("ED")).c_str()) & kKept, 0u);
}

}  // namespace
