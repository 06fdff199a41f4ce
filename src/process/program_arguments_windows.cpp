// Windows: CommandLineToArgvW splits the wide command line as the C runtime does.
#include <windows.h>

#include <shellapi.h>

#include "base/win32.h"
#include "process/program_arguments.h"

namespace velnor {

std::vector<std::string> programArguments(int, char**) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) return {};
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(narrow(words[i]));
  ::LocalFree(words);
  return out;
}

}  // namespace velnor
