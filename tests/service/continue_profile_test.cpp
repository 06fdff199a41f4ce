/*
 * Checks the text of the managed Continue profile, the YAML quoting inside it, and the save and
 * disconnect that swap it with the user's own file. The text tests compare strings only; the file
 * tests work in a temporary home and look at the live profile, the kept original and the generated
 * copy together. A save fills all three, a later save replaces the profile and its generated copy
 * but not the original, and a disconnect puts the original back and removes the other two. The
 * remaining tests disturb that cycle with hand edits, links and a copy that cannot be written, and
 * expect the user's data to survive.
 */
#include "service/continue_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/fs.h"
#include "store/private_file.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::currentState;

using support::listDir;
using support::modeOf;
using support::ScopedHome;
using support::writeFile;

constexpr std::string_view kEditedOnSave =
    "профиль Continue изменён после подключения; сохраните его и отключите Velnor перед повторной настройкой";
// Only the start of the message: the path of the kept original follows it, so the test appends
// that path before comparing.
constexpr std::string_view kEditedOnRestore =
    "профиль Continue изменён вручную; автоматическое восстановление остановлено. Исходный профиль: ";

constexpr std::string_view kKey = "vn-test-key-0123456789";
// Holds no path, because the profile text adds "/v1" to the base itself.
constexpr std::string_view kBase = "https://127.0.0.1:47611";

TEST(ContinueProfileText, IsTheElevenManagedLines) {
  // The whole text is compared, so a changed space or line order fails here. The key contains a
  // quote to show the escape: vn-abc"123 becomes "vn-abc\"123". The bytes C2 B7 are a UTF-8 middle
  // dot and stay as they are. The write-failure tests recognise a managed profile by the start of
  // the first line, so a change to that wording affects them too.
  EXPECT_EQ(continueProfile("vn-abc\"123", "openai/gpt-5.1", "https://api.velnor.ai"),
            "# Managed by Velnor Connect. Previous profile is preserved for disconnect.\n"
            "name: Velnor\n"
            "version: 1.0.0\n"
            "schema: v1\n"
            "models:\n"
            "  - name: \"Velnor \xC2\xB7 openai/gpt-5.1\"\n"
            "    provider: openai\n"
            "    model: \"openai/gpt-5.1\"\n"
            "    apiBase: \"https://api.velnor.ai/v1\"\n"
            "    apiKey: \"vn-abc\\\"123\"\n"
            "    roles: [chat, edit, apply]\n");
}

// The Continue CLI's copy: the same lines and quoting, but the key is left to
// the CLI's environment, so the file holds no secret.
TEST(ContinueProfileText, TheCliCopyNamesTheKeyVariableInsteadOfTheKey) {
  // No key is passed in at all, and the apiKey value stands outside the quoting, unlike the model
  // name, which is escaped in both places it appears.
  EXPECT_EQ(continueCliConfig("a\"b", "https://api.velnor.ai"),
            "# Managed by Velnor Connect. Previous profile is preserved for disconnect.\n"
            "name: Velnor\n"
            "version: 1.0.0\n"
            "schema: v1\n"
            "models:\n"
            "  - name: \"Velnor \xC2\xB7 a\\\"b\"\n"
            "    provider: openai\n"
            "    model: \"a\\\"b\"\n"
            "    apiBase: \"https://api.velnor.ai/v1\"\n"
            "    apiKey: ${{ secrets.VELNOR_API_KEY }}\n"
            "    roles: [chat, edit, apply]\n");
}

TEST(ContinueProfileText, QuotesEveryValue) {
  const std::string text = continueProfile("k\\", "a\"b\n", "https://h\t");
  EXPECT_NE(text.find("  - name: \"Velnor \xC2\xB7 a\\\"b\\n\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    model: \"a\\\"b\\n\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    apiBase: \"https://h\\t/v1\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    apiKey: \"k\\\\\"\n"), std::string::npos) << text;
}

struct QuoteCase {
  std::string_view name;
  std::string_view in;
  std::string_view out;  // without the enclosing quotes
};

