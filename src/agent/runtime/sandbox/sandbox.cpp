#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "zarp/agent/process/agent_output.h"
#include "zarp/agent/process/command_runner.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/db/main_database.h"

extern char** environ;  // NOLINT: POSIX

namespace zarp::agent::sandbox {

namespace fs = std::filesystem;

namespace {

// The isolation check must not wait long for a sandbox that hangs.
constexpr int kProbeSeconds = 10;
constexpr std::string_view kProbePrefix = ".agent-sandbox-probe-";

// Whether `inner` is `outer` or lies inside it (both fully resolved).
bool within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

const std::string* find(const Environment& env, const std::string& name) {
  auto it = env.find(name);
  return it == env.end() ? nullptr : &it->second;
}

// A home folder of the XDG rules: the variable when it holds an absolute
// path, else `fallback` under HOME.
std::optional<fs::path> xdg_home(const Environment& env, const char* variable, const char* fallback) {
  if (const std::string* v = find(env, variable); v != nullptr && !v->empty() && (*v)[0] == '/') return fs::path(*v);
  if (const std::string* home = find(env, "HOME"); home != nullptr && !home->empty()) return fs::path(*home) / fallback;
  return std::nullopt;
}

std::optional<fs::path> resolved_folder(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::canonical(path, ec);
  if (ec || !fs::is_directory(full, ec)) return std::nullopt;
  return full;
}

// Creates `path` exclusively and writes `text` into it; mode 0666 before the
// process mask.
bool write_new_file(const fs::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace

Environment process_environment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return env;
}

std::vector<std::string> environment_entries(const Environment& env) {
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

std::vector<std::string> sandbox_args(const SandboxLayout& layout) {
  std::vector<fs::path> hidden = layout.hidden;
  std::sort(hidden.begin(), hidden.end());
  std::vector<std::string> args = {"--die-with-parent", "--dev-bind", "/", "/"};
  std::vector<fs::path> covered;
  for (const fs::path& folder : hidden) {
    bool nested = std::any_of(covered.begin(), covered.end(), [&](const fs::path& c) { return within(folder, c); });
    if (nested) continue;
    covered.push_back(folder);
    args.insert(args.end(), {"--tmpfs", folder.string()});
  }
  if (!layout.cursor_folder.empty()) {
    args.insert(args.end(), {"--bind", layout.cursor_folder.string(), layout.cursor_folder.string()});
  }
  const std::string run = layout.run_folder.string();
  const std::string answers = (layout.run_folder / kAnswersFolderName).string();
  args.insert(args.end(), {"--bind", run, run, "--ro-bind", answers, answers, "--chdir", run, "--"});
  return args;
}

std::vector<fs::path> program_folders(const Environment& env, const fs::path& data_folder,
                                      const std::vector<std::string>& identifiers, const fs::path& runtime_folder) {
  std::vector<fs::path> candidates = {data_folder, runtime_folder};
  std::optional<fs::path> test_data = db::test_data_folder([&](const char* name) -> const char* {
    const std::string* v = find(env, name);
    return v == nullptr ? nullptr : v->c_str();
  });
  if (test_data) candidates.push_back(*test_data);

  std::vector<fs::path> homes = {"/"};
  if (const std::string* home = find(env, "HOME"); home != nullptr && !home->empty()) homes.emplace_back(*home);
  const std::pair<const char*, const char*> xdg[] = {
      {"XDG_DATA_HOME", ".local/share"}, {"XDG_CACHE_HOME", ".cache"}, {"XDG_CONFIG_HOME", ".config"}};
  for (const auto& [variable, fallback] : xdg) {
    std::optional<fs::path> base = xdg_home(env, variable, fallback);
    if (!base) continue;
    homes.push_back(*base);
    for (const std::string& id : identifiers) {
      if (!id.empty()) candidates.push_back(*base / id);
    }
  }
  std::vector<fs::path> resolved_homes;
  for (const fs::path& h : homes) resolved_homes.push_back(resolved_folder(h).value_or(h));

  std::vector<fs::path> out;
  for (const fs::path& candidate : candidates) {
    if (candidate.empty()) continue;
    std::optional<fs::path> full = resolved_folder(candidate);
    if (!full) continue;
    // Covering a home would hide far more than the program's own files.
    if (std::find(resolved_homes.begin(), resolved_homes.end(), *full) != resolved_homes.end()) continue;
    if (std::find(out.begin(), out.end(), *full) == out.end()) out.push_back(*full);
  }
  return out;
}

std::optional<fs::path> executable_on_path(std::string_view name, std::string_view search_path) {
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    std::string_view folder = search_path.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    fs::path candidate = fs::path(folder) / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

Status isolation_check(const fs::path& sandbox_program, const SandboxLayout& layout, const fs::path& data_folder,
                       const Environment& env) {
  // Each file holds a fresh token, so that a sandbox that fails for a reason
  // of its own (or is no sandbox at all) cannot pass for one that hides.
  const std::string hidden_token = "hidden-" + temp_name_new();
  const std::string visible_token = "visible-" + temp_name_new();
  const fs::path probe = data_folder / (std::string(kProbePrefix) + temp_name_new());
  const fs::path control = layout.run_folder / (std::string(kProbePrefix) + temp_name_new());
  if (!write_new_file(probe, hidden_token)) return fail(std::string(errors::kCannotVerify));
  if (!write_new_file(control, visible_token)) {
    ::unlink(probe.c_str());
    return fail(std::string(errors::kCannotVerify));
  }

  ChildSpec spec;
  spec.program = sandbox_program;
  spec.args = sandbox_args(layout);
  spec.args.insert(spec.args.end(), {"/bin/cat", control.string(), probe.string()});
  spec.environment = environment_entries(env);
  spec.input_from_null = true;
  CommandResult result = command_run_with_timeout(spec, kProbeSeconds);
  ::unlink(probe.c_str());
  ::unlink(control.c_str());

  const auto* output = std::get_if<CommandOutput>(&result);
  bool hides = output != nullptr && output->status != 0 &&
               output->stdout_bytes.find(visible_token) != std::string::npos &&
               output->stdout_bytes.find(hidden_token) == std::string::npos;
  if (!hides) return fail(std::string(errors::kIsolationIneffective));
  return ok();
}

Environment agent_base_environment(const Environment& app, const std::string& search_path) {
  Environment env = app;
  for (const char* name :
       {"GOOGLE_OAUTH_CLIENT_ID", "GOOGLE_OAUTH_CLIENT_SECRET", db::kRemoteUrlVariable, db::kRemoteTokenVariable}) {
    env.erase(name);
  }
  env["PATH"] = search_path;
  return env;
}

}  // namespace zarp::agent::sandbox
