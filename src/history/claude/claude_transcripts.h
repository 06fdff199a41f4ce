#pragma once
// Where Claude Code keeps session transcripts: <projects>/<project dir>/<id>.jsonl,
// with an optional companion directory <projects>/<project dir>/<id> beside it.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// The project directory name Claude Code derives from a working directory:
// ASCII letters and digits kept, every other character (a multi-byte one as a
// whole, and each byte that is not UTF-8) one hyphen. "/Users/ann/my.project"
// gives "-Users-ann-my-project".
std::string claudeProjectDir(std::string_view cwd);

// Finds transcripts in one official projects directory during one import.
class ClaudeTranscriptFinder {
 public:
  explicit ClaudeTranscriptFinder(std::string projectsDir) : projectsDir_(std::move(projectsDir)) {}

  const std::string& projectsDir() const { return projectsDir_; }

  // The path of the regular file <id>.jsonl: first in the project directory of
  // `cwd`, otherwise in the first project directory, in byte order of names,
  // that holds one. Nothing when there is none. No symbolic link is followed:
  // not the projects directory, a project directory or the file. The directory is scanned once,
  // on the first miss, and that scan serves the rest of the import. Safe to
  // call from several threads at once.
  std::optional<std::string> find(std::string_view cwd, std::string_view id);

 private:
  void scan();
  void scanProjects();
  // <projects>/<project>/<file> when the project is a directory and the file
  // a regular file, neither of them a symbolic link.
  std::optional<std::string> transcriptIn(const std::string& project, const std::string& file) const;

  std::string projectsDir_;
  std::once_flag scanned_;  // find may be called from several threads at once
  // Transcript file name -> the first project directory holding it.
  std::map<std::string, std::string, std::less<>> firstHolder_;
  // Project directories that could not be listed, in byte order of names.
  std::vector<std::string> unlisted_;
};

}  // namespace velnor
