/*
 * Saves and removes client connections in a temporary home and then compares the files left on
 * disk with what should be there. Saving checks the model first, then whether the client is
 * supported, then installs the Continue profile where there is one, and writes the record last.
 * Removal reports success only when the record is gone; on a failure the record stays in place.
 * The tests share state only through the home directory, so a ScopedHome must exist before
 * currentState() is asked for paths. The last group runs the real program against that same home
 * and also checks its exit code and output.
 */
#include "service/connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store/connection_record.h"
#include "service/continue_profile.h"
#include "support/model_ids.h"
#include "support/table_client.h"
#include "support/run_binary.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::currentState;

using support::listDir;
using support::modeOf;
using support::ScopedHome;
using support::writeFile;

constexpr std::string_view kKey = "vn-test-key-0123456789";
constexpr std::string_view kBase = "https://127.0.0.1:47611";
constexpr std::string_view kGeminiRefused =
    "native Gemini API для текущей группы Velnor недоступен; используйте Gemini-модель в OpenCode";
constexpr std::string_view kDisconnected = "Подключение удалено. Ключ можно отозвать в кабинете Velnor.\n";

// Ids and display names differ on purpose, so that a display name passed as a model can be told
// from an id.
const std::vector<Model> kCatalogue = {{"claude-sonnet-5-5", "Claude Sonnet 5.5"}, {"gpt-5.1", "GPT-5.1"}};

// The model must equal a listed id byte for byte: another letter case, a trailing blank, the
// shorter "gpt-5", an empty string and a display name all fail. Gemini gets this message too and
// not its own refusal, which shows that the model check comes first.
TEST(SaveConnection, RefusesAModelOutsideTheCatalogueAndWritesNothing) {
  struct Case {
    std::string_view client, model;
  };
  const Case cases[] = {
      {"claude", "Claude-Sonnet-5-5"}, {"codex", "GPT-5.1"}, {"aider", ""},
      {"continue", "gpt-5.1 "},        {"gemini", "gpt-5"},  {"claude", "display_name"},
      {"claude", "Claude Sonnet 5.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " " + std::string(c.model));
    // A new home for each case, so the empty listing below proves that not even the .velnor folder
    // was made.
    ScopedHome home;
    Status s = saveConnection(currentState(), support::tableClient(c.client), kBase, kKey, c.model, kCatalogue);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "выберите доступную модель");
    EXPECT_EQ(listDir(home.path()), std::vector<std::string>{});
  }
}

// A list that holds an id a client would read as syntax (one not cleaned as the
// catalogue is) still never puts it into a record or the Continue profile.
TEST(SaveConnection, RefusesAnIdThatIsNotAModelIdEvenWhenListed) {
  // The hostile ids are put into the list itself, so looking the model up would succeed. Only a
  // separate check of the id's form can refuse them.
  std::vector<Model> listed;
  for (const support::ModelIdCase& c : support::hostileModelIds()) listed.push_back({c.id, c.what});
  for (const std::string& id : support::realModelIds()) listed.push_back({id, ""});
  for (std::string_view client : {"claude", "codex", "continue"}) {
    for (const support::ModelIdCase& c : support::hostileModelIds()) {
      SCOPED_TRACE(std::string(client) + ": " + c.what);
      ScopedHome home;
      Status s = saveConnection(currentState(), support::tableClient(client), kBase, kKey, c.id, listed);
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().text(), "выберите доступную модель");
      EXPECT_EQ(listDir(home.path()), std::vector<std::string>{});
    }
  }
  // The counterpart of the loop above: with the same mixed list the real ids are still accepted,
  // so the refusals come from the id and not from the list.
  for (const std::string& id : support::realModelIds()) {
    SCOPED_TRACE(id);
    ScopedHome home;
    ASSERT_TRUE(saveConnection(currentState(), support::tableClient("continue"), kBase, kKey, id, listed).ok());
    // continueProfile takes key, model, base, while saveConnection takes base before key. These
    // are all strings, so a swapped pair would compile.
    EXPECT_EQ(support::readFile(currentState().continueProfile()), continueProfile(kKey, id, kBase));
    auto record = readConnectionRecord(currentState(), "continue");
    ASSERT_TRUE(record.ok()) << record.error().text();
    EXPECT_EQ(record->model, id);
  }
}

TEST(SaveConnection, SavingTwiceKeepsTheSecondModel) {
  ScopedHome home;
  ASSERT_TRUE(saveConnection(currentState(), support::tableClient("claude"), kBase, kKey, "gpt-5.1", kCatalogue).ok());
  ASSERT_TRUE(
      saveConnection(currentState(), support::tableClient("claude"), kBase, kKey, "claude-sonnet-5-5", kCatalogue)
          .ok());
  auto record = readConnectionRecord(currentState(), "claude");
  ASSERT_TRUE(record.ok()) << record.error().text();
  EXPECT_EQ(record->key, kKey);
  EXPECT_EQ(record->model, "claude-sonnet-5-5");
  // Only the record may be left: a second save must not leave a temporary or backup file beside
  // it.
  EXPECT_EQ(listDir(home.join(".velnor/claude")), std::vector<std::string>{"connection.json"});
  // The record holds the key in plain text, so only its owner may read it.
  EXPECT_EQ(modeOf(currentState().connectionRecord("claude")), 0600);
  EXPECT_EQ(listDir(home.path()), std::vector<std::string>{".velnor"});
}

