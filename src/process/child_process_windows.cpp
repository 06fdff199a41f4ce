// Windows: children started with CreateProcessW from a command line quoted as
// the C runtime reads it, a batch file through the system's cmd.exe, and the
// foreground child kept in a job object while the program waits for it.
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "base/system_error.h"
#include "base/win32.h"
#include "process/child_process.h"
#include "process/command_line_quoting.h"
#include "process/child_end.h"

namespace velnor {

namespace {

// A console program that Ctrl+C or Ctrl+Break ended exits with this status.
constexpr DWORD kControlCExit = 0xC000013A;

Status childEnd(DWORD code) {
  if (code == 0) return {};
  if (code == kControlCExit) return endedBySignalError(SIGINT);
  return exitStatusError(code);
}

std::wstring systemFolderFile(const wchar_t* name) {
  std::wstring dir(MAX_PATH, L'\0');
  const UINT n = ::GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  dir.resize(n < dir.size() ? n : 0);
  return dir + L"\\" + name;
}

// The environment block: each NAME=value ended by a zero, and one zero more.
std::wstring environmentBlock(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& entry : environment) {
    block += widen(entry);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// The three standard streams of a child, as inheritable copies that live as
// long as this object: only these reach the child (an explicit handle list).
class ChildStreamHandles {
 public:
  explicit ChildStreamHandles(ChildStreams streams) {
    if (streams == ChildStreams::nullDevice) {
      SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      nul_ = SystemHandle(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
      if (!nul_.valid()) {
        error_ = ::GetLastError();
        return;
      }
      for (HANDLE& h : handles_) h = nul_.get();
      list_.push_back(nul_.get());
      return;
    }
    const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE own = ::GetStdHandle(ids[i]);
      if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
      HANDLE copy = nullptr;
      if (!::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                             DUPLICATE_SAME_ACCESS)) {
        continue;  // a stream the program cannot pass on stays closed in the child
      }
      copies_[i] = SystemHandle(copy);
      handles_[i] = copy;
      list_.push_back(copy);
    }
  }

  unsigned long error() const { return error_; }
  HANDLE stream(int i) const { return handles_[i]; }
  std::vector<HANDLE>& list() { return list_; }

 private:
  SystemHandle nul_;
  SystemHandle copies_[3];
  HANDLE handles_[3] = {nullptr, nullptr, nullptr};
  std::vector<HANDLE> list_;
  unsigned long error_ = 0;
};

// Attributes that limit what the child inherits to `handles`.
class InheritedOnly {
 public:
  explicit InheritedOnly(std::vector<HANDLE>& handles) {
    if (handles.empty()) return;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      buffer_.clear();
      return;
    }
    made_ = true;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list);
      made_ = false;
      buffer_.clear();
    }
  }
  ~InheritedOnly() {
    if (made_) ::DeleteProcThreadAttributeList(get());
  }
  InheritedOnly(const InheritedOnly&) = delete;
  InheritedOnly& operator=(const InheritedOnly&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return made_ ? reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()) : nullptr;
  }

 private:
  std::vector<unsigned char> buffer_;
  bool made_ = false;
};

struct Started {
  SystemHandle process;
  SystemHandle thread;
  DWORD id = 0;
};

