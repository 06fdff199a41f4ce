// The start-up reference: a C++ program that prints one line, built like velnor.
#include <cstdio>

int main() {
  std::fputs("Claude Code: не подключён\n", stdout);
  return 0;
}
