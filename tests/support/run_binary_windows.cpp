// Windows: the program runs through CreateProcessW from a command line quoted
// as the C runtime splits it, with pipes for what it reads and prints.
#include <windows.h>

#include <thread>

#include <gtest/gtest.h>

#include "base/ascii.h"
#include "base/environment.h"
#include "base/win32.h"
#include "process/command_line_quoting.h"
#include "support/run_binary.h"

namespace velnor::support {

namespace {

// Windows matches variable names without regard to letter case.
bool sameName(std::string_view entry, std::string_view name) {
  // The size check keeps the index in range, and the "=" must follow the name directly:
  // "Path=C:\x" matches PATH, while "PATHEXT=.EXE" has an E at index 4 and does not.
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  return asciiLowered(entry.substr(0, name.size())) == asciiLowered(name);
}

// Reads `pipe` to its end into `out` (on a thread of its own).
void drain(HANDLE pipe, std::string& out) {
  // ReadFile fails once the last write handle of the pipe is closed and its data is read, and that
  // ends the loop.
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
}

}  // namespace

// Overridden names are left out of the copy whatever their letter case, then appended as the
// caller spelled them, so "Path" and "PATH" do not both end up in the result.
std::vector<std::string> environWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (const std::string& entry : environmentEntries()) {
    bool replaced = false;
    for (const auto& [name, value] : overrides) {
      if (sameName(entry, name)) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : overrides) {
    if (value != kUnset) env.push_back(name + "=" + value);
  }
  return env;
}

RunResult runProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  RunResult result;
  // Both ends of each pipe are created inheritable. The ends we keep are made non-inheritable
  // below, since a child holding the write end of its own input would never see it end.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr, errRead = nullptr,
         errWrite = nullptr;
  if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) || !::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    ADD_FAILURE() << "cannot make pipes";
    return result;
  }
  SystemHandle ownIn(inWrite), ownOut(outRead), ownErr(errRead);
  SystemHandle childIn(inRead), childOut(outWrite), childErr(errWrite);
  ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = inRead;
  info.hStdOutput = outWrite;
  info.hStdError = errWrite;
  // CreateProcessW may modify the command line in place, so it gets the buffer of a writable
  // string.
  std::wstring commandLine = widen(programCommandLine(path, args));
  // Each entry ends in a NUL and one more closes the block: A=1 and B=2 become "A=1\0B=2\0\0".
  // With an empty options.env the block goes unused, and a null pointer gives the child our
  // environment.
  std::wstring block;
  for (const std::string& entry : options.env) {
    block += widen(entry);
    block += L'\0';
  }
  block += L'\0';
  const std::wstring cwd = widen(options.cwd);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(widen(path).c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        options.env.empty() ? nullptr : block.data(), cwd.empty() ? nullptr : cwd.c_str(), &info,
                        &process)) {
    ADD_FAILURE() << "cannot start " << path << ": error " << ::GetLastError();
    return result;
  }
  SystemHandle child(process.hProcess), thread(process.hThread);
  // Our copies of the child's ends are released here; while they stayed open, the drain threads
  // would never reach the end of the pipes.
  childIn = SystemHandle();
  childOut = SystemHandle();
  childErr = SystemHandle();

  // The readers start before the input is written, because that write blocks when the pipe is
  // full, and a child stuck on unread output would never empty it.
  std::thread readOut(drain, outRead, std::ref(result.out));
  std::thread readErr(drain, errRead, std::ref(result.err));
  DWORD written = 0;
  if (!options.input.empty()) {
    ::WriteFile(inWrite, options.input.data(), static_cast<DWORD>(options.input.size()), &written, nullptr);
  }
  // Giving up the write end is what tells the child that its input has ended.
  ownIn = SystemHandle();
  if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeoutSeconds) * 1000) != WAIT_OBJECT_0) {
    // TerminateProcess returns before the process is gone, so a second wait follows; the exit code
    // read later is then the 1 passed here.
    ADD_FAILURE() << path << " ran longer than " << options.timeoutSeconds << " s";
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  // The threads write into result through references, so both must finish before it is returned.
  readOut.join();
  readErr.join();
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  // A crash shows up as a negative exit code, since an access violation, 0xC0000005, becomes
  // -1073741819; signal stays 0.
  result.exitCode = static_cast<int>(code);
  return result;
}

RunResult runVelnor(const std::vector<std::string>& args, const RunOptions& options) {
  return runProgram(VELNOR_BINARY, args, options);
}

}  // namespace velnor::support
