#include "zarp/agent/process/login_path.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "zarp/agent/process/command_runner.h"
#include "zarp/base/ascii.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"

namespace zarp::agent {
namespace {

std::string_view strip_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(separator, from);
    pieces.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return pieces;
    from = at + 1;
  }
}

// A decimal number with an optional "+" that fits in 64 unsigned bits.
std::optional<std::uint64_t> decimal(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// Home-relative tool folders of package managers, version managers and
// per-user installs, in the order they are preferred.
constexpr std::string_view kHomeFolders[] = {
    ".local/bin",
    "bin",
    ".claude/local",
    ".opencode/bin",
    ".cargo/bin",
    ".bun/bin",
    ".deno/bin",
    "go/bin",
    ".npm-global/bin",
    ".npm-packages/bin",
    ".npm/bin",
    "Library/pnpm",
    ".local/share/pnpm",
    ".yarn/bin",
    ".config/yarn/global/node_modules/.bin",
    ".volta/bin",
    ".local/share/fnm/aliases/default/bin",
    "Library/Application Support/fnm/aliases/default/bin",
    ".fnm/aliases/default/bin",
    ".asdf/shims",
    ".local/share/mise/shims",
    ".nodenv/shims",
    ".proto/shims",
    ".proto/bin",
    ".nix-profile/bin",
};

constexpr std::string_view kFnmRoots[] = {".local/share/fnm", "Library/Application Support/fnm", ".fnm"};

constexpr std::string_view kSystemFolders[] = {
    "/opt/homebrew/bin",
    "/opt/homebrew/sbin",
    "/usr/local/bin",
    "/opt/local/bin",
    "/home/linuxbrew/.linuxbrew/bin",
    "/nix/var/nix/profiles/default/bin",
    "/run/current-system/sw/bin",
    "/snap/bin",
    "/usr/bin",
    "/bin",
};

struct VariableFolder {
  std::string_view variable;
  std::string_view below;  // empty: the folder itself, with a trailing slash
};

constexpr VariableFolder kVariableFolders[] = {
    {"PNPM_HOME", ""},      {"VOLTA_HOME", "bin"},
    {"BUN_INSTALL", "bin"}, {"NPM_CONFIG_PREFIX", "bin"},
    {"N_PREFIX", "bin"},    {"FNM_DIR", "aliases/default/bin"},
};

class EntryList {
 public:
  void add(std::string_view entry) {
    if (entry.empty() || std::find(entries_.begin(), entries_.end(), entry) != entries_.end()) return;
    entries_.emplace_back(entry);
  }
  void add_path_text(std::string_view path) {
    for (std::string_view piece : split(path, ':')) add(piece);
  }
  void add_if_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) add(folder.string());
  }
  std::string joined() const {
    std::string text;
    for (const std::string& entry : entries_) {
      if (!text.empty()) text.push_back(':');
      text += entry;
    }
    return text;
  }

 private:
  std::vector<std::string> entries_;
};

std::optional<std::string> environment_text(const char* name) {
  const char* value = ::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string password_database_shell() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_shell != nullptr && found->pw_shell[0] != '\0') {
    return found->pw_shell;
  }
  return "/bin/sh";
}

std::shared_mutex cache_lock;
std::optional<std::string> cache;

}  // namespace

std::optional<std::string> login_path_from_output(std::string_view output) {
  std::size_t first = output.find(kLoginPathMarker);
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t value_start = first + kLoginPathMarker.size();
  std::size_t second = output.find(kLoginPathMarker, value_start);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view value = ascii_trim(output.substr(value_start, second - value_start));
  if (value.empty() || value.find('\n') != std::string_view::npos) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> login_shell_probe(const std::string& shell, std::string_view flag, int limit_seconds) {
  if (shell.empty() || shell.front() != '/') return std::nullopt;
  std::string command = "printf '";
  command += kLoginPathMarker;
  command += "%s";
  command += kLoginPathMarker;
  command += "' \"$PATH\"";
  ChildSpec spec{.program = shell, .args = {std::string(flag), command}};
  CommandResult result = command_run_until(
      spec, limit_seconds, [](std::string_view out) { return login_path_from_output(utf8_lossy(out)).has_value(); });
  const CommandOutput* output = std::get_if<CommandOutput>(&result);
  if (output == nullptr) return std::nullopt;
  return login_path_from_output(utf8_lossy(output->stdout_bytes));
}

std::optional<std::vector<std::uint64_t>> preferred_version_read(const std::filesystem::path& alias_file) {
  // An alias file holds one short name; more than this is not one.
  Result<std::string> text = read_file(alias_file, 4096);
  if (!text.ok()) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view piece : split(strip_leading_v(ascii_trim(*text)), '.')) {
    std::optional<std::uint64_t> number = decimal(piece);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::vector<std::filesystem::path> version_folders(const std::filesystem::path& versions, std::string_view suffix,
                                                   const std::optional<std::vector<std::uint64_t>>& preferred) {
  struct Entry {
    std::vector<std::uint64_t> version;
    std::filesystem::path path;
    bool preferred = false;
  };
  std::vector<Entry> entries;
  std::error_code error;
  std::filesystem::directory_iterator listing(versions, error);
  if (error) return {};
  for (const auto& item : listing) {
    std::string name = item.path().filename().string();
    if (!is_valid_utf8(name)) continue;
    Entry entry;
    for (std::string_view piece : split(strip_leading_v(name), '.'))
      entry.version.push_back(decimal(piece).value_or(0));
    entry.path = versions / name / suffix;
    entry.preferred = preferred && preferred->size() <= entry.version.size() &&
                      std::equal(preferred->begin(), preferred->end(), entry.version.begin());
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.preferred != b.preferred) return a.preferred;
    // Higher first; of two where one is a prefix of the other, the longer.
    return std::lexicographical_compare(b.version.begin(), b.version.end(), a.version.begin(), a.version.end());
  });
  std::vector<std::filesystem::path> paths;
  for (Entry& entry : entries) paths.push_back(std::move(entry.path));
  return paths;
}

