// velnor-record-open: what the test build runs in place of the macOS `open`
// command. It appends one block per call to $HOME/open.log:
//
//   stdio: <in> <out> <err>      each "null" when that stream is the null device
//   <argument 1>
//   ...
//   <empty line>
//
// and exits with the number in $HOME/open.status (0 when there is no such file),
// so tests see the exact arguments and can make the opening fail.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* streamKind(int fd) {
  struct stat st, null;
  if (::fstat(fd, &st) != 0) return "closed";
  if (::stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev) return "null";
  return "other";
}

}  // namespace

int main(int argc, char** argv) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return 97;
  std::FILE* log = std::fopen((std::string(home) + "/open.log").c_str(), "a");
  if (log == nullptr) return 98;
  std::fprintf(log, "stdio: %s %s %s\n", streamKind(0), streamKind(1), streamKind(2));
  for (int i = 1; i < argc; ++i) std::fprintf(log, "%s\n", argv[i]);
  std::fprintf(log, "\n");
  if (std::fclose(log) != 0) return 99;
  int status = 0;
  if (std::FILE* file = std::fopen((std::string(home) + "/open.status").c_str(), "r")) {
    if (std::fscanf(file, "%d", &status) != 1) status = 96;
    std::fclose(file);
  }
  return status;
}
