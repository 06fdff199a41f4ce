// The Windows command line as text: every word comes back as it went in when
// the C runtime splits the line, and a batch file gets no word that cmd.exe
// would read as anything but text.
#include "process/command_line_quoting.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(QuoteArgument, QuotesOnlyWhatNeedsItAndEscapesQuotesAndTheirBackslashes) {
  struct Case {
    std::string word, quoted;
  };
  const Case cases[] = {
      {"--model", "--model"},
      {"C:\\dir\\file", "C:\\dir\\file"},  // backslashes alone are literal
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},                            // a backslash before a quote doubles, then escapes it
      {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},  // so does one before the closing quote
      {"model_providers.velnor.base_url=\"https://x/v1\"", "\"model_providers.velnor.base_url=\\\"https://x/v1\\\"\""},
      {"привет мир", "\"привет мир\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteArgument(c.word), c.quoted) << c.word;
}

TEST(ProgramCommandLine, QuotesTheProgramAsArgumentZeroAndEachWord) {
  EXPECT_EQ(programCommandLine("C:/Program Files/codex.exe", {"-c", "a b", ""}),
            "\"C:/Program Files/codex.exe\" -c \"a b\" \"\"");
}

TEST(IsBatchFile, NamesEndingInBatOrCmdInAnyCase) {
  EXPECT_TRUE(isBatchFile("C:/npm/claude.cmd"));
  EXPECT_TRUE(isBatchFile("C:/npm/CLAUDE.CMD"));
  EXPECT_TRUE(isBatchFile("run.Bat"));
  EXPECT_FALSE(isBatchFile("C:/npm/claude.exe"));
  EXPECT_FALSE(isBatchFile("C:/npm/claude"));
  EXPECT_FALSE(isBatchFile("cmd"));
  EXPECT_FALSE(isBatchFile("C:/x.cmd/claude.exe"));
}

TEST(BatchCommandLine, EveryWordInQuotesBehindTheInterpretersSwitches) {
  Result<std::string> line = batchCommandLine("C:\\Windows\\system32\\cmd.exe", "C:/npm/codex.cmd",
                                              {"-c", "model_provider=\"velnor\"", "a & b | c > d < e ^ (f)",
                                               "say \"hi\" & calc", "a\\\"b", "dir\\", "", "привет"});
  ASSERT_TRUE(line.ok()) << line.error().text();
  EXPECT_EQ(*line,
            "\"C:\\Windows\\system32\\cmd.exe\" /d /e:on /v:off /s /c \"\"C:/npm/codex.cmd\" \"-c\" "
            "\"model_provider=\"\"velnor\"\"\" \"a & b | c > d < e ^ (f)\" \"say \"\"hi\"\" & calc\" \"a\\\\\"\"b\" "
            "\"dir\\\\\" \"\" \"привет\"\"");
}

TEST(BatchCommandLine, RefusesWhatCmdWouldReadAsMoreThanText) {
  const std::string refusal =
      "командному файлу нельзя безопасно передать аргумент со знаком процента или переводом строки";
  struct Case {
    std::string script;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"C:/npm/claude.cmd", {"%PATH%"}},  // replaced inside quotes too
      {"C:/npm/claude.cmd", {"100%"}},
      {"C:/npm/claude.cmd", {"first\nsecond"}},  // a line break ends the command
      {"C:/npm/claude.cmd", {"first\rsecond"}},
      {"C:/npm/claude.cmd", {std::string("a\0b", 3)}},
      {"C:/100%/claude.cmd", {}},  // the script's own path is read the same way
  };
  for (const Case& c : cases) {
    Result<std::string> line = batchCommandLine("cmd.exe", c.script, c.args);
    ASSERT_FALSE(line.ok()) << c.script;
    EXPECT_EQ(line.error().text(), refusal);
  }
}

TEST(BatchCommandLine, RefusesALineLongerThanCmdReads) {
  Result<std::string> empty = batchCommandLine("cmd.exe", "x.cmd", {""});
  ASSERT_TRUE(empty.ok());
  const std::size_t room = 8191 - empty->size();
  EXPECT_EQ(batchCommandLine("cmd.exe", "x.cmd", {std::string(room, 'a')})->size(), 8191U);
  EXPECT_TRUE(batchCommandLine("cmd.exe", "x.cmd", {std::string(room, 'a')}).ok());
  Result<std::string> tooLong = batchCommandLine("cmd.exe", "x.cmd", {std::string(room + 1, 'a')});
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error().text(), "командному файлу нельзя передать такую длинную строку аргументов");
}

}  // namespace
}  // namespace velnor
