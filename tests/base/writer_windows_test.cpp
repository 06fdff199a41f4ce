// The descriptor writer on Windows: a pipe and a file get the UTF-8 bytes, a
// console gets the characters.
#include "base/writer.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include "base/win32.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

// Holds letters that take several bytes in UTF-8 and line feeds that a text-mode descriptor would
// widen, so a change of encoding or of line ends shows.
const std::string kText = "Откройте настройку Velnor: http://127.0.0.1:53211/#token\nClaude Code: не подключён ✓\n";

TEST(DescriptorWriterWindows, APipeGetsTheUtf8Bytes) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // Asks for a 64 KiB buffer, far more than the text, so the write can finish although nothing
  // reads until afterwards.
  ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 1 << 16));
  SystemHandle reader(read);
  const int fd = descriptorFor(write, false);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(DescriptorWriter(fd).write(kText).ok());
  ::_close(fd);
  // The 16 spare bytes let added output, such as a carriage return on each line, show up in the
  // comparison instead of being cut off.
  std::string got(kText.size() + 16, '\0');
  DWORD n = 0;
  ASSERT_TRUE(::ReadFile(read, got.data(), static_cast<DWORD>(got.size()), &n, nullptr));
  got.resize(n);
  EXPECT_EQ(got, kText);
}

TEST(DescriptorWriterWindows, AFileGetsTheUtf8Bytes) {
  support::TempDir dir;
  const std::string path = dir.join("out.txt");
  // Binary mode keeps the C runtime from turning \n into \r\n.
  const int fd = ::_wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(DescriptorWriter(fd).write(kText).ok());
  ::_close(fd);
  EXPECT_EQ(support::readFile(path), kText);
}

TEST(DescriptorWriterWindows, AConsoleGetsTheCharacters) {
  // The console the program runs in, or one of its own.
  ::FreeConsole();
  // A process can have just one console, so AllocConsole would fail had the old one not been
  // released first.
  if (!::AllocConsole()) GTEST_SKIP() << "no console can be made here (error " << ::GetLastError() << ")";
  // CONOUT$ names the console's screen buffer even when standard output is redirected.
  HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  // A code page under which UTF-8 bytes would show as other letters.
  ::SetConsoleOutputCP(866);
  // The cursor position before the write is where the line will start, and the text is read back
  // from there.
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!::GetConsoleScreenBufferInfo(console, &before)) {
    ::CloseHandle(console);
    ::FreeConsole();
    GTEST_SKIP() << "this console has no screen (wine makes none without a display)";
  }
  const int fd = descriptorFor(console, false);
  ASSERT_GE(fd, 0);
  const std::string line = "Claude Code: не подключён";
  ASSERT_TRUE(DescriptorWriter(fd).write(line).ok());
  std::wstring shown(64, L'\0');
  DWORD n = 0;
  ASSERT_TRUE(::ReadConsoleOutputCharacterW(console, shown.data(), static_cast<DWORD>(shown.size()),
                                            before.dwCursorPosition, &n));
  shown.resize(n);
  // Blank cells follow the text, so only its own length is compared. That length is in bytes, 36
  // for these 25 characters, which is why the cells are turned back into UTF-8 before the cut.
  EXPECT_EQ(narrow(shown).substr(0, line.size()), line);
  ::_close(fd);
  ::FreeConsole();
}

}  // namespace
}  // namespace velnor
