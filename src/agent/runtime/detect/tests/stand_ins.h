// Stand-ins for the nine agent programs: small shell scripts in a temporary
// folder that note every start in a log and answer their version and status
// arguments as the test tells them. HOME, CODEX_HOME and CLAUDE_CONFIG_DIR
// point into the folder so that nothing reads the real home.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarp::agent::testing {

class StandInFolder {
 public:
  StandInFolder();
  ~StandInFolder();
  StandInFolder(const StandInFolder&) = delete;
  StandInFolder& operator=(const StandInFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path bin() const { return root_ / "bin"; }
  // The stand-ins' folder first, then the system's (for sh, cat, sleep).
  std::string search_path() const { return bin().string() + ":/usr/bin:/bin"; }

  // An executable script `name` in bin/ that logs "name args..." and then
  // runs `body`. Gives its path.
  std::filesystem::path program(const std::string& name, const std::string& body,
                                const std::string& interpreter = "/bin/sh");
  // The nine programs with the answers of the standard case.
  void install_all();
  // The log lines written since the last call.
  std::vector<std::string> take_log();

 private:
  std::filesystem::path root_;
  std::size_t log_read_ = 0;
};

}  // namespace zarp::agent::testing
