/*
 * Tests the Codex config text from three sides: how it is formatted, how it is recognised as the
 * program's own, and how it is written to disk. The formatter's output serves both as the expected
 * result and as the file to be replaced, since a file is replaced only while its text is exactly
 * what the formatter would produce. Other writers are simulated at two points, through a hook
 * passed to the write call and through a global fault hook asked before single file steps. That
 * global hook has to be cleared after the write it was set for.
 */
#include "desktop/codex_desktop_profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_faults.h"
#include "base/settings.h"
#include "support/temp_home.h"
#include "support/write_failures.h"

namespace velnor {
namespace {

using support::readFile;
using support::TempDir;
using support::writeFile;

// Both bases come from the candidate list, so a text with either one is recognised as managed.
// They differ so that a test can tell a replaced connection from an untouched one.
const std::string kBase(baseCandidates()[0]);
const std::string kOtherBase(baseCandidates()[2]);
constexpr const char* kExe = "/usr/local/bin/velnor";

// Uses lstat, so a symbolic link would be described itself and not its target. On failure the test
// is marked failed and the zeroed struct is returned.
struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(CodexTOMLString, EscapesAsJSONAndDEL) {
  struct Case {
    std::string text, quoted;
  };
  const Case cases[] = {
      {"gpt-6.2-sol", "\"gpt-6.2-sol\""},     {"a\"b\\c", "\"a\\\"b\\\\c\""}, {"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\""},
      {"\x1b\x01", "\"\\u001b\\u0001\""},     {"\x7f", "\"\\u007f\""},        {"<a>&", "\"\\u003ca\\u003e\\u0026\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""}, {"модель ✓", "\"модель ✓\""},
  };
  for (const Case& c : cases) EXPECT_EQ(codexTOMLString(c.text), c.quoted) << c.text;
}

// Compares every byte, with the two blank lines counting towards the twelve. The space in the
// command path shows that the path stays one quoted string, while the arguments go into their own
// array.
TEST(FormatCodexDesktopProfile, IsTheTwelveLines) {
  EXPECT_EQ(formatCodexDesktopProfile("/Apps/Velnor Connect/velnor", kBase, "gpt-6.2-sol"),
            "model = \"gpt-6.2-sol\"\n"
            "model_provider = \"velnor\"\n"
            "cli_auth_credentials_store = \"file\"\n"
            "\n"
            "[model_providers.velnor]\n"
            "name = \"Velnor\"\n"
            "base_url = \"" +
                kBase +
                "/v1\"\n"
                "wire_api = \"responses\"\n"
                "\n"
                "[model_providers.velnor.auth]\n"
                "command = \"/Apps/Velnor Connect/velnor\"\n"
                "args = [\"desktop\", \"credential\", \"codex\"]\n");
}

// Recognition is strict: any text the formatter would not have produced itself belongs to the
// user, even when TOML would read it as the same values.
TEST(ManagedCodexDesktopProfile, RecognisesOnlyItsOwnExactText) {
  const std::string managed = formatCodexDesktopProfile(kExe, kBase, "gpt-6.2-sol");
  // Texts that need escaping read back as managed.
  for (const char* model : {"a\"b", "tab\there", "del\x7f", "less<than", "модель", " padded "}) {
    EXPECT_TRUE(managedCodexDesktopProfile(formatCodexDesktopProfile(kExe, kOtherBase, model))) << model;
  }
  EXPECT_TRUE(managedCodexDesktopProfile(managed));

  struct Case {
    std::string description, content;
  };
  // Replaces the first occurrence only. The searched text must occur in the managed text, as find
  // would otherwise return npos and replace would throw.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = managed;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The formatter does not check its arguments, so it can build the texts with a foreign base, a
  // relative command or a blank model that recognition has to refuse. For the raw DEL, offset 9 is
  // the model's only character: "model = " fills offsets 0 to 7, the opening quote is at 8 and the
  // x at 9.
  const Case cases[] = {
      {"blank line added at the end", managed + "\n"},
      {"comment added", "# mine\n" + managed},
      {"comment inside", replaced("wire_api", "# note\nwire_api")},
      {"no final line feed", managed.substr(0, managed.size() - 1)},
      {"base not a candidate", formatCodexDesktopProfile(kExe, "https://evil.example", "m")},
      {"base without /v1", replaced(kBase + "/v1", kBase)},
      {"relative command", formatCodexDesktopProfile("bin/velnor", kBase, "m")},
      {"empty command", formatCodexDesktopProfile("", kBase, "m")},
      {"blank model", formatCodexDesktopProfile(kExe, kBase, " \t")},
      {"model not quoted", replaced("\"gpt-6.2-sol\"", "gpt-6.2-sol")},
      {"DEL written raw", formatCodexDesktopProfile(kExe, kBase, "x").replace(9, 1, "\x7f")},
      {"escape spelled another way", replaced("\"gpt-6.2-sol\"", "\"gpt-6.2-so\\u006c\"")},
      {"single quotes", replaced("\"gpt-6.2-sol\"", "'gpt-6.2-sol'")},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(managedCodexDesktopProfile(c.content)) << c.description;
}

// Each test gets a new directory. The codex-home folder inside it is not made here, so a write
// into a fresh fixture has to create the folder too.
class WriteCodexDesktopProfileTest : public ::testing::Test {
 protected:
  std::string home() const { return dir_.join("codex-home"); }
  std::string path() const { return dir_.join("codex-home/config.toml"); }

  // Varies only the model, so two calls with the same model describe the same connection.
  Status write(const std::string& model, const CodexProfileWriteHooks& hooks = {}) {
    return writeCodexDesktopProfile(path(), kExe, kBase, model, hooks);
  }

  TempDir dir_;
};

TEST_F(WriteCodexDesktopProfileTest, CreatesTheFileOwnerOnlyAndLeavesAnUnchangedOneAlone) {
  ASSERT_TRUE(write("gpt-6.2-sol").ok());
  EXPECT_EQ(readFile(path()), formatCodexDesktopProfile(kExe, kBase, "gpt-6.2-sol"));
  EXPECT_EQ(support::modeOf(path()), 0600);
  EXPECT_EQ(support::modeOf(home()), 0700);

  // Back-date the file: a second run with the same connection must not touch it.
  const struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
  // With a time this far in the past, any rewrite would show as a newer modification time.
  ASSERT_EQ(::utimensat(AT_FDCWD, path().c_str(), old, 0), 0);
  const struct stat before = statOf(path());
  ASSERT_TRUE(write("gpt-6.2-sol").ok());
  const struct stat after = statOf(path());
  // The inode would reveal a replacement by a new file, the time a rewrite in place, so both are
  // needed to prove that nothing was written.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtime, 1000000);
  EXPECT_TRUE(support::temporaryFiles(home()).empty());
}

// The old text has another executable, base and model but is still in the managed form, so it may
// be replaced. The mode goes from 0644 to 0600: the new file does not take over the old one's
// permissions.
TEST_F(WriteCodexDesktopProfileTest, ReplacesAManagedFileForAnotherConnection) {
  writeFile(path(), formatCodexDesktopProfile("/old/velnor", kOtherBase, "gpt-old"), 0644);
  ASSERT_TRUE(write("gpt-6.2-sol").ok());
  EXPECT_EQ(readFile(path()), formatCodexDesktopProfile(kExe, kBase, "gpt-6.2-sol"));
  EXPECT_EQ(support::modeOf(path()), 0600);
  EXPECT_TRUE(support::temporaryFiles(home()).empty());
}

TEST_F(WriteCodexDesktopProfileTest, KeepsTheUsersFile) {
  const std::string managed = formatCodexDesktopProfile(kExe, kBase, "gpt-old");
  // A managed text padded to exactly the limit is still the program's own.
  const std::string atLimit = formatCodexDesktopProfile(kExe, kBase, std::string(65536 - managed.size() + 7, 'm'));
  // The seven characters of gpt-old are exchanged for as many m's as reach the limit. If the
  // managed text had 300 bytes, 65536 - 300 + 7 = 65243 m's would be needed, and 293 + 65243 gives
  // 65536.
  ASSERT_EQ(atLimit.size(), 65536u);
  const std::string overLimit = formatCodexDesktopProfile(kExe, kBase, std::string(65537 - managed.size() + 7, 'm'));
  ASSERT_EQ(overLimit.size(), 65537u);
  // The text one byte over the limit is still recognised when passed directly, so in the table
  // below it is its size that keeps it from being replaced, not its content.
  ASSERT_TRUE(managedCodexDesktopProfile(overLimit));

  struct Case {
    std::string description, content;
    bool replaced;
  };
  const Case cases[] = {
      {"edited by the user", managed + "\n", false},
      {"comment added", "# mine\n" + managed, false},
      {"larger than 65536 bytes", overLimit, false},
      {"managed at exactly 65536 bytes", atLimit, true},
      {"empty", "", false},
  };
  // The kept cases pass an empty path, base and model. They succeed only if the existing file is
  // judged before the connection is checked.
  for (const Case& c : cases) {
    writeFile(path(), c.content, 0644);
    // Even an unusable connection leaves a user's file alone without complaint.
    const Status status = c.replaced ? write("gpt-6.2-sol") : writeCodexDesktopProfile(path(), "", "", "");
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a successful status.
    EXPECT_TRUE(status.ok()) << c.description << ": " << status.error().text();
    EXPECT_EQ(readFile(path()), c.replaced ? formatCodexDesktopProfile(kExe, kBase, "gpt-6.2-sol") : c.content)
        << c.description;
    EXPECT_TRUE(support::temporaryFiles(home()).empty()) << c.description;
  }
}

// The link's target holds managed text, which would qualify for replacement if the link were
// followed. The write must refuse the link itself and leave the target as it was.
TEST_F(WriteCodexDesktopProfileTest, RefusesAnythingButARegularFile) {
  const std::string managed = formatCodexDesktopProfile(kExe, kBase, "gpt-6.2-sol");
  writeFile(dir_.join("target.toml"), managed);
  ASSERT_EQ(::mkdir(home().c_str(), 0700), 0);
  ASSERT_EQ(::symlink(dir_.join("target.toml").c_str(), path().c_str()), 0);
  Status status = write("gpt-other");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text(), "конфигурация Codex Desktop должна быть обычным файлом");
  EXPECT_EQ(readFile(dir_.join("target.toml")), managed);

  // The second half puts a directory in place of the link and expects the same error.
  ASSERT_EQ(::unlink(path().c_str()), 0);
  ASSERT_EQ(::mkdir(path().c_str(), 0700), 0);
  status = write("gpt-other");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text(), "конфигурация Codex Desktop должна быть обычным файлом");
  EXPECT_TRUE(support::temporaryFiles(home()).empty());
}

// No file exists here, so nothing of the user's ends the call early and the connection errors come
// out. The table covers a relative path, bytes that are not UTF-8 (\xff, and \xc3 without its
// second byte), a base outside the candidates and a model of white space only.
TEST_F(WriteCodexDesktopProfileTest, ChecksTheConnectionBeforeWriting) {
  struct Case {
    std::string executable, base, model, error;
  };
  const Case cases[] = {
      {"velnor", kBase, "gpt", "неверный путь к Velnor Connect"},
      {"/bin/\xff", kBase, "gpt", "неверный путь к Velnor Connect"},
      {kExe, "https://evil.example", "gpt", "неверный адрес API Velnor"},
      {kExe, kBase, " \n", "выберите модель Codex в настройках Velnor"},
      {kExe, kBase, "gpt-\xc3", "выберите модель Codex в настройках Velnor"},
  };
  for (const Case& c : cases) {
    const Status status = writeCodexDesktopProfile(path(), c.executable, c.base, c.model);
    ASSERT_FALSE(status.ok()) << c.error;
    EXPECT_EQ(status.error().text(), c.error);
    // A refused connection must not leave even an empty file, which later writes would take for
    // the user's and keep.
    EXPECT_FALSE(readFile(path()).has_value());
  }
}

TEST_F(WriteCodexDesktopProfileTest, KeepsAChangeMadeBetweenTheReadAndTheRename) {
  // All the texts used here are in the managed form. A later change therefore has to be noticed as
  // a change, as asking again whether the text is managed would let it be overwritten.
  const std::string theirs = formatCodexDesktopProfile(kExe, kBase, "gpt-theirs");
  // The same size as the text for gpt-old: only the modification time tells.
  const std::string rewritten = formatCodexDesktopProfile(kExe, kBase, "gpt-new");
  // An empty `kept` means the file must stay absent: a removal by someone else counts as a change
  // and is not undone.
  struct Case {
    std::string description;
    std::function<void()> change;
    std::optional<std::string> kept;
  };
  // A failed ASSERT inside a lambda leaves only that lambda, so the write under test still runs to
  // its end.
  const Case cases[] = {
      {"rewritten in place", [&] { writeFile(path(), rewritten); }, rewritten},
      {"replaced by another file",
       [&] {
         writeFile(dir_.join("other"), theirs);
         ASSERT_EQ(::rename(dir_.join("other").c_str(), path().c_str()), 0);
       },
       theirs},
      {"removed", [&] { ASSERT_EQ(::unlink(path().c_str()), 0); }, std::nullopt},
  };
  for (const Case& c : cases) {
    writeFile(path(), formatCodexDesktopProfile(kExe, kBase, "gpt-old"), 0600);
    const struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
    // Back-dating makes sure that the rewrite in place moves the modification time, however coarse
    // the file system's clock is.
    ASSERT_EQ(::utimensat(AT_FDCWD, path().c_str(), old, 0), 0);
    const Status status = write("gpt-6.2-sol", {c.change});
    // Giving way to another writer is a success, not an error.
    EXPECT_TRUE(status.ok()) << c.description;
    EXPECT_EQ(readFile(path()), c.kept) << c.description;
    EXPECT_TRUE(support::temporaryFiles(home()).empty()) << c.description;
  }
}

// Runs `change` once, when the file at `path` is about to be replaced (swapped
// or renamed): after the last look at it. Steps of the test build ask the fault
// hook first; this one changes the file and lets the step run.
void changeWhenReplaced(const std::string& path, const std::function<void()>& change) {
  // The flag is shared because the hook is stored as a std::function: copies of the lambda must
  // agree on whether the change was made.
  auto done = std::make_shared<bool>(false);
  // Captures by value, since the hook outlives this call and `path` may be bound to a temporary.
  // Both steps are watched, as a write may swap the files or rename over the old one.
  setFileFaultHook([=](FileStep step, const std::string& target) {
    if (!*done && target == path && (step == FileStep::Exchange || step == FileStep::Rename)) {
      *done = true;
      // The flag is set before the call, so a later swap or rename onto the same path, such as the
      // one that puts a changed file back, does not run the change again.
      change();
    }
    // Zero lets the step go on. An errno value would make it fail with that error.
    return 0;
  });
}

// A change this late can be caught only because the swap brings the old file out under the
// temporary name, where it can still be compared and put back.
TEST_F(WriteCodexDesktopProfileTest, KeepsAChangeMadeAfterTheLastCheck) {
  writeFile(dir_.join("probe-a"), "a");
  writeFile(dir_.join("probe-b"), "b");
  Result<bool> swaps = exchangePaths(dir_.join("probe-a"), dir_.join("probe-b"));
  // Without a swap the write falls back to a plain rename, which destroys the old file unseen, so
  // these cases could not hold there. An error from the probe, unlike a plain "no", does not skip
  // the test.
  if (swaps.ok() && !*swaps) GTEST_SKIP() << "the file system of " << dir_.path() << " cannot swap names";

  const std::string old = formatCodexDesktopProfile(kExe, kBase, "gpt-old");
  const std::string theirs = formatCodexDesktopProfile(kExe, kBase, "gpt-theirs");
  const std::string rewritten = formatCodexDesktopProfile(kExe, kBase, "gpt-new");  // the size of old
  const struct timespec oldTime[2] = {{1000000, 0}, {1000000, 0}};
  struct Case {
    std::string description;
    std::function<void()> change;
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"rewritten in place", [&] { writeFile(path(), rewritten); }, rewritten},
      // Size and time as before: only the content tells.
      {"rewritten in place, time put back",
       [&] {
         writeFile(path(), rewritten);
         ASSERT_EQ(::utimensat(AT_FDCWD, path().c_str(), oldTime, 0), 0);
       },
       rewritten},
      {"replaced by another file",
       [&] {
         writeFile(dir_.join("other"), theirs);
         ASSERT_EQ(::rename(dir_.join("other").c_str(), path().c_str()), 0);
       },
       theirs},
      {"removed", [&] { ASSERT_EQ(::unlink(path().c_str()), 0); }, std::nullopt},
  };
  for (const Case& c : cases) {
    writeFile(path(), old, 0600);
    ASSERT_EQ(::utimensat(AT_FDCWD, path().c_str(), oldTime, 0), 0);
    changeWhenReplaced(path(), c.change);
    const Status status = write("gpt-6.2-sol");
    // The hook is global and refers to objects of this test, so it has to be gone before the next
    // case sets up its file and before the test ends.
    setFileFaultHook({});
    EXPECT_TRUE(status.ok()) << c.description << ": " << status.error().text();
    EXPECT_EQ(readFile(path()), c.kept) << c.description;
    EXPECT_TRUE(support::temporaryFiles(home()).empty()) << c.description;
  }