// "gpt-5.1" is in the catalogue, so the model check passes and the refusal seen here is the one
// for the client.
TEST(SaveConnection, GeminiIsRefusedAfterTheModelCheckAndNothingIsWritten) {
  ScopedHome home;
  Status s = saveConnection(currentState(), support::tableClient("gemini"), kBase, kKey, "gpt-5.1", kCatalogue);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), kGeminiRefused);
  EXPECT_EQ(listDir(home.path()), std::vector<std::string>{});
}

TEST(SaveConnection, ContinueInstallsTheProfileThenTheRecord) {
  ScopedHome home;
  ASSERT_TRUE(
      saveConnection(currentState(), support::tableClient("continue"), kBase, kKey, "gpt-5.1", kCatalogue).ok());
  EXPECT_EQ(support::readFile(currentState().continueProfile()), continueProfile(kKey, "gpt-5.1", kBase));
  auto record = readConnectionRecord(currentState(), "continue");
  ASSERT_TRUE(record.ok()) << record.error().text();
  EXPECT_EQ(record->model, "gpt-5.1");

  // A profile edited by hand stops the next save before the record is replaced.
  writeFile(currentState().continueProfile(), "edited\n", 0600);
  Status s =
      saveConnection(currentState(), support::tableClient("continue"), kBase, kKey, "claude-sonnet-5-5", kCatalogue);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(),
            "профиль Continue изменён после подключения; сохраните его и отключите Velnor перед повторной настройкой");
  // The record must still name the first model. Were it written before the profile check, it would
  // name a model that the profile on disk was never set up for.
  record = readConnectionRecord(currentState(), "continue");
  ASSERT_TRUE(record.ok()) << record.error().text();
  EXPECT_EQ(record->model, "gpt-5.1");
  EXPECT_EQ(support::readFile(currentState().continueProfile()), "edited\n");
}

// Removing what is not there counts as success. This holds for Gemini as well, although a
// connection for it cannot be saved.
TEST(RemoveConnection, NeverConnectedClientSucceedsAndCreatesNothing) {
  for (std::string_view client : {"claude", "codex", "aider", "continue", "cline", "gemini"}) {
    SCOPED_TRACE(client);
    ScopedHome home;
    ASSERT_TRUE(removeConnection(currentState(), support::tableClient(client)).ok());
    EXPECT_EQ(listDir(home.path()), std::vector<std::string>{});
  }
}

TEST(RemoveConnection, DeletesTheRecordAndTheLauncherSettings) {
  ScopedHome home;
  ASSERT_TRUE(
      saveConnection(currentState(), support::tableClient("claude"), kBase, kKey, "claude-sonnet-5-5", kCatalogue)
          .ok());
  writeFile(home.join(".velnor/claude/settings.json"), "{}", 0600);
  // Stands for data the client keeps under its own folder; removal takes the record and
  // settings.json by name and leaves the rest.
  writeFile(home.join(".velnor/claude/desktop/keep"), "", 0600);
  writeFile(home.join(".velnor/codex/settings.json"), "{}", 0600);

  ASSERT_TRUE(removeConnection(currentState(), support::tableClient("claude")).ok());
  EXPECT_EQ(listDir(home.join(".velnor/claude")), std::vector<std::string>{"desktop"});
  // Removing one client must not touch the folder of another.
  EXPECT_EQ(listDir(home.join(".velnor/codex")), std::vector<std::string>{"settings.json"});

  // A stray launcher settings file without a record goes too.
  ASSERT_TRUE(removeConnection(currentState(), support::tableClient("codex")).ok());
  EXPECT_EQ(listDir(home.join(".velnor/codex")), std::vector<std::string>{});
}

