/*
 * Runs the Claude history import on made-up official profiles and checks what reaches the isolated
 * profile. A test fills a ClaudeProfile with session records and transcripts, calls import, then
 * compares the four counts, the notes and the files on disk. The assertions fix the order of work:
 * records are taken newest first, each is checked before anything it names is copied, transcripts
 * and companion files come next, and the rewritten record is published last. Imported names go
 * into history-imported, which later imports consult, so tests that import more than once depend
 * on the order of their calls. Several tests snapshot the official trees beforehand to show that
 * the import leaves them unchanged.
 */
#include "history/claude/claude_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/file_descriptor.h"
#include "base/path.h"
#include "history/claude_fixture.h"
#include "history/claude/claude_record.h"
#include "history/history_copy.h"
#include "history/test_clock.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::ClaudeProfile;
using support::kCwd;
using support::kProject;
using support::listDir;
using support::readFile;
using support::snapshotTree;
using support::testUUID;

// Wall-clock time in milliseconds, the unit of a record's indexedAt. Reading it just before and
// just after an import gives bounds for a value that cannot be known in advance.
std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Checks that the import as a whole succeeded and that each record landed in the expected count.
// Sessions the profile already remembers are in none of the four, so a repeated import is expected
// to give 0, 0, 0, 0. The error text is only evaluated when the first check fails, because gtest
// streams a message only on failure. The checks are not fatal, so the caller's later checks still
// run.
void expectCounts(const HistoryOutcome& outcome, std::int64_t imported, std::int64_t existing, std::int64_t skipped,
                  std::int64_t deferred) {
  EXPECT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  EXPECT_EQ(outcome.report.imported, imported);
  EXPECT_EQ(outcome.report.existing, existing);
  EXPECT_EQ(outcome.report.skipped, skipped);
  EXPECT_EQ(outcome.report.deferred, deferred);
}

// With nothing to import, the install id must still exist afterwards and parse as valid, and the
// import must report neither an error nor a note.
TEST(ClaudeHistory, NoOfficialSessionsStillMakesTheInstallID) {
  ClaudeProfile profile;
  HistoryOutcome outcome = profile.import();
  expectCounts(outcome, 0, 0, 0, 0);
  EXPECT_TRUE(outcome.report.notes.empty());
  EXPECT_TRUE(readClaudeInstallID(profile.desktopDir() + "/Claude-3p/ant-did").ok());
}