  // Unchanged at the last moment, the file is replaced.
  writeFile(path(), old, 0600);
  // The counterpart to the table: the hook is armed but changes nothing, which shows that the
  // files above were kept because of the change and not because of the hook.
  changeWhenReplaced(path(), [] {});
  ASSERT_TRUE(write("gpt-6.2-sol").ok());
  setFileFaultHook({});
  EXPECT_EQ(readFile(path()), formatCodexDesktopProfile(kExe, kBase, "gpt-6.2-sol"));
  EXPECT_TRUE(support::temporaryFiles(home()).empty());
}

// These three errors mean that swapping is not available, not that the write failed. The write has
// to go on with a rename and reach the same content, the same mode and no leftovers.
TEST_F(WriteCodexDesktopProfileTest, RenamesWhereTheFileSystemCannotSwap) {
  for (int unsupported : {EINVAL, ENOSYS, ENOTSUP}) {
    writeFile(path(), formatCodexDesktopProfile(kExe, kBase, "gpt-old"), 0644);
    setFileFaultHook([=](FileStep step, const std::string&) { return step == FileStep::Exchange ? unsupported : 0; });
    const Status status = write("gpt-6.2-sol");
    setFileFaultHook({});
    EXPECT_TRUE(status.ok()) << unsupported << ": " << status.error().text();
    EXPECT_EQ(readFile(path()), formatCodexDesktopProfile(kExe, kBase, "gpt-6.2-sol")) << unsupported;
    EXPECT_EQ(support::modeOf(path()), 0600) << unsupported;
    EXPECT_TRUE(support::temporaryFiles(home()).empty()) << unsupported;
  }
}