// Cline reads the key from its provider settings in the launcher's sandbox
// folder: they go with the record, the rest of Cline's state stays.
TEST(RemoveConnection, ClineLosesTheKeyItsProviderSettingsHoldOrKeepsTheRecord) {
  ScopedHome home;
  const StateDir state = currentState();
  ASSERT_TRUE(saveConnection(state, support::tableClient("cline"), kBase, kKey, "gpt-5.1", kCatalogue).ok());
  writeFile(state.clineProviderSettings(), "{\"apiKey\": \"" + std::string(kKey) + "\"}", 0600);
  writeFile(state.clineFeatureFlags(), "{}", 0600);
  ASSERT_TRUE(removeConnection(state, support::tableClient("cline")).ok());
  EXPECT_FALSE(support::readFile(state.clineProviderSettings()).has_value());
  EXPECT_FALSE(support::readFile(state.connectionRecord("cline")).has_value());
  EXPECT_EQ(support::readFile(state.clineFeatureFlags()), "{}");

  // Settings that cannot be deleted: the key would stay, so the record stays too.
  ASSERT_TRUE(saveConnection(state, support::tableClient("cline"), kBase, kKey, "gpt-5.1", kCatalogue).ok());
  // The first removal freed this path, so a directory with a file in it can take its place.
  // Deleting it as a file fails even for root, so the case needs no permission bits.
  writeFile(state.clineProviderSettings() + "/inner", "x", 0600);
  Status s = removeConnection(state, support::tableClient("cline"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "не удалось удалить настройки");
  // The record is still readable, so the client goes on counting as connected for as long as its
  // key is on disk.
  EXPECT_TRUE(readConnectionRecord(state, "cline").ok());
}

// When the record cannot be deleted, the launcher settings must stay as they were. Only the first
// case proves the order, record before settings: in a folder with mode 0500, settings.json could
// not be deleted either.
TEST(RemoveConnection, RecordThatCannotBeDeletedFailsAndKeepsTheSettings) {
  struct Case {
    std::string_view name;
    bool needsNonRoot;  // permission bits do not stop root
    void (*block)(const ScopedHome& home);
  };
  const Case cases[] = {
      {"a non-empty directory in place of the record", false,
       [](const ScopedHome& home) { writeFile(home.join(".velnor/claude/connection.json/inner"), "x", 0600); }},
      {"the client's directory is not writable", true,
       [](const ScopedHome& home) {
         // The record is written before the chmod, since a folder without write permission takes
         // no new files.
         writeFile(currentState().connectionRecord("claude"), "{}", 0600);
         ASSERT_EQ(::chmod(home.join(".velnor/claude").c_str(), 0500), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && ::geteuid() == 0) continue;
    ScopedHome home;
    writeFile(home.join(".velnor/claude/settings.json"), "{}", 0600);
    c.block(home);

    Status s = removeConnection(currentState(), support::tableClient("claude"));
    ::chmod(home.join(".velnor/claude").c_str(), 0700);  // let the temporary home be removed
    // Comes after the chmod above because a failed ASSERT leaves the test at once, and the folder
    // would then keep its restricted mode.
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "не удалось удалить настройки");
    EXPECT_EQ(support::readFile(home.join(".velnor/claude/settings.json")), "{}");
  }
}

// The disconnect command of the real program.
class DisconnectCommand : public ::testing::Test {
 protected:
  ScopedHome home_;  // the child inherits HOME
};

// A refused disconnect must change nothing: the edited profile and the record both stay. The
// message goes to the error stream and names the path of the original profile, so the user can
// finish by hand.
TEST_F(DisconnectCommand, ContinueWithAHandEditedProfileFailsAndKeepsTheRecord) {
  ASSERT_TRUE(
      saveConnection(currentState(), support::tableClient("continue"), kBase, kKey, "gpt-5.1", kCatalogue).ok());
  writeFile(currentState().continueProfile(), "edited\n", 0600);

  auto run = support::runVelnor({"disconnect", "continue"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Velnor: профиль Continue изменён вручную; автоматическое восстановление "
            "остановлено. Исходный профиль: " +
                home_.path() + "/.velnor/continue/original.yaml\n");
  EXPECT_TRUE(readConnectionRecord(currentState(), "continue").ok());
  EXPECT_EQ(support::readFile(currentState().continueProfile()), "edited\n");
}

TEST_F(DisconnectCommand, ContinueRestoresTheProfileAndRemovesTheRecord) {
  // Written before the connection is saved, so this is the profile that saving replaces and that
  // disconnecting has to bring back.
  writeFile(currentState().continueProfile(), "mine\n", 0644);
  ASSERT_TRUE(
      saveConnection(currentState(), support::tableClient("continue"), kBase, kKey, "gpt-5.1", kCatalogue).ok());

  auto run = support::runVelnor({"disconnect", "continue"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, kDisconnected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(support::readFile(currentState().continueProfile()), "mine\n");
  // The kept copy of the original profile goes together with the record, so a later connection
  // starts from an empty folder.
  EXPECT_EQ(listDir(home_.join(".velnor/continue")), std::vector<std::string>{});
  // modeOf gives -1 here because the record no longer exists.
  EXPECT_EQ(modeOf(currentState().connectionRecord("continue")), -1);
}

// There is never a Gemini connection to remove, yet the command ends with the same confirmation
// and exit code 0, and it creates no files in the home.
TEST_F(DisconnectCommand, GeminiPrintsTheConfirmation) {
  auto run = support::runVelnor({"disconnect", "gemini"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, kDisconnected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(listDir(home_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace velnor
