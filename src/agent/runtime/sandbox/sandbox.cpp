#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/db/main_database.h"

extern char** environ;  // NOLINT: POSIX

namespace zarp::agent::sandbox {

namespace fs = std::filesystem;

namespace {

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

bool names_a_socket(const fs::path& path) {
  std::error_code ec;
  return fs::is_socket(fs::symlink_status(path, ec));
}

// The socket paths of a D-Bus address ("unix:path=/run/user/1/bus,guid=...;
// ..."), with the address's %-escapes undone.
std::vector<fs::path> bus_socket_paths(std::string_view address) {
  std::vector<fs::path> out;
  while (!address.empty()) {
    const size_t semicolon = address.find(';');
    std::string_view transport = address.substr(0, semicolon);
    address = semicolon == std::string_view::npos ? std::string_view{} : address.substr(semicolon + 1);
    if (!transport.starts_with("unix:")) continue;
    transport.remove_prefix(5);
    while (!transport.empty()) {
      const size_t comma = transport.find(',');
      std::string_view pair = transport.substr(0, comma);
      transport = comma == std::string_view::npos ? std::string_view{} : transport.substr(comma + 1);
      if (!pair.starts_with("path=")) continue;
      std::string path;
      for (size_t i = 5; i < pair.size(); ++i) {
        unsigned byte = 0;
        if (pair[i] == '%' && i + 2 < pair.size() &&
            std::from_chars(pair.data() + i + 1, pair.data() + i + 3, byte, 16).ptr == pair.data() + i + 3) {
          path += static_cast<char>(byte);
          i += 2;
        } else {
          path += pair[i];
        }
      }
      if (!path.empty() && path[0] == '/') out.emplace_back(path);
    }
  }
  return out;
}

// Folders directly in /tmp that per-user servers keep their sockets in,
// covered even while empty (a server started later puts its socket there);
// any other folder only while it holds a socket.
bool session_socket_folder_name(std::string_view name) {
  constexpr std::string_view kPrefixes[] = {"tmux-", "ssh-", "gpg-", "screen", "uscreens"};
  constexpr std::string_view kNames[] = {".ICE-unix", ".X11-unix", ".XIM-unix", ".font-unix"};
  for (std::string_view prefix : kPrefixes)
    if (name.starts_with(prefix)) return true;
  for (std::string_view exact : kNames)
    if (name == exact) return true;
  return false;
}

constexpr size_t kMostScanned = 4096;

bool holds_a_socket(const fs::path& folder) {
  std::error_code ec;
  size_t seen = 0;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end && seen < kMostScanned; it.increment(ec), ++seen) {
    if (names_a_socket(it->path())) return true;
  }
  return false;
}

// Whether `folder` is `path` or one of its ancestors.
bool holds(const fs::path& folder, const std::vector<fs::path>& paths) {
  return std::any_of(paths.begin(), paths.end(), [&](const fs::path& p) { return within(p, folder); });
}

// The session's socket folders and sockets directly in `base` (/tmp,
// TMUX_TMPDIR): see desktop_sockets.
void scan_session_sockets(const fs::path& base, const std::vector<fs::path>& kept, DesktopSockets& out) {
  std::error_code ec;
  size_t seen = 0;
  for (fs::directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end && seen < kMostScanned; it.increment(ec), ++seen) {
    const fs::path& path = it->path();
    const fs::file_status status = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_socket(status)) {
      out.sockets.push_back(path);
    } else if (fs::is_directory(status) && !holds(path, kept) &&
               (session_socket_folder_name(path.filename().string()) || holds_a_socket(path))) {
      out.folders.push_back(path);
    }
  }
}

}  // namespace

bool path_within(const fs::path& inner, const fs::path& outer) { return within(inner, outer); }