TEST_F(WriteCodexDesktopProfileTest, AChangedFileThatCannotBePutBackIsKeptAndNamed) {
  const std::string edited = "# mine\n" + formatCodexDesktopProfile(kExe, kBase, "gpt-old");
  writeFile(path(), formatCodexDesktopProfile(kExe, kBase, "gpt-old"), 0600);
  bool changed = false;
  // The first swap is preceded by the user's edit and then succeeds, so the edited file ends up
  // under the temporary name. Every rename fails after that, which blocks the way back.
  setFileFaultHook([&](FileStep step, const std::string&) {
    if (step == FileStep::Exchange && !changed) {
      changed = true;
      writeFile(path(), edited);
      return 0;
    }
    return step == FileStep::Rename ? EIO : 0;
  });
  const Status status = write("gpt-6.2-sol");
  setFileFaultHook({});
  support::expectOneLineError(status);
  const std::vector<std::string> left = support::temporaryFiles(home());
  // The one remaining temporary file is the user's version. Removing it like other temporary files
  // would lose the edit, so it stays and the error gives its path.
  ASSERT_EQ(left.size(), 1u);
  const std::string kept = home() + "/" + left[0];
  EXPECT_EQ(readFile(kept), edited);
  EXPECT_EQ(status.error().text(), "конфигурация Codex Desktop изменилась во время записи, ваша версия сохранена в " +
                                       kept + ": rename " + path() + ": " + std::strerror(EIO));
  // The swap had already taken place and could not be reversed, so the new text stays at the path.
  EXPECT_EQ(readFile(path()), formatCodexDesktopProfile(kExe, kBase, "gpt-6.2-sol"));
}

TEST_F(WriteCodexDesktopProfileTest, KeepsAFileThatAppearsBeforeTheLink) {
  const std::string theirs = "model = \"mine\"\n";
  // There is no file when the write starts, and the hook creates one before the new file is put in
  // place. That last step must not overwrite, so the other file wins and the call still succeeds.
  const Status status = write("gpt-6.2-sol", {[&] { writeFile(path(), theirs); }});
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(readFile(path()), theirs);
  EXPECT_TRUE(support::temporaryFiles(home()).empty());

  // Something that is not a file appearing there is reported.
  ASSERT_EQ(::unlink(path().c_str()), 0);
  // A directory has no content to keep, so here the write reports an error and does not give way
  // silently.
  const Status refused = write("gpt-6.2-sol", {[&] { ASSERT_EQ(::mkdir(path().c_str(), 0700), 0); }});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "конфигурация Codex Desktop должна быть обычным файлом");
  EXPECT_TRUE(support::temporaryFiles(home()).empty());
}

}  // namespace
}  // namespace velnor