TEST(YamlQuote, EscapesWhatIsNotPrintable) {
  using namespace std::string_view_literals;
  const QuoteCase cases[] = {
      {"plain", "gpt-5.1 mini", "gpt-5.1 mini"},
      {"empty", "", ""},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
      {"named controls", "\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v"},
      {"other C0 controls", "\x00\x01\x1b\x1f"sv, "\\x00\\x01\\x1b\\x1f"},
      {"delete", "a\x7f", "a\\x7f"},
      {"stray continuation byte", "\x80z", "\\x80z"},
      {"invalid lead byte", "\xff\xfe", "\\xff\\xfe"},
      {"truncated at the end", "a\xd0", "a\\xd0"},
      {"truncated in the middle", "\xe2\x82z", "\\xe2\\x82z"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"C1 next line U+0085",
       "a\xc2\x85"
       "b",
       "a\\u0085b"},
      {"no-break space U+00A0", "\xc2\xa0", "\\u00a0"},
      {"soft hyphen U+00AD", "\xc2\xad", "\\u00ad"},
      {"zero-width space U+200B", "\xe2\x80\x8b", "\\u200b"},
      {"right-to-left override U+202E", "\xe2\x80\xae", "\\u202e"},
      {"line separator U+2028", "\xe2\x80\xa8", "\\u2028"},
      {"paragraph separator U+2029", "\xe2\x80\xa9", "\\u2029"},
      {"ideographic space U+3000", "\xe3\x80\x80", "\\u3000"},
      {"private use U+E000", "\xee\x80\x80", "\\ue000"},
      {"byte order mark U+FEFF", "\xef\xbb\xbf", "\\ufeff"},
      {"noncharacter U+FFFF", "\xef\xbf\xbf", "\\uffff"},
      {"tag character U+E0041", "\xf3\xa0\x81\x81", "\\U000e0041"},
      {"plane 15 private use U+F0000", "\xf3\xb0\x80\x80", "\\U000f0000"},
      {"noncharacter U+1FFFE", "\xf0\x9f\xbf\xbe", "\\U0001fffe"},
      {"middle dot", "Velnor \xc2\xb7 m", "Velnor \xc2\xb7 m"},
      {"Cyrillic", "\xd0\xbc\xd0\xbe\xd0\xb4\xd0\xb5\xd0\xbb\xd1\x8c",
       "\xd0\xbc\xd0\xbe\xd0\xb4\xd0\xb5\xd0\xbb\xd1\x8c"},
      {"CJK and an astral emoji", "\xe6\xa8\xa1\xf0\x9f\x98\x80", "\xe6\xa8\xa1\xf0\x9f\x98\x80"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(yamlQuote(c.in), "\"" + std::string(c.out) + "\"") << c.name;
  }
}

// The three files of the protocol, as they are on disk.
struct Files {
  // A missing file is nullopt and an empty one is "". The difference matters for the original,
  // where an empty file records that the user had no profile.
  std::optional<std::string> profile, original, generated;
  bool operator==(const Files&) const = default;
};

Files files() {
  return {support::readFile(currentState().continueProfile()), support::readFile(currentState().continueOriginal()),
          support::readFile(currentState().continueGenerated())};
}

class ContinueProfileFiles : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees files another one left. The
  // paths from currentState() are expected under this home.
  ScopedHome home_;
};

