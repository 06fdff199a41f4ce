// The program's words on Windows come from the wide command line, so that
// every character a user types arrives, not only those of the local code page.
#include "process/program_arguments.h"

#include <gtest/gtest.h>

#include "base/environment.h"
#include "process/child_process.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

TEST(ProgramArgumentsWindows, EveryCharacterOfEveryWordArrives) {
  support::TempDir dir;
  const std::string file = dir.join("words");
  const std::vector<std::string> words = {"run",    "claude",     "-p", "объясни этот репозиторий",
                                          "日本語", "say \"hi\"", ""};
  std::vector<std::string> args = {"words", file};
  args.insert(args.end(), words.begin(), words.end());
  ASSERT_TRUE(runAndWait(VELNOR_CHILD_PROBE, args, environmentEntries()).ok());
  std::vector<std::string> got;
  const std::string all = support::readFile(file).value_or("");
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    got.push_back(all.substr(start, end - start));
  }
  EXPECT_EQ(got, words);
}

}  // namespace
}  // namespace velnor
