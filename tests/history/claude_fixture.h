#pragma once
// An official Claude profile (Claude Desktop's session records and Claude
// Code's transcripts) and an isolated desktop profile, in a temporary home.

#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/json.h"
#include "history/claude/claude_history.h"
#include "support/temp_home.h"

namespace velnor::support {

inline constexpr std::string_view kAccount = "0a1b2c3d-0000-4000-8000-00000000000a";
inline constexpr std::string_view kOrganisation = "0a1b2c3d-0000-4000-8000-00000000000b";
inline constexpr std::string_view kCwd = "/Users/ann/my.project";
inline constexpr std::string_view kProject = "-Users-ann-my-project";

// The n-th test UUID: 00000000-0000-4000-8000-<n as 12 digits>.
inline std::string testUUID(int n) {
  std::string digits = std::to_string(n);
  return "00000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

inline void setModified(const std::string& path, long seconds) {
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::lutimes(path.c_str(), times), 0);
}

class ClaudeProfile {
 public:
  std::string desktopData() const { return home_.join("Library/Application Support/Claude"); }
  std::string codeDir() const { return home_.join(".claude"); }
  std::string projects() const { return codeDir() + "/projects"; }
  std::string orgDir() const {
    return desktopData() + "/claude-code-sessions/" + std::string(kAccount) + "/" + std::string(kOrganisation);
  }
  std::string desktopDir() const { return home_.join(".velnor/claude/desktop"); }
  std::string isolatedProjects() const { return desktopDir() + "/code/projects"; }
  std::string home() const { return home_.path(); }

  // The record file of session `id`.
  std::string recordPath(std::string_view id) const { return orgDir() + "/local_" + std::string(id) + ".json"; }

  // A record of session `id` whose main transcript is `cli`, with more members
  // (a JSON object text) merged in.
  static std::string recordText(std::string_view id, std::string_view cli, std::string_view extra = "{}",
                                std::string_view cwd = kCwd) {
    auto more = json::parseExact(extra);
    EXPECT_TRUE(more.ok());
    json::Value record = json::Value::object();
    record.add("sessionId", json::Value::string("local_" + std::string(id)));
    record.add("cliSessionId", json::Value::string(std::string(cli)));
    record.add("cwd", json::Value::string(std::string(cwd)));
    for (const auto& [name, value] : more->members()) record.add(name, value);
    return json::encode(record, json::Style::Indented);
  }

  // Writes a record file with modification time `modified` (seconds).
  std::string addRecord(std::string_view id, std::string_view text, long modified = 1'700'000'000) {
    const std::string path = recordPath(id);
    writeFile(path, text);
    setModified(path, modified);
    return path;
  }

  // A session `id` with main transcript `cli` in the project of kCwd.
  void addSession(std::string_view id, std::string_view cli, long modified = 1'700'000'000,
                  std::string_view transcript = "{\"type\":\"user\"}\n") {
    addRecord(id, recordText(id, cli), modified);
    addTranscript(kProject, cli, transcript);
  }

  std::string addTranscript(std::string_view project, std::string_view id, std::string_view content) {
    const std::string path = projects() + "/" + std::string(project) + "/" + std::string(id) + ".jsonl";
    writeFile(path, content);
    return path;
  }

  // `preparingThreads` 0 prepares every record on the importing thread, in
  // the import's order.
  HistoryOutcome import(HistoryDeadline deadline = HistoryDeadline::after(std::chrono::hours(1)),
                        std::size_t preparingThreads = kClaudePreparingThreads) const {
    return importClaudeHistory(desktopData(), codeDir(), DesktopProfileDir(desktopDir()), deadline, preparingThreads);
  }

  // The isolated session directory, once the install id exists.
  std::string isolatedSessions() const {
    auto id = readClaudeInstallID(desktopDir() + "/Claude-3p/ant-did");
    EXPECT_TRUE(id.ok());
    return desktopDir() + "/Claude-3p/claude-code-sessions/" + (id.ok() ? *id : "") + "/" +
           std::string(kClaudeOrganisationID);
  }

 private:
  TempDir home_;
};

}  // namespace velnor::support
