#include <sys/stat.h>

#include "desktop/desktop_action.h"

namespace velnor {

// The credential helper prints the key; it may only go into the pipe or socket the
// desktop application reads, never onto a terminal or into a regular file.
Status requireDesktopCredentialPipe(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return {};
  return Error("вывод ключа доступен только через канал помощника авторизации приложения");
}

}  // namespace velnor
