// velnor-child-probe: the child process of the Windows process tests. It tells
// what it was started with, or behaves as a client would, by its first word:
//
//   args FILE [WORD...]     writes each WORD as the C runtime split it, each
//                           followed by a zero byte, to FILE (UTF-8)
//   words FILE [WORD...]    the same, as the program's programArguments gives
//                           them
//   env NAME FILE           writes the value of the variable NAME to FILE
//   job FILE                writes "job" or "no job": whether it runs in a job
//   exit STATUS             ends with STATUS (decimal, or hexadecimal after 0x)
//   sleep FILE MS           writes its process id to FILE, then sleeps MS
//   foreground PROGRAM [ARGUMENT...]
//                           runs PROGRAM through the program's runInForeground
//                           and ends with 0 when it succeeded, else 1
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/win32.h"
#include "process/child_process.h"
#include "process/program_arguments.h"

namespace {

void writeTo(const std::wstring& file, const std::string& text) {
  std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using velnor::narrow;
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"args" && argc >= 3) {
    std::string words;
    for (int i = 3; i < argc; ++i) {
      words += narrow(argv[i]);
      words += '\0';
    }
    writeTo(argv[2], words);
    return 0;
  }
  if (mode == L"words" && argc >= 3) {
    std::string words;
    const std::vector<std::string> all = velnor::programArguments(0, nullptr);
    for (std::size_t i = 2; i < all.size(); ++i) {
      words += all[i];
      words += '\0';
    }
    writeTo(argv[2], words);
    return 0;
  }
  if (mode == L"env" && argc == 4) {
    writeTo(argv[3], velnor::environmentVariable(narrow(argv[2])).value_or("(unset)"));
    return 0;
  }
  if (mode == L"job" && argc == 3) {
    BOOL inJob = FALSE;
    ::IsProcessInJob(::GetCurrentProcess(), nullptr, &inJob);
    writeTo(argv[2], inJob ? "job" : "no job");
    return 0;
  }
  if (mode == L"exit" && argc == 3) return static_cast<int>(std::wcstoul(argv[2], nullptr, 0));
  if (mode == L"sleep" && argc == 4) {
    writeTo(argv[2], std::to_string(::GetCurrentProcessId()));
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    return 0;
  }
  if (mode == L"foreground" && argc >= 3) {
    std::vector<std::string> args;
    for (int i = 3; i < argc; ++i) args.push_back(narrow(argv[i]));
    const velnor::Status ran = velnor::runInForeground(narrow(argv[2]), args, velnor::environmentEntries());
    return ran ? 0 : 1;
  }
  return 2;
}