LoginPathInputs login_path_inputs_from_environment() {
  LoginPathInputs inputs;
  std::optional<std::string> shell = environment_text("SHELL");
  inputs.shell = shell && is_valid_utf8(*shell) ? *shell : password_database_shell();
  inputs.home = environment_text("HOME");
  inputs.process_path = environment_text("PATH");
  for (const VariableFolder& folder : kVariableFolders) {
    std::string name(folder.variable);
    if (auto value = environment_text(name.c_str())) inputs.variables[name] = *value;
  }
  if (auto nvm = environment_text("NVM_DIR")) inputs.variables["NVM_DIR"] = *nvm;
  return inputs;
}

std::string login_path_discover(const LoginPathInputs& inputs) {
  std::optional<std::string> plain;
  std::optional<std::string> interactive;
  {
    std::thread plain_probe([&] { plain = login_shell_probe(inputs.shell, "-lc", inputs.plain_probe_seconds); });
    std::thread interactive_probe(
        [&] { interactive = login_shell_probe(inputs.shell, "-ilc", inputs.interactive_probe_seconds); });
    plain_probe.join();
    interactive_probe.join();
  }

  EntryList list;
  for (const auto& path : {plain, interactive, inputs.process_path}) {
    if (path) list.add_path_text(*path);
  }
  for (const VariableFolder& folder : kVariableFolders) {
    auto value = inputs.variables.find(std::string(folder.variable));
    if (value == inputs.variables.end()) continue;
    std::string path = value->second;
    if (folder.below.empty()) {
      if (path.empty() || path.back() != '/') path.push_back('/');
    } else {
      path = (std::filesystem::path(path) / folder.below).string();
    }
    list.add_if_folder(path);
  }

  std::vector<std::filesystem::path> candidates;
  if (inputs.home) {
    std::filesystem::path home = *inputs.home;
    for (std::string_view below : kHomeFolders) candidates.push_back(home / below);
    auto nvm_dir = inputs.variables.find("NVM_DIR");
    std::filesystem::path nvm_root =
        nvm_dir != inputs.variables.end() ? std::filesystem::path(nvm_dir->second) : home / ".nvm";
    for (auto& folder :
         version_folders(nvm_root / "versions/node", "bin", preferred_version_read(nvm_root / "alias/default"))) {
      candidates.push_back(std::move(folder));
    }
    for (std::string_view root : kFnmRoots) {
      for (auto& folder : version_folders(home / root / "node-versions", "installation/bin", std::nullopt)) {
        candidates.push_back(std::move(folder));
      }
    }
  }
  for (std::string_view folder : kSystemFolders) candidates.emplace_back(folder);
  for (const auto& candidate : candidates) list.add_if_folder(candidate);
  return list.joined();
}

std::string login_shell_path() {
  {
    std::shared_lock read(cache_lock);
    if (cache) return *cache;
  }
  std::unique_lock write(cache_lock);
  // Concurrent first callers wait here for the one discovery.
  if (!cache) cache = login_path_discover(login_path_inputs_from_environment());
  return *cache;
}

std::string login_shell_path_refresh() {
  std::string fresh = login_path_discover(login_path_inputs_from_environment());
  std::unique_lock write(cache_lock);
  cache = fresh;
  return fresh;
}

}  // namespace zarp::agent
