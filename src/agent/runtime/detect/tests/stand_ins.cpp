/*
 * Builds a throwaway tree of shell scripts that play the agent programs, and points the process
 * environment into it. Scripts written by program() first append their name and arguments to
 * starts.log, then run their own body. take_log() reads that file back and remembers how many
 * lines it has handed out. The destructor deletes the tree, so returned paths are good only while
 * the object lives.
 */
#include "stand_ins.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zarp::agent::testing {

namespace fs = std::filesystem;

StandInFolder::StandInFolder() {
  // mkdtemp overwrites the six X in place, so the pattern needs a writable buffer and holds the
  // real path afterwards.
  std::string pattern = (fs::temp_directory_path() / "zarp-agent-detect-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  fs::create_directories(bin());
  for (const char* folder : {"home", "codex-home", "claude-config"}) fs::create_directories(root_ / folder);
  ::setenv("HOME", (root_ / "home").c_str(), 1);
  ::setenv("CODEX_HOME", (root_ / "codex-home").c_str(), 1);
  ::setenv("CLAUDE_CONFIG_DIR", (root_ / "claude-config").c_str(), 1);
  std::ofstream(root_ / "starts.log").flush();
}

StandInFolder::~StandInFolder() {
  // With an error code, a failed removal cannot throw out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path StandInFolder::program(const std::string& name, const std::string& body, const std::string& interpreter) {
  fs::path file = bin() / name;
  // The temporary stream closes at the end of this statement, so the script is completely written
  // before it becomes executable.
  std::ofstream(file, std::ios::trunc) << "#!" << interpreter << "\n"
                                       << "echo \"" << name << " $*\" >> '" << (root_ / "starts.log").string() << "'\n"
                                       << body << "\n";
  ::chmod(file.c_str(), 0755);
  return file;
}

void StandInFolder::install_all() {
  program("claude",
          "case \"$1\" in\n"
          "  --version) echo '2.1.3 (Claude Code)' ;;\n"
          "  auth) echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\",\"subscriptionType\":\"max\"}' ;;\n"
          "  *) exit 2 ;;\n"
          "esac");
  // The login answer goes to stderr, the version to stdout.
  program("codex",
          "case \"$1\" in\n"
          "  --version) echo 'codex-cli 0.169.0' ;;\n"
          "  login) echo 'Logged in using an API key - sk-proj-***' >&2 ;;\n"
          "  *) exit 2 ;;\n"
          "esac");
  // Found through its alias, as is CodeBuddy.
  program("opencode-cli", "[ \"$1\" = --version ] && echo 0.15.2");
  program("cursor-agent",
          "case \"$1\" in\n"
          "  --version) echo 2025.09.18-7ae6800 ;;\n"
          "  status) echo 'Logged in as someone' ;;\n"
          "  *) exit 2 ;;\n"
          "esac");
  program("kimi", "[ \"$1\" = --version ] && echo 'kimi, version 0.42.0'");
  program("cbc", "[ \"$1\" = --version ] && echo 1.0.7");
  // The version stands on the third line, padded with spaces.
  program("qwen", "[ \"$1\" = --version ] && printf '\\n   \\n  0.0.14  \\nextra\\n'");
  // Stops while the hold file exists, so a test can catch a run in progress.
  program("copilot", "while [ -e '" + (root_ / "hold").string() +
                         "' ]; do sleep 0.02; done\n[ \"$1\" = --version ] && printf '0.0.339\\nCommit: 1a2b3c\\n'");
  program("agy_acp_server.par", "[ \"$1\" = --version ] && printf 'Build label:   1.11.5 \\nBuild target: //x\\n'");
}

std::vector<std::string> StandInFolder::take_log() {
  std::ifstream log(root_ / "starts.log");
  std::vector<std::string> all;
  for (std::string line; std::getline(log, line);) all.push_back(line);
  // With 3 lines already read and 5 in the file, the last 2 are returned.
  std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(log_read_, all.size())), all.end());
  log_read_ = all.size();
  return fresh;
}

}  // namespace zarp::agent::testing