// Starts `path` with `args`, suspended when asked (so that it can join a job
// before it runs).
Result<Started> createChild(const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment, ChildStreams streams, bool suspended) {
  const std::string failed = "не удалось запустить " + path;
  std::wstring application = widen(path);
  std::string line;
  if (isBatchFile(path)) {
    // A batch file is the command interpreter's to run; the system's own, not
    // one that COMSPEC or the working folder names.
    application = systemFolderFile(L"cmd.exe");
    Result<std::string> batch = batchCommandLine(narrow(application), path, args);
    if (!batch) return Error::wrap(failed, batch.error());
    line = std::move(*batch);
  } else {
    line = programCommandLine(path, args);
  }
  std::wstring commandLine = widen(line);
  std::wstring block = environmentBlock(environment);

  ChildStreamHandles handles(streams);
  if (handles.error() != 0) return Error::wrap(failed, windowsError("open", "NUL", handles.error()));
  InheritedOnly inherited(handles.list());

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = handles.stream(0);
  info.StartupInfo.hStdOutput = handles.stream(1);
  info.StartupInfo.hStdError = handles.stream(2);
  info.lpAttributeList = inherited.get();
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | (suspended ? CREATE_SUSPENDED : 0);
  if (info.lpAttributeList != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;

  PROCESS_INFORMATION process{};
  const BOOL inherit = info.lpAttributeList != nullptr ? TRUE : FALSE;
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags, block.data(),
                        nullptr, reinterpret_cast<STARTUPINFOW*>(&info), &process)) {
    return Error::wrap(failed, errnoError(errnoFromWindows(::GetLastError())));
  }
  Started started;
  started.process = SystemHandle(process.hProcess);
  started.thread = SystemHandle(process.hThread);
  started.id = process.dwProcessId;
  return started;
}

Result<DWORD> waitForEnd(HANDLE process) {
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) {
    return errnoError(errnoFromWindows(::GetLastError()));
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return errnoError(errnoFromWindows(::GetLastError()));
  return code;
}

// Ignores the console's Ctrl+C and Ctrl+Break while it lives; a closing
// console or a logoff still ends the program (and so the job with the child).
BOOL WINAPI leaveToChild(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE; }

class ConsoleInterruptsLeft {
 public:
  ConsoleInterruptsLeft() : installed_(::SetConsoleCtrlHandler(leaveToChild, TRUE) != 0) {}
  ~ConsoleInterruptsLeft() {
    if (installed_) ::SetConsoleCtrlHandler(leaveToChild, FALSE);
  }
  ConsoleInterruptsLeft(const ConsoleInterruptsLeft&) = delete;
  ConsoleInterruptsLeft& operator=(const ConsoleInterruptsLeft&) = delete;

 private:
  bool installed_;
};

// A job object whose closing ends what is in it: should the program end
// first, its handle closes and the child goes with it.
Result<SystemHandle> childJob() {
  SystemHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return errnoError(errnoFromWindows(::GetLastError()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return errnoError(errnoFromWindows(::GetLastError()));
  }
  return job;
}

// Lets what the ended child started go on once the job is closed.
void releaseJob(HANDLE job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (handle_ != nullptr) {
    SystemHandle process(handle_);
    (void)waitForEnd(process.get());
  }
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) {
      SystemHandle process(handle_);
      (void)waitForEnd(process.get());
    }
    pid_ = std::exchange(other.pid_, -1);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Status ChildProcess::wait() {
  if (handle_ == nullptr) return Error("нет запущенного процесса");
  pid_ = -1;
  SystemHandle process(std::exchange(handle_, nullptr));
  Result<DWORD> code = waitForEnd(process.get());
  if (!code) return Error::wrap("ожидание " + path_, code.error());
  return childEnd(*code);
}

Result<ChildProcess> startProcess(const std::string& path, const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment, ChildStreams streams) {
  Result<Started> started = createChild(path, args, environment, streams, false);
  if (!started) return started.error();
  return ChildProcess(static_cast<pid_t>(started->id), path, started->process.release());
}

Status runInForeground(const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
  Result<SystemHandle> job = childJob();
  if (!job) return Error::wrap("не удалось запустить " + path, job.error());
  ConsoleInterruptsLeft interrupts;
  Result<Started> started = createChild(path, args, environment, ChildStreams::inherited, true);
  if (!started) return started.error();
  if (!::AssignProcessToJobObject(job->get(), started->process.get())) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(started->process.get(), 1);
    return Error::wrap("не удалось запустить " + path, errnoError(errnoFromWindows(error)));
  }
  ::ResumeThread(started->thread.get());
  Result<DWORD> code = waitForEnd(started->process.get());
  releaseJob(job->get());
  if (!code) return Error::wrap("ожидание " + path, code.error());
  return childEnd(*code);
}

void endBySignal(int signal) {
  if (signal == SIGINT || signal == SIGBREAK) ::ExitProcess(kControlCExit);
  std::_Exit(1);
}

}  // namespace velnor
