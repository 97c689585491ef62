// What an agent must not change although it lies in folders the agent may
// write: files that run as the person outside the sandbox (at the next shell,
// login or agent start), where the data folder is open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/sandbox/agent_start.h"

namespace zarp::agent::sandbox {

namespace fs = std::filesystem;

namespace {

constexpr const char* kShellStartFiles[] = {".bashrc",      ".profile",  ".bash_profile", ".bash_login",
                                            ".bash_logout", ".zshrc",    ".zshenv",       ".zprofile",
                                            ".zlogin",      ".xprofile", ".xsessionrc",   ".xinitrc"};
constexpr const char* kShellStartFilesMade[] = {".bashrc", ".profile"};
// Under the XDG config home; the first two are made when missing, so that
// the agent cannot make them either.
constexpr const char* kConfigLoginItems[] = {"autostart", "systemd/user", "environment.d", "fish"};
constexpr size_t kMadeConfigItems = 2;
// How far up from an agent's program file a node package's folder is looked for.
constexpr int kPackageDepth = 4;

std::optional<std::string> variable(const Environment& env, const char* name) {
  auto it = env.find(name);
  if (it == env.end() || it->second.empty() || it->second[0] != '/') return std::nullopt;
  return it->second;
}

void add_existing(std::vector<fs::path>& out, const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::canonical(path, ec);
  if (ec || full == "/") return;
  if (std::find(out.begin(), out.end(), full) == out.end()) out.push_back(std::move(full));
}

// A login folder that is missing is made (empty, private): a mount needs
// something to cover, and an empty folder runs nothing.
void add_folder_made(std::vector<fs::path>& out, const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) {
    fs::create_directories(folder, ec);
    if (!ec) ::chmod(folder.c_str(), 0700);
  }
  add_existing(out, folder);
}

// The folders an agent program lives in: where it is found, where the file
// it resolves to is, and the node package around that file.
void add_program_folders(std::vector<fs::path>& out, const fs::path& program) {
  std::error_code ec;
  if (!fs::exists(program, ec)) return;
  add_existing(out, program.parent_path());
  const fs::path target = fs::canonical(program, ec);
  if (ec) return;
  add_existing(out, target.parent_path());
  fs::path folder = target.parent_path();
  for (int i = 0; i < kPackageDepth && folder.has_parent_path() && folder != folder.parent_path(); ++i) {
    if (fs::exists(folder / "package.json", ec)) {
      add_existing(out, folder);
      return;
    }
    folder = folder.parent_path();
  }
}

}  // namespace

std::vector<fs::path> login_items(const Environment& env, std::string_view search_path, const fs::path& program) {
  std::vector<fs::path> out;
  const std::optional<std::string> home = variable(env, "HOME");
  if (home) {
    // Every home made from the system's skeleton has these two; a missing
    // one is made empty (it runs nothing, as a missing one does) so that the
    // agent cannot make it. The others are covered where they exist: an
    // empty ~/.bash_profile would stop bash from reading ~/.profile.
    for (const char* name : kShellStartFilesMade) {
      const fs::path file = fs::path(*home) / name;
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(file, ec))) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
      }
    }
    for (const char* name : kShellStartFiles) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(fs::path(*home) / name, ec))) add_existing(out, fs::path(*home) / name);
    }
  }
  const std::optional<std::string> config_home = variable(env, "XDG_CONFIG_HOME");
  std::optional<fs::path> config;
  if (config_home) config = fs::path(*config_home);
  else if (home) config = fs::path(*home) / ".config";
  if (config) {
    for (size_t i = 0; i < std::size(kConfigLoginItems); ++i) {
      const fs::path item = *config / kConfigLoginItems[i];
      if (i < kMadeConfigItems) add_folder_made(out, item);
      else add_existing(out, item);
    }
  }
  if (home) add_folder_made(out, fs::path(*home) / ".local" / "bin");

  for (const AgentDef& def : agent_defs()) {
    std::vector<std::string_view> names = {def.program};
    names.insert(names.end(), def.aliases.begin(), def.aliases.end());
    for (std::string_view name : names) {
      if (std::optional<fs::path> found = executable_on_path(name, search_path)) add_program_folders(out, *found);
    }
  }
  if (!program.empty()) add_program_folders(out, program);
  return out;
}

}  // namespace zarp::agent::sandbox