DesktopSockets desktop_sockets(const Environment& env) {
  DesktopSockets out;
  std::vector<fs::path> homes = {"/", "/tmp", "/run"};
  if (const std::string* home = find(env, "HOME"); home != nullptr && !home->empty()) homes.emplace_back(*home);
  for (fs::path& h : homes) h = resolved_folder(h).value_or(h);
  std::vector<fs::path> candidates = {"/tmp/.X11-unix", "/run/dbus"};
  if (const std::string* runtime = find(env, "XDG_RUNTIME_DIR");
      runtime != nullptr && !runtime->empty() && (*runtime)[0] == '/')
    candidates.emplace_back(*runtime);
  for (const fs::path& candidate : candidates) {
    std::optional<fs::path> full = resolved_folder(candidate);
    if (!full || std::find(homes.begin(), homes.end(), *full) != homes.end()) continue;
    if (std::find(out.folders.begin(), out.folders.end(), *full) == out.folders.end()) out.folders.push_back(*full);
  }
  std::vector<fs::path> named;
  for (const char* variable : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
    if (const std::string* address = find(env, variable)) {
      for (fs::path& p : bus_socket_paths(*address)) named.push_back(std::move(p));
    }
  }
  if (const std::string* wayland = find(env, "WAYLAND_DISPLAY"); wayland != nullptr && wayland->starts_with('/'))
    named.emplace_back(*wayland);
  // The person's multiplexers and key agents: a command sent to their
  // tmux server or a key handed out by ssh-agent works outside the sandbox.
  std::vector<fs::path> kept(homes.begin() + 3, homes.end());  // a home is never covered
  for (const fs::path& base : {fs::path("/tmp"), fs::path("/run/screen"), fs::path("/var/run/screen")}) {
    if (std::optional<fs::path> full = resolved_folder(base)) scan_session_sockets(*full, kept, out);
  }
  if (const std::string* tmux = find(env, "TMUX_TMPDIR"); tmux != nullptr && tmux->starts_with('/')) {
    if (std::optional<fs::path> full = resolved_folder(*tmux)) scan_session_sockets(*full, kept, out);
  }
  for (const char* variable : {"SSH_AUTH_SOCK", "GPG_AGENT_INFO"}) {
    const std::string* value = find(env, variable);
    if (value == nullptr || !value->starts_with('/')) continue;
    const fs::path socket = value->substr(0, value->find(':'));  // GPG_AGENT_INFO: path:pid:1
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(socket, ec);
    if (ec) continue;
    const std::optional<fs::path> folder = resolved_folder(full.parent_path());
    const bool shared_folder = !folder || std::find(homes.begin(), homes.end(), *folder) != homes.end() ||
                               holds(*folder, kept) || *folder == "/tmp";
    if (!shared_folder) out.folders.push_back(*folder);
    else named.push_back(full);
  }
  if (const std::string* home = find(env, "HOME"); home != nullptr && home->starts_with('/')) {
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(*home) / ".gnupg", ec), end; !ec && it != end; it.increment(ec))
      if (names_a_socket(it->path())) named.push_back(it->path());
  }
  // The folders the environment names first: the check before the start
  // looks at a bounded number of sockets, in this order.
  std::vector<fs::path> unique;
  for (fs::path& folder : out.folders)
    if (std::find(unique.begin(), unique.end(), folder) == unique.end()) unique.push_back(std::move(folder));
  out.folders = std::move(unique);
  for (const fs::path& socket : named) {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(socket, ec);
    if (ec || !names_a_socket(full)) continue;
    const bool covered =
        std::any_of(out.folders.begin(), out.folders.end(), [&](const fs::path& f) { return within(full, f); });
    if (!covered && std::find(out.sockets.begin(), out.sockets.end(), full) == out.sockets.end())
      out.sockets.push_back(full);
  }
  return out;
}

std::vector<fs::path> sockets_to_hide(const DesktopSockets& desktop, const std::vector<fs::path>& shown) {
  // Every socket covered one by one is checked (each is a mount of its own
  // already); a few sockets of each folder show that the folder is covered.
  // The folders' share is bounded apart, so that a /tmp crowded with lone
  // sockets never leaves a covered folder unchecked.
  constexpr size_t kMostFromFolders = 256;
  constexpr size_t kMostPerFolder = 4;
  std::vector<fs::path> out = desktop.sockets;
  size_t from_folders = 0;
  size_t in_folder = 0;
  auto take = [&](const fs::path& path) {
    if (from_folders >= kMostFromFolders || in_folder >= kMostPerFolder || !names_a_socket(path)) return;
    if (std::any_of(shown.begin(), shown.end(), [&](const fs::path& s) { return within(path, s); })) return;
    out.push_back(path);
    ++in_folder;
    ++from_folders;
  };
  for (const fs::path& folder : desktop.folders) {
    in_folder = 0;
    std::error_code ec;
    size_t seen = 0;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && seen < kMostScanned; it.increment(ec), ++seen) {
      if (it.depth() >= 1) it.disable_recursion_pending();
      take(it->path());
    }
  }
  return out;
}

