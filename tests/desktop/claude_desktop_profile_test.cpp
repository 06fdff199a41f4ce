/*
 * Checks how a saved model, a model catalogue, a base address and a helper path become the Claude
 * Desktop gateway configuration. The model list tests cover choice and order, and the refusal
 * tests cover the inputs that must yield no profile. The writing tests then compare whole files
 * with text built by gatewayFile, so member order, indentation and escaping are all fixed. One
 * writer makes a single file to import, the other an entry plus an index inside a library folder.
 */
#include "desktop/claude_desktop_profile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::readFile;
using support::TempDir;

// The base has to match a known candidate exactly: the refusal test below adds only a slash to it
// and expects an error.
const std::string kBase(baseCandidates()[1]);

// Names differ from ids, so a list built from names by mistake would not match.
std::vector<Model> catalogueOf(const std::vector<std::string>& ids) {
  std::vector<Model> out;
  for (const std::string& id : ids) out.push_back({id, "name of " + id});
  return out;
}

TEST(ClaudeDesktopModelList, SavedModelFirstThenTheOtherClaudeModelsInOrder) {
  const std::vector<Model> catalogue = catalogueOf(
      {"claude-a", "claude-embedding-1", "claude-b", "gpt-6-sol", "Claude-C", "claude-image-x", "claude-d"});
  struct Case {
    std::string saved;
    std::vector<std::string> list;
  };
  // With claude-b saved, it moves to the front and claude-a, Claude-C and claude-d follow in
  // catalogue order. Claude-C shows that the prefix matches in either case and that the id keeps
  // its spelling. A saved model that is filtered out or absent empties the whole list instead of
  // just losing its place.
  const Case cases[] = {
      {"claude-b", {"claude-b", "claude-a", "Claude-C", "claude-d"}},
      {"claude-a", {"claude-a", "claude-b", "Claude-C", "claude-d"}},
      {"gpt-6-sol", {}},           // not a Claude model
      {"claude-embedding-1", {}},  // not a chat model
      {"claude-z", {}},            // not offered by the key
      {" claude-a", {}},           // compared untrimmed
      {"", {}},
      {" \t\u00a0", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(claudeDesktopModelList(c.saved, catalogue), c.list) << c.saved;
  }
}

TEST(ClaudeDesktopModelList, HoldsAtMostTwoHundred) {
  std::vector<std::string> ids;
  for (int i = 0; i < 300; ++i) ids.push_back("claude-" + std::to_string(1000 + i));
  const std::vector<std::string> list = claudeDesktopModelList("claude-1150", catalogueOf(ids));
  // The saved model, then the first 199 others in catalogue order.
  std::vector<std::string> expected = {"claude-1150"};
  for (const std::string& id : ids) {
    if (id != "claude-1150" && expected.size() < 200) expected.push_back(id);
  }
  EXPECT_EQ(list, expected);
  // The ids claude-1000 to claude-1199 number 200; without the saved claude-1150 they fill the 199
  // remaining places, so claude-1199 comes last.
  EXPECT_EQ(list.back(), "claude-1199");
}

TEST(ClaudeDesktopProfile, RefusesUnusableParts) {
  const std::vector<Model> catalogue = catalogueOf({"claude-a"});
  using namespace std::string_literals;
  struct Case {
    std::string executable, base, saved, error;
  };
  // Each row spoils one part and keeps the rest valid. The paths are empty, relative, holding a
  // NUL byte and not valid UTF-8. The s suffix matters in the NUL row: a plain literal would end
  // at /usr/bin/vel, an ordinary absolute path. A bad base and a bad model share one message.
  const Case cases[] = {
      {"", kBase, "claude-a", "неверный путь к Velnor Connect"},
      {"bin/velnor", kBase, "claude-a", "неверный путь к Velnor Connect"},
      {"/usr/bin/vel\0nor"s, kBase, "claude-a", "неверный путь к Velnor Connect"},
      {"/usr/bin/vel\xffnor", kBase, "claude-a", "неверный путь к Velnor Connect"},
      {"/usr/bin/velnor", "https://evil.example", "claude-a", "неверные настройки подключения Claude Code"},
      {"/usr/bin/velnor", kBase + "/", "claude-a", "неверные настройки подключения Claude Code"},
      {"/usr/bin/velnor", kBase, "claude-gone", "неверные настройки подключения Claude Code"},
      {"/usr/bin/velnor", kBase, "  ", "неверные настройки подключения Claude Code"},
  };
  for (const Case& c : cases) {
    Result<ClaudeGatewayProfile> profile = claudeDesktopProfile(c.executable, c.base, c.saved, catalogue);
    ASSERT_FALSE(profile.ok()) << c.executable << " " << c.base << " " << c.saved;
    EXPECT_EQ(profile.error().text(), c.error);
  }
}

// The configuration file as it must be on disk, written out by hand.
std::string gatewayFile(const std::string& helperJSON, const std::vector<std::string>& models, bool isolated) {
  // The helper path arrives already quoted and escaped, so each test spells out the exact escapes
  // it expects. Only the isolated form carries deploymentMode, as its first member.
  std::string text = "{\n";
  if (isolated) text += "  \"deploymentMode\": \"3p\",\n";
  text += "  \"inferenceCredentialHelper\": " + helperJSON + ",\n" +
          "  \"inferenceCredentialHelperArgs\": [\n"
          "    \"desktop\",\n"
          "    \"credential\",\n"
          "    \"claude\"\n"
          "  ],\n"
          "  \"inferenceCredentialKind\": \"helper-script\",\n"
          "  \"inferenceGatewayAuthScheme\": \"bearer\",\n"
          "  \"inferenceGatewayBaseUrl\": \"" +
          kBase + "\",\n" + "  \"inferenceModels\": [\n";
  for (std::size_t i = 0; i < models.size(); ++i) {
    text += "    \"" + models[i] + "\"" + (i + 1 < models.size() ? ",\n" : "\n");
  }
  // The text ends at the brace with no newline, and the comparisons are exact.
  return text + "  ],\n  \"inferenceProvider\": \"gateway\"\n}";
}

TEST(WriteClaudeDesktopProfile, WritesTheImportableConfigurationWithoutDeploymentMode) {
  TempDir dir;
  const std::string path = dir.join("claude/Velnor.json");
  ASSERT_TRUE(writeClaudeDesktopProfile(path, "/Apps/R&D <velnor>", kBase, "claude-b",
                                        catalogueOf({"claude-a", "claude-b", "gpt-x"}))
                  .ok());
  // The saved claude-b leads although the catalogue has claude-a first, and gpt-x is left out.
  EXPECT_EQ(readFile(path), gatewayFile("\"/Apps/R\\u0026D \\u003cvelnor\\u003e\"", {"claude-b", "claude-a"}, false));
  EXPECT_EQ(support::modeOf(path), 0600);
}

TEST(WriteClaudeDesktopProfile, WritesNothingWhenTheConfigurationIsUnusable) {
  TempDir dir;
  const std::string path = dir.join("claude/Velnor.json");
  EXPECT_FALSE(writeClaudeDesktopProfile(path, "/velnor", kBase, "claude-gone", catalogueOf({"claude-a"})).ok());
  EXPECT_FALSE(readFile(path).has_value());
  // Not even the claude subfolder may appear, so the inputs have to be checked before anything is
  // created on disk.
  EXPECT_TRUE(support::listDir(dir.path()).empty());
}

TEST(WriteClaudeLaunchProfile, WritesTheAppliedLibraryEntry) {
  TempDir dir;
  const std::string library = dir.join("Claude-3p/configLibrary");
  // A file already in the library must keep its content, though the index below does not list it.
  support::writeFile(library + "/other.json", "{}");
  ASSERT_TRUE(writeClaudeLaunchProfile(library, "/opt/velnor", kBase, "claude-a", catalogueOf({"claude-a"})).ok());
  EXPECT_EQ(support::listDir(library),
            (std::vector<std::string>{"2a963a93-9db2-429c-a239-ef2f34602ceb.json", "_meta.json", "other.json"}));
  EXPECT_EQ(readFile(library + "/2a963a93-9db2-429c-a239-ef2f34602ceb.json"),
            gatewayFile("\"/opt/velnor\"", {"claude-a"}, true));
  // The same id serves as file name, appliedId and entry id; if they differed, the index would
  // point at no file.
  EXPECT_EQ(readFile(library + "/_meta.json"),
            "{\n"
            "  \"appliedId\": \"2a963a93-9db2-429c-a239-ef2f34602ceb\",\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"id\": \"2a963a93-9db2-429c-a239-ef2f34602ceb\",\n"
            "      \"name\": \"Velnor\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(readFile(library + "/other.json"), "{}");
}

TEST(WriteClaudeLaunchProfile, StopsBeforeTheIndexWhenTheEntryCannotBeWritten) {
  TempDir dir;
  const std::string library = dir.join("configLibrary");
  support::writeFile(dir.join("elsewhere.json"), "theirs");
  // Writing this file first makes the library folder, which the symlink needs.
  support::writeFile(library + "/keep", "");
  // The link sits exactly where the entry belongs. A writer that followed it would overwrite
  // elsewhere.json, so it has to refuse the link and leave the target alone.
  ASSERT_EQ(
      ::symlink(dir.join("elsewhere.json").c_str(), (library + "/2a963a93-9db2-429c-a239-ef2f34602ceb.json").c_str()),
      0);
  const Status status = writeClaudeLaunchProfile(library, "/opt/velnor", kBase, "claude-a", catalogueOf({"claude-a"}));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text(), "файл настроек является ссылкой");
  EXPECT_EQ(readFile(dir.join("elsewhere.json")), "theirs");
  // The index comes after the entry, so a failed entry leaves no index naming it.
  EXPECT_FALSE(readFile(library + "/_meta.json").has_value());
}

}  // namespace
}  // namespace velnor
