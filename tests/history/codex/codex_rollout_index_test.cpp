/*
 * Checks which file names yield a thread id: a lower-case rollout prefix, a timestamp, 36
 * characters of id, optionally an underscore and a second id, then .jsonl. One table of names goes
 * through codexRolloutThreadId, and no files are needed on disk.
 */
#include "history/codex/codex_rollout_index.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(CodexRolloutThreadId, MatchesTheWholeRolloutName) {
  const std::string id = "0194d1a2-7b3c-7def-8123-456789ABCdef";
  const std::string other = "11111111-2222-3333-4444-555555555555";
  // The id is judged by its length and characters, not by where its dashes stand: 36 dashes pass,
  // while a g or an x fails. The one-digit month with a 0 after the id keeps the length of a valid
  // name, so a length check alone would accept it.
  struct Case {
    std::string name;
    std::optional<std::string> id;
  } cases[] = {
      {"rollout-2025-06-01T09-30-00-" + id + ".jsonl", id},
      {"rollout-2025-06-01T09-30-00-" + id + "_" + other + ".jsonl", id},
      {"rollout-2025-06-01T09-30-00-" + std::string(36, '-') + ".jsonl", std::string(36, '-')},
      {"rollout-2025-06-01T09-30-00-" + id + ".json", std::nullopt},
      {"rollout-2025-06-01T09-30-00-" + id + ".jsonl.bak", std::nullopt},
      {"Rollout-2025-06-01T09-30-00-" + id + ".jsonl", std::nullopt},
      {"rollout-2025-06-01t09-30-00-" + id + ".jsonl", std::nullopt},
      {"rollout-2025-6-01T09-30-00-" + id + "0.jsonl", std::nullopt},
      {"rollout-2025-06-01T09-30-0x-" + id + ".jsonl", std::nullopt},
      {"rollout-2025-06-01T09-30-00-" + id.substr(1) + ".jsonl", std::nullopt},
      {"rollout-2025-06-01T09-30-00-" + id + "0.jsonl", std::nullopt},
      {"rollout-2025-06-01T09-30-00-" + id + "-" + other + ".jsonl", std::nullopt},
      {"rollout-2025-06-01T09-30-00-" + id + "_" + other.substr(1) + "x.jsonl", std::nullopt},
      {"rollout-2025-06-01T09-30-00-0194d1a2-7b3c-7def-8123-45678gabcdef.jsonl", std::nullopt},
      {"x-rollout-2025-06-01T09-30-00-" + id + ".jsonl", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(codexRolloutThreadId(c.name), c.id) << c.name;
}

}  // namespace
}  // namespace velnor