TEST_F(ContinueProfileFiles, SavesTwiceAndRestoresTheUsersProfile) {
  const std::string mine = "name: mine\nmodels: []\n";
  // Starts at 0644 so that the 0600 checked below must come from the save.
  writeFile(currentState().continueProfile(), mine, 0644);

  ASSERT_TRUE(configureContinue(currentState(), kKey, "model-one", kBase).ok());
  const std::string first = continueProfile(kKey, "model-one", kBase);
  EXPECT_EQ(files(), (Files{first, mine, first}));
  EXPECT_EQ(modeOf(currentState().continueProfile()), 0600);
  EXPECT_EQ(modeOf(currentState().continueOriginal()), 0600);
  EXPECT_EQ(modeOf(currentState().continueGenerated()), 0600);

  ASSERT_TRUE(configureContinue(currentState(), kKey, "model-two", kBase).ok());
  const std::string second = continueProfile(kKey, "model-two", kBase);
  // The original must still be the user's text: a second save that copied the current profile
  // aside would store the managed one and lose theirs.
  EXPECT_EQ(files(), (Files{second, mine, second}));

  ASSERT_TRUE(restoreContinue(currentState()).ok());
  EXPECT_EQ(files(), (Files{mine, std::nullopt, std::nullopt}));
  // The content comes back but not the old mode: the file began as 0644 and is 0600 after the
  // restore.
  EXPECT_EQ(modeOf(currentState().continueProfile()), 0600);
  // Listing the directories also catches temporary files that the three known paths would not
  // show.
  EXPECT_EQ(listDir(home_.join(".velnor/continue")), std::vector<std::string>{});
  EXPECT_EQ(listDir(home_.join(".continue")), std::vector<std::string>{"config.yaml"});

  // Back in the unmanaged state: a second disconnect has nothing to do.
  ASSERT_TRUE(restoreContinue(currentState()).ok());
  EXPECT_EQ(files(), (Files{mine, std::nullopt, std::nullopt}));
}

TEST_F(ContinueProfileFiles, FirstSaveWithoutProfileCreatesItAndDisconnectDeletesIt) {
  ASSERT_TRUE(configureContinue(currentState(), kKey, "m", kBase).ok());
  const std::string managed = continueProfile(kKey, "m", kBase);
  // The empty original stands for "there was no profile", which is why the disconnect below
  // deletes the profile instead of writing an empty one.
  EXPECT_EQ(files(), (Files{managed, "", managed}));
  EXPECT_EQ(modeOf(home_.join(".continue")), 0700);
  EXPECT_EQ(modeOf(home_.join(".velnor/continue")), 0700);

  ASSERT_TRUE(restoreContinue(currentState()).ok());
  EXPECT_EQ(files(), (Files{}));
  EXPECT_EQ(listDir(home_.join(".continue")), std::vector<std::string>{});
  EXPECT_EQ(listDir(home_.join(".velnor/continue")), std::vector<std::string>{});
}

TEST_F(ContinueProfileFiles, NeverConnectedDisconnectTouchesNothing) {
  ASSERT_TRUE(restoreContinue(currentState()).ok());
  // Both directories must still be absent, which modeOf reports as -1; a disconnect may not create
  // them just to look inside.
  EXPECT_EQ(modeOf(home_.join(".continue")), -1);
  EXPECT_EQ(modeOf(home_.join(".velnor")), -1);

  writeFile(currentState().continueProfile(), "mine\n", 0644);
  ASSERT_TRUE(restoreContinue(currentState()).ok());
  EXPECT_EQ(files(), (Files{"mine\n", std::nullopt, std::nullopt}));
  // The mode is unchanged too, so the file was not rewritten, unlike in a restore after a save.
  EXPECT_EQ(modeOf(currentState().continueProfile()), 0644);
}

struct HandEdit {
  std::string_view name;
  void (*apply)(const std::string& profile);
};

// A plain TEST, since each edit needs a fresh home of its own inside the loop.
TEST(ContinueProfileEdited, EditedOrDeletedManagedProfileIsNeverOverwrittenOrRestored) {
  const HandEdit edits[] = {
      {"one byte changed",
       [](const std::string& profile) {
         std::string text = *support::readFile(profile);
         // The model here is "m", so the first "openai" is the provider value, which becomes
         // "Openai". The length stays the same, so a check by size alone would miss the edit.
         text[text.find("openai")] = 'O';
         writeFile(profile, text, 0600);
       }},
      {"a line appended",
       [](const std::string& profile) { writeFile(profile, *support::readFile(profile) + "# mine\n", 0600); }},
      {"deleted", [](const std::string& profile) { ASSERT_EQ(::unlink(profile.c_str()), 0); }},
  };
  for (const HandEdit& edit : edits) {
    SCOPED_TRACE(edit.name);
    ScopedHome home;
    writeFile(currentState().continueProfile(), "mine\n", 0644);
    ASSERT_TRUE(configureContinue(currentState(), kKey, "m", kBase).ok());
    edit.apply(currentState().continueProfile());
    // Taken after the edit, so the later comparisons prove that neither refused call changed,
    // created or removed one of the three files; a deleted profile must stay deleted.
    const Files before = files();

    // Another model is used so that a save that went through would show in the files.
    Status save = configureContinue(currentState(), kKey, "other", kBase);
    ASSERT_FALSE(save.ok());
    EXPECT_EQ(save.error().text(), kEditedOnSave);
    EXPECT_EQ(files(), before);

    Status restore = restoreContinue(currentState());
    ASSERT_FALSE(restore.ok());
    EXPECT_EQ(restore.error().text(), std::string(kEditedOnRestore) + home.path() + "/.velnor/continue/original.yaml");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(before.original, "mine\n");
  }
}