std::vector<fs::path> writable_folders(const Environment& env) {
  std::vector<fs::path> candidates = {"/tmp", "/var/tmp"};
  if (const std::string* home = find(env, "HOME"); home != nullptr && home->starts_with('/'))
    candidates.insert(candidates.begin(), fs::path(*home));
  std::vector<fs::path> out;
  for (const fs::path& candidate : candidates) {
    std::optional<fs::path> full = resolved_folder(candidate);
    if (!full || *full == "/" || std::find(out.begin(), out.end(), *full) != out.end()) continue;
    out.push_back(*full);
  }
  return out;
}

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

bool sandbox_setup_failed(std::string_view error_output) {
  // bubblewrap names itself on every error it gives before running anything.
  return error_output.starts_with(std::string(kSandboxProgram) + ": ");
}

SandboxLayout still_there(SandboxLayout layout) {
  auto gone = [](const fs::path& path) {
    std::error_code ec;
    return !fs::exists(fs::symlink_status(path, ec));
  };
  std::erase_if(layout.hidden, gone);
  std::erase_if(layout.hidden_sockets, gone);
  std::erase_if(layout.read_only, gone);
  return layout;
}

std::vector<std::string> sandbox_args(const SandboxLayout& layout) {
  std::vector<fs::path> hidden = layout.hidden;
  std::sort(hidden.begin(), hidden.end());
  // Namespaces of its own: processes (so that the app's processes cannot be
  // seen, traced or entered through /proc, and every process of the run ends
  // with it), IPC, and network (whose abstract sockets, an X display's and a
  // bus's among them, are not the desktop's); no capabilities, also as root.
  std::vector<std::string> args = {"--die-with-parent",
                                   "--unshare-pid",
                                   "--unshare-ipc",
                                   "--unshare-net",
                                   "--cap-drop",
                                   "ALL",
                                   "--ro-bind",
                                   "/",
                                   "/",
                                   "--dev",
                                   "/dev",
                                   "--proc",
                                   "/proc"};
  // Read-only but where the agent keeps its own state: as root too, nothing
  // the system runs at a login or a boot can be changed from inside.
  for (const fs::path& folder : layout.writable) args.insert(args.end(), {"--bind", folder.string(), folder.string()});
  std::vector<fs::path> covered;
  for (const fs::path& folder : hidden) {
    bool nested = std::any_of(covered.begin(), covered.end(), [&](const fs::path& c) { return within(folder, c); });
    if (nested) continue;
    covered.push_back(folder);
    args.insert(args.end(), {"--tmpfs", folder.string()});
  }
  for (const fs::path& socket : layout.hidden_sockets) {
    bool nested = std::any_of(covered.begin(), covered.end(), [&](const fs::path& c) { return within(socket, c); });
    if (!nested) args.insert(args.end(), {"--ro-bind", "/dev/null", socket.string()});
  }
  for (const fs::path& item : layout.read_only) {
    const bool hidden_item =
        std::any_of(covered.begin(), covered.end(), [&](const fs::path& c) { return within(item, c); });
    if (!hidden_item) args.insert(args.end(), {"--ro-bind", item.string(), item.string()});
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
  if (const std::string* home = find(env, "HOME"); home != nullptr && home->starts_with('/'))
    candidates.push_back(fs::path(*home) / kIslandFolderName);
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

Environment agent_base_environment(const Environment& app, const std::string& search_path) {
  Environment env = app;
  for (const char* name :
       {"GOOGLE_OAUTH_CLIENT_ID", "GOOGLE_OAUTH_CLIENT_SECRET", db::kRemoteUrlVariable, db::kRemoteTokenVariable}) {
    env.erase(name);
  }
  // No display and no bus: the sandbox hides their sockets too.
  for (std::string_view name : kDesktopVariables) env.erase(std::string(name));
  for (std::string_view name : kSessionVariables) env.erase(std::string(name));
  env["PATH"] = search_path;
  return env;
}

}  // namespace zarp::agent::sandbox
