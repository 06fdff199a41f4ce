// Private files on Windows: what mode 0600 and 0700 mean on POSIX is an access
// list that lets the user alone in and inherits nothing, read here straight
// from the system; a link in a file's place is refused as on POSIX.
#include "store/private_file.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "base/fs.h"
#include "base/win32.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::listDir;
using support::readFile;
using support::TempDir;
using support::writeFile;

std::vector<unsigned char> currentUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  ::CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<unsigned char> out(::GetLengthSid(sid));
  ::CopySid(static_cast<DWORD>(out.size()), out.data(), sid);
  return out;
}

// What the system holds for `path`: protected from inheritance, and the
// trustees of its entries, each an entry that allows.
struct AccessList {
  bool protectedFromInheritance = false;
  std::vector<std::vector<unsigned char>> allowed;
  int others = 0;  // entries that are not a plain allowing one
};

AccessList accessListOf(const std::string& path) {
  AccessList list;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = widen(path);
  EXPECT_EQ(::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  if (descriptor == nullptr) return list;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.protectedFromInheritance = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ::GetAce(dacl, i, &ace);
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      ++list.others;
      continue;
    }
    PSID sid = reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart);
    std::vector<unsigned char> bytes(::GetLengthSid(sid));
    ::CopySid(static_cast<DWORD>(bytes.size()), bytes.data(), sid);
    list.allowed.push_back(std::move(bytes));
  }
  ::LocalFree(descriptor);
  return list;
}

// Whether this system keeps the access list a file is made with. Wine does
// not: it makes one of the file's Linux permission bits, which say nothing of
// inheritance. The probe makes its file by hand, so that it says nothing of
// the program's own code.
bool systemKeepsAccessLists(const std::string& dir) {
  const std::vector<unsigned char> user = currentUserSid();
  LPWSTR sidText = nullptr;
  ::ConvertSidToStringSidW(const_cast<unsigned char*>(user.data()), &sidText);
  const std::wstring sddl = std::wstring(L"D:P(A;;FA;;;") + sidText + L")";
  ::LocalFree(sidText);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const std::string probe = dir + "/access-list-probe";
  ::CloseHandle(::CreateFileW(widen(probe).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, 0, nullptr));
  ::LocalFree(descriptor);
  const AccessList list = accessListOf(probe);
  ::DeleteFileW(widen(probe).c_str());
  return list.protectedFromInheritance && list.others == 0 &&
         list.allowed == std::vector<std::vector<unsigned char>>{user};
}

#define SKIP_WITHOUT_ACCESS_LISTS(dir)                                                               \
  if (!systemKeepsAccessLists(dir)) {                                                                \
    GTEST_SKIP() << "this system does not keep the access list a file is made with (wine does not)"; \
  }

void expectUserAlone(const std::string& path) {
  const AccessList list = accessListOf(path);
  EXPECT_TRUE(list.protectedFromInheritance) << path;
  EXPECT_EQ(list.others, 0) << path;
  EXPECT_EQ(list.allowed, std::vector<std::vector<unsigned char>>{currentUserSid()}) << path;
}

TEST(WritePrivateWindows, TheFileAndTheFoldersItMakesLetTheUserAloneIn) {
  TempDir dir;
  SKIP_WITHOUT_ACCESS_LISTS(dir.path());
  const std::string path = dir.join(".velnor/claude/connection.json");
  ASSERT_TRUE(writePrivate(path, "{}").ok());
  EXPECT_EQ(readFile(path), "{}");
  expectUserAlone(path);
  expectUserAlone(dir.join(".velnor/claude"));
  expectUserAlone(dir.join(".velnor"));
  // The status the program itself reads says the same.
  EXPECT_EQ(lstatPath(path)->mode, 0600);
  EXPECT_EQ(lstatPath(dir.join(".velnor"))->mode, 0700);
}

TEST(WritePrivateWindows, ReplacesAFileWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.join("settings.json");
  writeFile(path, "old, readable by the folder's users");
  ASSERT_TRUE(writePrivate(path, "new").ok());
  EXPECT_EQ(readFile(path), "new");
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(WritePrivateWindows, ReplacesAFileOfAnyAccessWithOneForTheUserAlone) {
  TempDir dir;
  SKIP_WITHOUT_ACCESS_LISTS(dir.path());
  const std::string path = dir.join("settings.json");
  writeFile(path, "old, readable by the folder's users");
  EXPECT_EQ(lstatPath(path)->mode, 0666);  // it inherited the folder's access
  ASSERT_TRUE(writePrivate(path, "new").ok());
  expectUserAlone(path);
}

TEST(WritePrivateWindows, ALinkInTheFilesPlaceIsRefused) {
  TempDir dir;
  const std::string target = dir.join("elsewhere.json");
  const std::string path = dir.join("connection.json");
  writeFile(target, "theirs");
  if (!::CreateSymbolicLinkW(widen(path).c_str(), widen(target).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "this system lets no one here make a symbolic link (error " << ::GetLastError() << ")";
  }
  if (::GetFileAttributesW(widen(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this system made no link though it said it did (wine 8 makes none)";
  }
  Result<FileInfo> link = lstatPath(path);
  ASSERT_TRUE(link.ok()) << link.error().text();
  EXPECT_TRUE(link->isLink);
  Status written = writePrivate(path, "ours");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().text(), kLinkRefused);
  EXPECT_EQ(readFile(target), "theirs");
  EXPECT_TRUE(lstatPath(path).ok() && lstatPath(path)->isLink);
}

TEST(MakePrivateDirWindows, NarrowsAnExistingFolderToTheUserAlone) {
  TempDir dir;
  SKIP_WITHOUT_ACCESS_LISTS(dir.path());
  const std::string folder = dir.join("cn-home");
  ASSERT_TRUE(::CreateDirectoryW(widen(folder).c_str(), nullptr));
  EXPECT_EQ(lstatPath(folder)->mode, 0777);
  ASSERT_TRUE(makePrivateDir(folder).ok());
  expectUserAlone(folder);
  EXPECT_EQ(lstatPath(folder)->mode, 0700);
}

}  // namespace
}  // namespace velnor