TEST_F(ContinueProfileFiles, ProfileThatIsALinkIsRefused) {
  const std::string target = home_.join("elsewhere.yaml");
  writeFile(target, "theirs\n", 0644);
  // Creates the .continue directory, because symlink does not make missing parents.
  writeFile(home_.join(".continue/keep"), "", 0644);
  ASSERT_EQ(::symlink(target.c_str(), currentState().continueProfile().c_str()), 0);

  Status save = configureContinue(currentState(), kKey, "m", kBase);
  ASSERT_FALSE(save.ok());
  EXPECT_NE(save.error().text().find(kLinkRefused), std::string::npos) << save.error().text();
  // Writing through the link would have changed this file, and replacing the link would fail the
  // isLink check below.
  EXPECT_EQ(support::readFile(target), "theirs\n");
  auto info = lstatPath(currentState().continueProfile());
  ASSERT_TRUE(info.ok());
  EXPECT_TRUE(info->isLink);
  EXPECT_EQ(support::readFile(currentState().continueGenerated()), std::nullopt);
}

TEST_F(ContinueProfileFiles, FirstSaveThatCannotMarkTheProfileKeepsTheUsersOwn) {
  // A dangling link in place of generated.yaml reads as missing but refuses the write.
  const std::string mine = "name: mine\n";
  writeFile(currentState().continueProfile(), mine, 0644);
  // Only there to create the directory that the link below goes into.
  writeFile(home_.join(".velnor/continue/keep"), "", 0600);
  ASSERT_EQ(::symlink(home_.join("nowhere").c_str(), currentState().continueGenerated().c_str()), 0);

  Status save = configureContinue(currentState(), kKey, "m", kBase);
  ASSERT_FALSE(save.ok());
  // The save may fail, but not with the managed text left in place: without its generated copy,
  // nothing would tell that text from the user's own.
  EXPECT_EQ(support::readFile(currentState().continueProfile()), mine);

  // A retry once the obstacle is gone still keeps the user's profile aside, and
  // a disconnect brings it back.
  ASSERT_EQ(::unlink(currentState().continueGenerated().c_str()), 0);
  ASSERT_TRUE(configureContinue(currentState(), kKey, "m", kBase).ok());
  EXPECT_EQ(support::readFile(currentState().continueOriginal()), mine);
  ASSERT_TRUE(restoreContinue(currentState()).ok());
  EXPECT_EQ(support::readFile(currentState().continueProfile()), mine);
}

// With no user profile to fall back on, the failed save must leave the profile missing, since the
// managed text contains the key in the clear.
TEST_F(ContinueProfileFiles, FirstSaveWithoutProfileThatCannotMarkItLeavesNoKeyBehind) {
  writeFile(home_.join(".velnor/continue/keep"), "", 0600);
  ASSERT_EQ(::symlink(home_.join("nowhere").c_str(), currentState().continueGenerated().c_str()), 0);

  ASSERT_FALSE(configureContinue(currentState(), kKey, "m", kBase).ok());
  EXPECT_EQ(support::readFile(currentState().continueProfile()), std::nullopt);
}

}  // namespace
}  // namespace velnor
