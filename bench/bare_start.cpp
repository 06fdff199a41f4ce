// The start-up reference: a plain C++ program that prints one line through the
// standard library, built by the same CMake with the same flags as velnor.
#include <iostream>
#include <string>

int main() {
  std::string line = "Claude Code: не подключён\n";
  std::cout << line;
  return 0;
}