// The sessions are added in the order 1, 2, 3 but dated 100, 300 and 200, so the expected order 2,
// 3, 1 can come neither from the order of creation nor from the names.
TEST(ClaudeHistory, ImportsNewestFirstAndFindsEverythingPresentTheSecondTime) {
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101), 1'700'000'100);
  profile.addSession(testUUID(2), testUUID(102), 1'700'000'300);
  profile.addSession(testUUID(3), testUUID(103), 1'700'000'200);
  profile.addTranscript(kProject, testUUID(102) + "/subagents", "");  // makes a companion directory
  support::writeFile(profile.projects() + "/" + std::string(kProject) + "/" + testUUID(102) + "/tool/out.txt",
                     "output");
  // Both official trees are recorded before the first import and compared only after the second,
  // so a single pair of checks covers both runs.
  const auto official = snapshotTree(profile.home() + "/Library");
  const auto officialCode = snapshotTree(profile.codeDir());

  // The listing is called directly because the import's counts do not reveal the order. The
  // fixture takes seconds and lastAt is in milliseconds: 1'700'000'300 becomes 1'700'000'300'000.
  auto listed = officialClaudeRecords(profile.desktopData() + "/claude-code-sessions");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ(baseName((*listed)[0].path), "local_" + testUUID(2) + ".json");
  EXPECT_EQ((*listed)[0].lastAt, 1'700'000'300'000);
  EXPECT_EQ((*listed)[0].accountID, support::kAccount);
  EXPECT_EQ((*listed)[0].orgID, support::kOrganisation);
  EXPECT_EQ(baseName((*listed)[1].path), "local_" + testUUID(3) + ".json");
  EXPECT_EQ(baseName((*listed)[2].path), "local_" + testUUID(1) + ".json");

  expectCounts(profile.import(), 3, 0, 0, 0);
  const std::string copied = profile.isolatedProjects() + "/" + std::string(kProject);
  // A companion directory bears the transcript's id without .jsonl and is copied with its
  // subdirectories. Only session 102 has one, hence four entries for three sessions.
  EXPECT_EQ(listDir(copied), (std::vector<std::string>{testUUID(101) + ".jsonl", testUUID(102),
                                                       testUUID(102) + ".jsonl", testUUID(103) + ".jsonl"}));
  EXPECT_EQ(readFile(copied + "/" + testUUID(102) + "/tool/out.txt"), "output");
  EXPECT_EQ(readFile(copied + "/" + testUUID(102) + "/subagents.jsonl"), "");
  EXPECT_EQ(listDir(profile.isolatedSessions()).size(), 3u);

  // The profile remembers the three sessions: a second import neither copies
  // nor counts them, and changes nothing.
  const auto isolated = snapshotTree(profile.desktopDir());
  expectCounts(profile.import(), 0, 0, 0, 0);
  EXPECT_EQ(snapshotTree(profile.desktopDir()), isolated);
  EXPECT_EQ(snapshotTree(profile.home() + "/Library"), official);
  EXPECT_EQ(snapshotTree(profile.codeDir()), officialCode);
}

TEST(ClaudeHistory, RewritesTheRecordInByteOrderWithTheProfilesTenancy) {
  ClaudeProfile profile;
  const std::string id = testUUID(1);
  const std::string cli = testUUID(2);
  const std::string text =
      "{\n  \"zeta\": [1, 2.50, {\"b\": \"x y\", \"a\": null}],\n"
      "  \"cwd\": \"/Users/ann/my.project\",\n  \"homeTenancy\": null,\n"
      "  \"cliSessionId\": \"" +
      cli +
      "\",\n  \"Alpha\": \"\\u00e9\\n\",\n"
      "  \"indexedAt\": 5,\n  \"sessionId\": \"" +
      id + "\",\n  \"dup\": 1, \"dup\": 2\n}";
  profile.addRecord(id, text);
  profile.addTranscript(kProject, cli, "t\n");

  const std::int64_t before = nowMillis();
  expectCounts(profile.import(), 1, 0, 0, 0);
  const std::int64_t after = nowMillis();

  const std::string written = profile.isolatedSessions() + "/local_" + id + ".json";
  auto content = readFile(written);
  ASSERT_TRUE(content.has_value());
  // The searched text, quotes and colon included, is 12 characters long, so at + 12 is the first
  // digit. stoll stops at the comma that follows the number.
  auto at = content->find("\"indexedAt\":");
  ASSERT_NE(at, std::string::npos);
  const std::int64_t indexedAt = std::stoll(content->substr(at + 12));
  EXPECT_GE(indexedAt, before);
  EXPECT_LE(indexedAt, after);
  auto installID = readClaudeInstallID(profile.desktopDir() + "/Claude-3p/ant-did");
  ASSERT_TRUE(installID.ok());
  // The whole text is compared, so any stray space or reordered key fails. Only the install id and
  // indexedAt vary between runs; both are read back first and put into the expected text.
  EXPECT_EQ(*content,
            "{\"Alpha\":\"\\u00e9\\n\",\"cliSessionId\":\"" + cli +
                "\",\"cwd\":\"/Users/ann/my.project\",\"dup\":2,\"homeTenancy\":{\"accountId\":\"" + *installID +
                "\",\"orgId\":\"00000000-0000-4000-8000-000000000001\"},\"indexedAt\":" + std::to_string(indexedAt) +
                ",\"sessionId\":\"" + id + "\",\"zeta\":[1,2.50,{\"b\":\"x y\",\"a\":null}]}");
  EXPECT_EQ(support::modeOf(written), 0600);
  // The record must be the only entry, so a temporary file left behind by the write would fail
  // here too.
  EXPECT_EQ(listDir(profile.isolatedSessions()), std::vector<std::string>{"local_" + id + ".json"});
}

// A tenancy is passed in, yet the output has none: homeTenancy is replaced where the record has
// the member, even as null, and is not added where it is absent.
TEST(ClaudeHistory, RecordWithoutTenancyGetsNone) {
  auto rewritten = rewriteClaudeRecord("{\"b\":1,\"a\":{}}", {"i", "o"}, 42);
  ASSERT_TRUE(rewritten.ok());
  EXPECT_EQ(*rewritten, "{\"a\":{},\"b\":1,\"indexedAt\":42}");
  // A JSON null is rewritten as if it were an empty object. In an import such a record does not
  // get this far: it has no session id to match its file name and is skipped.
  rewritten = rewriteClaudeRecord("null", {"i", "o"}, 7);
  ASSERT_TRUE(rewritten.ok());
  EXPECT_EQ(*rewritten, "{\"indexedAt\":7}");
}

// Each record that must be left in the official profile, with the note it
// gets. "$ID" in a record stands for the id in its file name.
TEST(ClaudeHistory, RecordsThatAreSkippedWithTheirNotes) {
  ClaudeProfile profile;
  const std::string cli = testUUID(900);
  profile.addTranscript(kProject, cli, "main\n");
  // The id stays as a placeholder because it follows from a case's place in the table, which is
  // known only in the loop below.
  auto record = [&](std::string_view extra) { return ClaudeProfile::recordText("$ID", cli, extra); };

  // The cases also fix which check speaks first and how members are read. Keys match without
  // regard to case: "SESSIONID" with a number is a wrongly typed session id, and "WslConfig" marks
  // a remote session. A null id counts as missing, not as a wrong type. A cliSessionId that is not
  // a UUID gets "no local transcript", whereas a well-formed one without a file gets "transcript
  // not found". The blank record of 4'194'305 bytes is one over 4 MiB and is refused for its size,
  // not its content.
  const struct {
    std::string record;
    std::string error;
  } cases[] = {
      {"not json", "record is not JSON"},
      {"[1, 2]", "record is not JSON"},
      {"\"text\"", "record is not JSON"},
      {"{\"a\": 1} {}", "record is not JSON"},
      {"null", "record name and session id differ"},
      {record("{\"cwd\": 5}"), "record is not a session record"},
      {record("{\"isArchived\": \"yes\"}"), "record is not a session record"},
      {record("{\"priorCliSessionIds\": [\"a\", 1]}"), "record is not a session record"},
      {record("{\"priorCliSessionIds\": \"a\"}"), "record is not a session record"},
      {record("{\"transcriptModelStates\": []}"), "record is not a session record"},
      {record("{\"SESSIONID\": 3}"), "record is not a session record"},
      {record("{\"sessionId\": \"local_" + testUUID(99) + "\"}"), "record name and session id differ"},
      {record("{\"sessionId\": \"\"}"), "record name and session id differ"},
      {record("{\"sessionId\": null}"), "record name and session id differ"},
      {record("{\"sshConfig\": {}}"), "remote session left in the official app"},
      {record("{\"WslConfig\": \"wsl\"}"), "remote session left in the official app"},
      {record("{\"cwd\": \"relative/dir\"}"), "record has no local transcript"},
      {record("{\"cwd\": \"\"}"), "record has no local transcript"},
      {record("{\"cliSessionId\": \"../../etc/passwd\"}"), "record has no local transcript"},
      {record("{\"cliSessionId\": null}"), "record has no local transcript"},
      {record("{\"cliSessionId\": \"" + testUUID(555) + "\"}"), "transcript not found"},
      {std::string(4'194'305, ' '), "record is not a regular file of the expected size"},
      // A byte order mark is no white space: the record is refused before
      // its transcript, which exists, is copied.
      {"\xEF\xBB\xBF" + record("{}"), "record is not JSON"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = testUUID(static_cast<int>(i) + 1);
    std::string text = cases[i].record;
    // Each search starts again from the front, which ends because the id put in does not itself
    // contain the placeholder. Records without the placeholder pass through unchanged.
    for (auto at = text.find("$ID"); at != std::string::npos; at = text.find("$ID")) text.replace(at, 3, id);
    // Each record is one second older than the one before it. As the import goes newest first, the
    // notes come out in table order and can be compared by index.
    profile.addRecord(id, text, 1'700'000'000 - static_cast<long>(i));
  }
  const auto official = snapshotTree(profile.home() + "/Library");
  HistoryOutcome outcome = profile.import();
  expectCounts(outcome, 0, 0, static_cast<std::int64_t>(std::size(cases)), 0);
  // Fatal, because the loop below indexes the notes by case number and would read past the end of
  // a shorter list.
  ASSERT_EQ(outcome.report.notes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(outcome.report.notes[i],
              "claude: local_" + testUUID(static_cast<int>(i) + 1) + ".json: " + cases[i].error);
  }
  EXPECT_EQ(snapshotTree(profile.home() + "/Library"), official);
  EXPECT_EQ(listDir(profile.isolatedSessions()), std::vector<std::string>{});
  // A record is refused before anything it names is copied.
  EXPECT_EQ(support::modeOf(profile.isolatedProjects()), -1);
}

// The counterparts of the skipped records, close to the same limits. All three name one
// transcript, so finding it already copied must not keep the later records from being imported.
TEST(ClaudeHistory, AcceptedRecordShapes) {
  ClaudeProfile profile;
  const std::string cli = testUUID(900);
  profile.addTranscript(kProject, cli, "main\n");
  const std::string bare = testUUID(1), nulls = testUUID(2), big = testUUID(3);
  // The session id may lack the "local_" prefix that the file name has; the id itself must still
  // match.
  profile.addRecord(bare, ClaudeProfile::recordText(bare, cli, "{\"sessionId\": \"" + bare + "\"}"));
  // A null sshConfig or wslConfig does not make a session remote, archived sessions are imported
  // as well, and "CWD" is read as cwd.
  profile.addRecord(nulls,
                    ClaudeProfile::recordText(nulls, cli,
                                              "{\"sshConfig\": null, \"wslConfig\": null, \"isArchived\": true,"
                                              " \"priorCliSessionIds\": null, \"CWD\": \"/Users/ann/my.project\"}"));
  // Exactly 4 MiB, padded with white space.
  std::string text = ClaudeProfile::recordText(big, cli);
  // Pads to exactly 4'194'304 bytes, the largest size accepted; one byte more is refused in the
  // skipped cases. White space after the record is allowed, unlike the second value in "{\"a\": 1}
  // {}".
  text += std::string(4'194'304 - text.size(), ' ');
  profile.addRecord(big, text);
  HistoryOutcome outcome = profile.import();
  expectCounts(outcome, 3, 0, 0, 0);
  // Prints each unexpected note in full, which says more than a failed check of the list's length.
  for (const auto& note : outcome.report.notes) ADD_FAILURE() << note;
}

TEST(ClaudeHistory, TranscriptCandidates) {
  ClaudeProfile profile;
  // The main transcript lies in another project than the one of its cwd.
  const std::string elsewhere = testUUID(1), cliElsewhere = testUUID(101);
  // When the project of the cwd lacks the main transcript, the other project folders are searched.
  // "-other-project" sorts before "-zz-later", so its "moved" text is the one copied and the
  // second folder must not appear in the isolated profile.
  profile.addRecord(elsewhere, ClaudeProfile::recordText(elsewhere, cliElsewhere), 1'700'000'300);
  profile.addTranscript("-other-project", cliElsewhere, "moved\n");
  profile.addTranscript("-zz-later", cliElsewhere, "not the first hit\n");

  // Only an earlier transcript exists: it is copied, the record is not.
  const std::string onlyPrior = testUUID(2), prior = testUUID(102);
  // Session 199 has no transcript file anywhere. An earlier transcript does not stand in for the
  // main one, so the record is skipped with "transcript not found".
  profile.addRecord(
      onlyPrior, ClaudeProfile::recordText(onlyPrior, testUUID(199), "{\"priorCliSessionIds\": [\"" + prior + "\"]}"),
      1'700'000'200);
  profile.addTranscript(kProject, prior, "prior\n");

  // Every candidate kind, duplicates and non-UUID ids among them.
  const std::string all = testUUID(3), cli = testUUID(103), state = testUUID(104);
  // Candidates come from cliSessionId, the priorCliSessionIds and the keys of
  // transcriptModelStates. The repeated main id, "../x", null and "x" add nothing and cause no
  // refusal, which leaves three files: prior, cli and state.
  profile.addRecord(all,
                    ClaudeProfile::recordText(all, cli,
                                              "{\"priorCliSessionIds\": [\"" + cli + "\", \"../x\", null, \"" + prior +
                                                  "\"], \"transcriptModelStates\": {\"" + state + "\": {}, \"x\": 1}}"),
                    1'700'000'100);
  profile.addTranscript(kProject, cli, "main\n");
  profile.addTranscript(kProject, state, "state\n");

  HistoryOutcome outcome = profile.import();
  // Sessions 1 and 3 are imported; session 2 is the one skipped.
  expectCounts(outcome, 2, 0, 1, 0);
  EXPECT_EQ(outcome.report.notes,
            std::vector<std::string>{"claude: local_" + onlyPrior + ".json: transcript not found"});
  EXPECT_EQ(readFile(profile.isolatedProjects() + "/-other-project/" + cliElsewhere + ".jsonl"), "moved\n");
  EXPECT_EQ(listDir(profile.isolatedProjects()), (std::vector<std::string>{std::string(kProject), "-other-project"}));
  EXPECT_EQ(listDir(profile.isolatedProjects() + "/" + std::string(kProject)),
            (std::vector<std::string>{prior + ".jsonl", cli + ".jsonl", state + ".jsonl"}));
  EXPECT_EQ(listDir(profile.isolatedSessions()),
            (std::vector<std::string>{"local_" + elsewhere + ".json", "local_" + all + ".json"}));
}

TEST(ClaudeHistory, OversizedMainTranscriptIsLeftButTheRecordImported) {
  ClaudeProfile profile;
  const std::string id = testUUID(1), cli = testUUID(2);
  profile.addRecord(id, ClaudeProfile::recordText(id, cli));
  const std::string transcript = profile.addTranscript(kProject, cli, "");
  // Growing the file with truncate gives it a size one byte over the limit without writing that
  // much data.
  ASSERT_EQ(::truncate(transcript.c_str(), kHistoryFileLimit + 1), 0);
  // An oversized transcript differs from a missing one: the record still counts as imported and
  // gets no skip. Only the transcript stays behind.
  expectCounts(profile.import(), 1, 0, 0, 0);
  // modeOf gives -1 for a path that does not exist. The transcript was the only thing to copy, so
  // not even the projects folder is made.
  EXPECT_EQ(support::modeOf(profile.isolatedProjects()), -1);
  EXPECT_EQ(listDir(profile.isolatedSessions()), std::vector<std::string>{"local_" + id + ".json"});
}

// Each decoy leads to content that would show up in the counts, the notes or the copied tree if
// the import followed it. The dates of the sessions fall from one to the next, which fixes the
// order of the expected notes.
TEST(ClaudeHistory, LinksPipesAndDevicesInTheOfficialTreeAreNotFollowed) {
  ClaudeProfile profile;
  support::TempDir outside;
  support::writeFile(outside.join("secret"), "secret");
  support::writeFile(outside.join(testUUID(300) + ".jsonl"), "outside\n");
  // A valid record whose transcript 107 exists nowhere. Were it reached through either link made
  // below, it would be skipped with a note and raise the expected count of 3.
  support::writeFile(outside.join("sessions/local_" + testUUID(7) + ".json"),
                     ClaudeProfile::recordText(testUUID(7), testUUID(107)));

  // A session whose companion directory holds a link, a pipe and (for root) a device.
  const std::string id = testUUID(1), cli = testUUID(101);
  profile.addSession(id, cli);
  const std::string companion = profile.projects() + "/" + std::string(kProject) + "/" + cli;
  support::writeFile(companion + "/kept.txt", "kept");
  ASSERT_EQ(::symlink(outside.join("secret").c_str(), (companion + "/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (companion + "/linked-dir").c_str()), 0);
  // Opening a pipe for reading normally blocks until a writer appears, so an import that treated
  // this entry as a plain file could hang here instead of failing.
  ASSERT_EQ(::mkfifo((companion + "/pipe").c_str(), 0600), 0);
  // A device node needs privileges; where it cannot be made, the rest still counts.
  (void)::mknod((companion + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3));

  // A session whose main transcript is a link to a file outside.
  const std::string linked = testUUID(2), linkedCli = testUUID(300);
  profile.addRecord(linked, ClaudeProfile::recordText(linked, linkedCli), 1'690'000'000);
  ASSERT_EQ(::symlink(outside.join(linkedCli + ".jsonl").c_str(),
                      (profile.projects() + "/" + std::string(kProject) + "/" + linkedCli + ".jsonl").c_str()),
            0);
  // A project directory that is a link to a directory outside holding a transcript.
  const std::string viaLinkedProject = testUUID(3), viaCli = testUUID(301);
  // Transcript 301 exists only behind the linked folder. The session's own project does not have
  // it, so this covers the search through the other project folders.
  profile.addRecord(viaLinkedProject, ClaudeProfile::recordText(viaLinkedProject, viaCli), 1'680'000'000);
  support::writeFile(outside.join("proj/" + viaCli + ".jsonl"), "x\n");
  ASSERT_EQ(::symlink(outside.join("proj").c_str(), (profile.projects() + "/-a-linked").c_str()), 0);

  // The project directory of a session's own cwd is a link to a directory
  // outside holding its transcript.
  const std::string viaOwnProject = testUUID(4), ownCli = testUUID(302);
  // The cwd "/a/linked" maps to the project folder "-a-linked", the link made just above. Here the
  // folder is reached by the direct lookup from the cwd, not by the search, so both ways in are
  // covered.
  profile.addRecord(viaOwnProject, ClaudeProfile::recordText(viaOwnProject, ownCli, "{}", "/a/linked"), 1'670'000'000);
  support::writeFile(outside.join("proj/" + ownCli + ".jsonl"), "outside\n");

  // Record files that are a link, a pipe, and an account directory that is a link.
  ASSERT_EQ(::symlink(outside.join("sessions/local_" + testUUID(7) + ".json").c_str(),
                      profile.recordPath(testUUID(7)).c_str()),
            0);
  ASSERT_EQ(::mkfifo(profile.recordPath(testUUID(8)).c_str(), 0600), 0);
  ASSERT_EQ(::symlink(outside.join("sessions").c_str(),
                      (profile.desktopData() + "/claude-code-sessions/" + testUUID(9)).c_str()),
            0);

  const auto official = snapshotTree(profile.home() + "/Library");
  const auto officialCode = snapshotTree(profile.codeDir());
  HistoryOutcome outcome = profile.import();
  // The three skipped records are the ones with unreachable transcripts. The linked record, the
  // pipe and the linked account directory are passed over without being counted or noted.
  expectCounts(outcome, 1, 0, 3, 0);
  EXPECT_EQ(outcome.report.notes,
            (std::vector<std::string>{"claude: local_" + linked + ".json: transcript not found",
                                      "claude: local_" + viaLinkedProject + ".json: transcript not found",
                                      "claude: local_" + viaOwnProject + ".json: transcript not found"}));
  EXPECT_EQ(listDir(profile.isolatedProjects()), std::vector<std::string>{std::string(kProject)});
  const std::string copiedCompanion = profile.isolatedProjects() + "/" + std::string(kProject) + "/" + cli;
  // The links, the pipe and the device, where one could be made, are left out one by one; the
  // plain file beside them is still copied.
  EXPECT_EQ(listDir(copiedCompanion), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(snapshotTree(profile.home() + "/Library"), official);
  EXPECT_EQ(snapshotTree(profile.codeDir()), officialCode);
}

// The folders the import walks are not followed when a link stands in their
// place, even one leading to a folder that holds valid sessions.
TEST(ClaudeHistory, OfficialFoldersThatAreLinksAreNotFollowed) {
  // A null note means that no record is expected to be seen at all. Otherwise the one record is
  // found and skipped with that note.
  const struct {
    const char* name;
    std::function<std::string(const ClaudeProfile&)> folder;  // replaced by a link to a copy of itself
    const char* note;
  } cases[] = {
      {"projects", [](const ClaudeProfile& p) { return p.projects(); }, "transcript not found"},
      {"claude-code-sessions", [](const ClaudeProfile& p) { return p.desktopData() + "/claude-code-sessions"; },
       nullptr},
  };
  for (const auto& c : cases) {
    ClaudeProfile profile;
    support::TempDir outside;
    const std::string id = testUUID(1);
    profile.addSession(id, testUUID(101));
    const std::string folder = c.folder(profile);
    // The real folder is moved away and a link put in its place, so every path below it still
    // resolves. Only a refusal to follow the link can produce the results below. rename works only
    // within one file system, so both temporary directories must share one.
    ASSERT_EQ(::rename(folder.c_str(), outside.join("moved").c_str()), 0) << c.name;
    ASSERT_EQ(::symlink(outside.join("moved").c_str(), folder.c_str()), 0) << c.name;
    HistoryOutcome outcome = profile.import();
    // With projects linked, the record is still read but its transcript cannot be found: one skip.
    // With the sessions folder linked, there is no record to count, and the import still ends
    // without an error.
    if (c.note != nullptr) {
      expectCounts(outcome, 0, 0, 1, 0);
      EXPECT_EQ(outcome.report.notes, std::vector<std::string>{"claude: local_" + id + ".json: " + c.note}) << c.name;
    } else {
      expectCounts(outcome, 0, 0, 0, 0);
    }
    EXPECT_EQ(support::modeOf(profile.isolatedProjects()), -1) << c.name;
    EXPECT_EQ(listDir(profile.isolatedSessions()), std::vector<std::string>{}) << c.name;
  }
}

// A missing install id is created by the import, but one that is present and malformed is an error
// and is not replaced. The 257-byte content is refused as a file, with a different message from
// the empty one, which is read and found not to be a UUID.
TEST(ClaudeHistory, BadInstallIDStopsTheImportBeforeAnyRecord) {
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101));
  const struct {
    std::string content;
    std::string error;
  } cases[] = {
      {"", "Claude install id is not a UUID"},
      {std::string(257, 'A'), "Claude install id is not a plain file"},
  };
  for (const auto& c : cases) {
    support::writeFile(profile.desktopDir() + "/Claude-3p/ant-did", c.content);
    HistoryOutcome outcome = profile.import();
    ASSERT_FALSE(outcome.error.ok());
    EXPECT_EQ(outcome.error.error().text(), c.error);
    // Not even deferred may rise: the import stops before it counts any record.
    EXPECT_EQ(outcome.report.imported + outcome.report.skipped + outcome.report.deferred, 0);
    // No code folder exists either, so no transcript was copied before the id was checked.
    EXPECT_EQ(support::modeOf(profile.desktopDir() + "/code"), -1);
  }
}

// A plain file stands where the session directory belongs. Treating that as an empty history would
// hide the problem, so the import must fail and its error must name the path.
TEST(ClaudeHistory, UnlistableSessionDirectoryFailsTheImport) {
  ClaudeProfile profile;
  support::writeFile(profile.desktopData() + "/claude-code-sessions", "a file");
  HistoryOutcome outcome = profile.import();
  ASSERT_FALSE(outcome.error.ok());
  EXPECT_NE(outcome.error.error().text().find("claude-code-sessions"), std::string::npos);
}

// Files the isolated profile already has win over the official ones, both for the transcript and
// inside the companion directory. The session still counts as imported, not existing, because that
// count follows the record, which is new here.
TEST(ClaudeHistory, ExistingFilesInTheIsolatedProfileAreKept) {
  ClaudeProfile profile;
  const std::string id = testUUID(1), cli = testUUID(101);
  profile.addSession(id, cli);
  support::writeFile(profile.projects() + "/" + std::string(kProject) + "/" + cli + "/a.txt", "official");
  const std::string mine = profile.isolatedProjects() + "/" + std::string(kProject) + "/" + cli;
  support::writeFile(mine + ".jsonl", "my own transcript");
  support::writeFile(mine + "/a.txt", "my own file");
  expectCounts(profile.import(), 1, 0, 0, 0);
  EXPECT_EQ(readFile(mine + ".jsonl"), "my own transcript");
  EXPECT_EQ(readFile(mine + "/a.txt"), "my own file");
}

TEST(ClaudeHistory, ASessionTheUserDeletedStaysDeletedUntilTheProfileStartsOver) {
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101), 1'700'000'200);
  profile.addSession(testUUID(2), testUUID(102), 1'700'000'100);
  // A record already in the profile before it kept a memory: found present
  // once, then remembered.
  expectCounts(profile.import(), 2, 0, 0, 0);
  const std::string memory = profile.desktopDir() + "/history-imported";
  // One record file name per line, each ended by a newline. Fatal, because the next step rewrites
  // this file by hand in the same form.
  ASSERT_EQ(readFile(memory), "local_" + testUUID(1) + ".json\nlocal_" + testUUID(2) + ".json\n");
  // Drops session 2 from the memory while its record stays in the profile. The next import
  // therefore passes over session 1 uncounted, finds session 2 present and counts it as existing,
  // then adds its name again.
  support::writeFile(memory, "local_" + testUUID(1) + ".json\n", 0600);
  expectCounts(profile.import(), 0, 1, 0, 0);
  EXPECT_EQ(readFile(memory), "local_" + testUUID(1) + ".json\nlocal_" + testUUID(2) + ".json\n");

  // The user deletes the first session in the isolated profile.
  const std::string first = profile.isolatedSessions() + "/local_" + testUUID(1) + ".json";
  ASSERT_EQ(::unlink(first.c_str()), 0);
  // The name is still in the memory, so the missing record is neither copied again nor counted.
  expectCounts(profile.import(), 0, 0, 0, 0);
  EXPECT_EQ(support::modeOf(first), -1);

  // Removes the memory along with everything else in the isolated profile, so both sessions count
  // as new.
  std::filesystem::remove_all(profile.desktopDir());
  expectCounts(profile.import(), 2, 0, 0, 0);
}

// The memory describes the isolated session folder. When that folder is made
// anew (Claude-3p cleared, its install id made anew, the folder removed), every
// official session is imported again; while it lives, a session the user
// deleted stays deleted.
TEST(ClaudeHistory, TheMemoryStartsOverWithTheSessionFolder) {
  // The imported field serves twice: as the count expected after the removal and as the number of
  // records then in the session folder. That holds because the folder is either made anew or left
  // empty.
  struct Case {
    const char* name;
    std::function<void(const ClaudeProfile&)> remove;
    std::int64_t imported;
  };
  const Case cases[] = {
      {"Claude-3p cleared",
       [](const ClaudeProfile& profile) { std::filesystem::remove_all(profile.desktopDir() + "/Claude-3p"); }, 2},
      {"the install id made anew",
       [](const ClaudeProfile& profile) { std::filesystem::remove(profile.desktopDir() + "/Claude-3p/ant-did"); }, 2},
      {"the session folder removed",
       [](const ClaudeProfile& profile) { std::filesystem::remove_all(profile.isolatedSessions()); }, 2},
      {"the other session deleted too",
       [](const ClaudeProfile& profile) {
         // Removes only the file. The folder itself stays, now empty, and an empty folder must not
         // be taken for a new one, so nothing is imported.
         std::filesystem::remove(profile.isolatedSessions() + "/local_" + testUUID(2) + ".json");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClaudeProfile profile;
    profile.addSession(testUUID(1), testUUID(101), 1'700'000'200);
    profile.addSession(testUUID(2), testUUID(102), 1'700'000'100);
    expectCounts(profile.import(), 2, 0, 0, 0);
    // Each case starts from a profile in which one deletion has already been respected, so a later
    // import of 2 shows that the memory was really dropped.
    ASSERT_EQ(::unlink((profile.isolatedSessions() + "/local_" + testUUID(1) + ".json").c_str()), 0);
    expectCounts(profile.import(), 0, 0, 0, 0);

    c.remove(profile);
    expectCounts(profile.import(), c.imported, 0, 0, 0);
    EXPECT_EQ(listDir(profile.isolatedSessions()).size(), static_cast<std::size_t>(c.imported));
    // The same text is right in every case: either the memory was started over and filled again,
    // or it was left as it was, deleted sessions included.
    EXPECT_EQ(readFile(profile.desktopDir() + "/history-imported"),
              "local_" + testUUID(1) + ".json\nlocal_" + testUUID(2) + ".json\n");
  }
}

TEST(ClaudeHistory, DeadlineInsideTheThirdRecordDefersTheRest) {
  ClaudeProfile profile;
  for (int i = 1; i <= 5; ++i) {
    // Subtracting i makes session 1 the newest, so the import meets the sessions in the order of
    // their numbers and "the third record" is session 3.
    profile.addSession(testUUID(i), testUUID(100 + i), 1'700'000'000 - i);
    const std::string companion = profile.projects() + "/" + std::string(kProject) + "/" + testUUID(100 + i);
    support::writeFile(companion + "/1.txt", "one");
    support::writeFile(companion + "/2.txt", "two");
  }
  // The deadline passes as soon as the third record's companion directory has
  // its first file.
  const std::string thirdFirst =
      profile.isolatedProjects() + "/" + std::string(kProject) + "/" + testUUID(103) + "/1.txt";
  support::ConditionClock clock([&] { return support::modeOf(thirdFirst) != -1; });
  // With 0 preparing threads, no record is worked on ahead of its turn, which makes the exact
  // counts below predictable.
  HistoryOutcome outcome = profile.import(clock.deadline(), 0);
  // Sessions 1 and 2 are complete. Session 3, cut off halfway, is deferred along with the
  // untouched 4 and 5, and running out of time is neither an error nor worth a note.
  expectCounts(outcome, 2, 0, 0, 3);
  EXPECT_TRUE(outcome.report.notes.empty());
  EXPECT_EQ(listDir(profile.isolatedSessions()),
            (std::vector<std::string>{"local_" + testUUID(1) + ".json", "local_" + testUUID(2) + ".json"}));
  const std::string project = profile.isolatedProjects() + "/" + std::string(kProject);
  // Session 3 keeps what was copied so far, its transcript and 1.txt, but has no record. The
  // record is written last, so a half-copied session is not published.
  EXPECT_EQ(readFile(project + "/" + testUUID(103) + ".jsonl"), "{\"type\":\"user\"}\n");
  EXPECT_EQ(listDir(project + "/" + testUUID(103)), std::vector<std::string>{"1.txt"});

  // The next import takes up the deferred three and adds the missing 2.txt beside the 1.txt
  // already there.
  expectCounts(profile.import(), 3, 0, 0, 0);
  EXPECT_EQ(listDir(project + "/" + testUUID(103)), (std::vector<std::string>{"1.txt", "2.txt"}));
  EXPECT_EQ(listDir(profile.isolatedSessions()).size(), 5u);
}

// With records prepared on threads ahead of the import, which record the
// deadline meets depends on how far they ran; what holds whatever it is: each
// record is counted once, none is published without all it names, and the
// next import brings the rest.
TEST(ClaudeHistory, DeadlineWithPreparingThreadsLeavesEveryRecordWholeOrForLater) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE("preparing threads " + std::to_string(threads));
    ClaudeProfile profile;
    for (int i = 1; i <= 6; ++i) {
      profile.addSession(testUUID(i), testUUID(100 + i), 1'700'000'000 - i);
      const std::string companion = profile.projects() + "/" + std::string(kProject) + "/" + testUUID(100 + i);
      support::writeFile(companion + "/1.txt", "one");
      support::writeFile(companion + "/2.txt", "two");
    }
    const std::string project = profile.isolatedProjects() + "/" + std::string(kProject);
    support::ConditionClock clock([&] { return support::modeOf(project + "/" + testUUID(103) + "/1.txt") != -1; });
    HistoryOutcome first = profile.import(clock.deadline(), threads);
    EXPECT_TRUE(first.error.ok());
    // Every session is either imported or deferred. The split may vary from run to run, but the
    // sum may not.
    EXPECT_EQ(first.report.imported + first.report.deferred, 6);
    EXPECT_EQ(first.report.existing + first.report.skipped, 0);
    // Only sessions 1 and 2 come before the third, whose first companion file ends the time, so at
    // most two can be published. It can be fewer when a preparing thread reaches the third early.
    EXPECT_LE(first.report.imported, 2);
    EXPECT_TRUE(first.report.notes.empty());
    const std::vector<std::string> published = listDir(profile.isolatedSessions());
    EXPECT_EQ(published.size(), static_cast<std::size_t>(first.report.imported));
    for (int i = 1; i <= 6; ++i) {
      const std::string name = "local_" + testUUID(i) + ".json";
      // Unpublished sessions are passed over because they may rightly be incomplete at this point;
      // only a published record promises all its files.
      if (std::find(published.begin(), published.end(), name) == published.end()) continue;
      EXPECT_EQ(readFile(project + "/" + testUUID(100 + i) + ".jsonl"), "{\"type\":\"user\"}\n") << name;
      EXPECT_EQ(listDir(project + "/" + testUUID(100 + i)), (std::vector<std::string>{"1.txt", "2.txt"})) << name;
    }

    // An hour is far more than this import needs, so the deadline plays no part and everything
    // still outstanding must arrive. After 2 imported the first time, 4 are expected now.
    HistoryOutcome second = profile.import(HistoryDeadline::after(std::chrono::hours(1)), threads);
    expectCounts(second, 6 - first.report.imported, 0, 0, 0);
    EXPECT_EQ(listDir(profile.isolatedSessions()).size(), 6u);
    for (int i = 1; i <= 6; ++i) {
      EXPECT_EQ(listDir(project + "/" + testUUID(100 + i)), (std::vector<std::string>{"1.txt", "2.txt"})) << i;
    }
  }
}

// A thread that prepares records ahead begins none once the deadline has
// passed: the records after the one that met it copy nothing.
TEST(ClaudeHistory, PreparingThreadsBeginNoRecordAfterTheDeadline) {
  ClaudeProfile profile;
  for (int i = 1; i <= 3; ++i) profile.addSession(testUUID(i), testUUID(100 + i), 1'700'000'000 - i);
  const std::string project = profile.isolatedProjects() + "/" + std::string(kProject);
  // Time runs out as soon as the first session's transcript exists, while the preparing thread may
  // be about to take the next one.
  support::ConditionClock clock([&] { return support::modeOf(project + "/" + testUUID(101) + ".jsonl") != -1; });
  HistoryOutcome outcome = profile.import(clock.deadline(), 1);
  EXPECT_TRUE(outcome.error.ok());
  // Whether session 1 itself is still published is left open, so only the sum is fixed.
  EXPECT_EQ(outcome.report.imported + outcome.report.deferred, 3);
  // Transcripts 102 and 103 must be absent: a record begun after the deadline would have left its
  // transcript here.
  EXPECT_EQ(listDir(project), std::vector<std::string>{testUUID(101) + ".jsonl"});
}

TEST(ClaudeHistory, DeadlineBeforeTheFirstRecordDefersAll) {
  ClaudeProfile profile;
  for (int i = 1; i <= 3; ++i) profile.addSession(testUUID(i), testUUID(100 + i));
  support::ManualClock clock;
  // The deadline lies one nanosecond before the clock's current time, so it has passed before the
  // first record is looked at. All three are deferred, not skipped, and the projects folder is not
  // created.
  HistoryOutcome outcome = profile.import(HistoryDeadline(clock.now() - std::chrono::nanoseconds(1), clock));
  expectCounts(outcome, 0, 0, 0, 3);
  EXPECT_EQ(support::modeOf(profile.isolatedProjects()), -1);
}

}  // namespace
}  // namespace velnor
