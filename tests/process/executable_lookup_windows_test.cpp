// Windows PATH lookup: ";" between the entries, the names of PATHEXT in their
// order within each entry, the entries in theirs, and never a relative entry.
#include "process/executable_lookup.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/win32.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::TempDir;
using support::writeFile;

// Sets PATHEXT (unset for nothing) while it lives.
class ScopedPathExt {
 public:
  explicit ScopedPathExt(const char* value) {
    wchar_t buffer[1024];
    const DWORD n = ::GetEnvironmentVariableW(L"PATHEXT", buffer, 1024);
    if (n > 0 && n < 1024) previous_ = std::wstring(buffer, n);
    ::SetEnvironmentVariableW(L"PATHEXT", value == nullptr ? nullptr : widen(value).c_str());
  }
  ~ScopedPathExt() { ::SetEnvironmentVariableW(L"PATHEXT", previous_ ? previous_->c_str() : nullptr); }

 private:
  std::optional<std::wstring> previous_;
};

TEST(FindExecutableWindows, TriesEachEntryWithEachExtensionInOrder) {
  TempDir a, b;
  writeFile(a.join("claude.cmd"), "@echo off\r\n");
  writeFile(b.join("claude.exe"), "");
  writeFile(b.join("codex.cmd"), "");
  writeFile(b.join("codex.exe"), "");
  writeFile(b.join("aider"), "#!/bin/sh\n");              // no extension: not a Windows program
  std::filesystem::create_directory(b.join("qwen.exe"));  // a folder by that name is no program
  struct Case {
    const char* pathext;  // nullptr: unset
    std::string name, searchPath;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {nullptr, "claude", a.path() + ";" + b.path(), a.join("claude.cmd")},  // the entry's order first
      {nullptr, "claude", b.path() + ";" + a.path(), b.join("claude.exe")},
      {nullptr, "codex", b.path(), b.join("codex.exe")},  // .EXE comes before .CMD by default
      {".CMD;.EXE", "codex", b.path(), b.join("codex.cmd")},
      {".cmd", "codex", b.path(), b.join("codex.cmd")},
      {nullptr, "codex", "\"" + b.path() + "\"", b.join("codex.exe")},  // an entry may stand in quotes
      {nullptr, "codex", b.path() + "/", b.join("codex.exe")},
      {nullptr, "aider", b.path(), std::nullopt},
      {nullptr, "qwen", b.path(), std::nullopt},
      {nullptr, "claude", "", std::nullopt},
      {nullptr, "claude", ";;", std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedPathExt pathext(c.pathext);
    EXPECT_EQ(findExecutable(c.name, c.searchPath), c.found) << c.name << " in " << c.searchPath;
  }
}

TEST(FindExecutableWindows, RefusesAFirstMatchInARelativeEntry) {
  TempDir a;
  writeFile(a.join("tools/codex.exe"), "");
  writeFile(a.join("codex.exe"), "");
  const std::wstring previous = [] {
    wchar_t buffer[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, buffer);
    return std::wstring(buffer);
  }();
  ASSERT_TRUE(::SetCurrentDirectoryW(widen(a.path()).c_str()));
  ScopedPathExt pathext(nullptr);
  EXPECT_EQ(findExecutable("codex", "tools;" + a.path()), std::nullopt);
  EXPECT_EQ(findExecutable("codex", ".;" + a.path()), std::nullopt);
  EXPECT_EQ(findExecutable("codex", "nothing-here;" + a.path()), a.join("codex.exe"));
  ::SetCurrentDirectoryW(previous.c_str());
}

}  // namespace
}  // namespace velnor
