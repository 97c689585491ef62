/*
 * Adjusts the environment an agent process will start with, based on the application's own
 * environment, the system proxy settings and a few files. The functions read from app and write
 * their results into child. The OpenCode and Antigravity functions return an error when a
 * requirement is not met, whereas the proxy and Cursor functions return silently and leave child
 * without the setting. Values the user gave the application take part in the decision: some switch
 * a step off, others are merged or used as a starting point.
 */
#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "zarp/agent/folders/private_files.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"

namespace zarp::agent::sandbox {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxHostLength = 253;
constexpr const char* kOpencodeAgentName = "zarp-calendar";
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

// Presence is what counts: a variable set to an empty string is still found.
bool has(const Environment& env, const char* name) { return env.find(name) != env.end(); }

// The result is a view into the argument, so it must not outlive that text. For " a b\t" the first
// kept index is 1 and the last is 3, giving the 3 characters "a b".
std::string_view trimmed(std::string_view text) {
  const char* space = " \t\r\n";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Empty text passes, so callers test for that themselves. The cast keeps negative char values away
// from isalnum, where they are undefined, and the 0x80 bound keeps non-ASCII letters out in every
// locale.
bool only_chars(std::string_view text, std::string_view extra) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) != 0 || extra.find(c) != std::string_view::npos);
  });
}

// The host as it goes into a proxy URL, or nothing when it is not one.
std::optional<std::string> proxy_host(const std::string& host) {
  // Sixteen bytes hold either result: inet_pton writes 4 for IPv4 and 16 for IPv6.
  unsigned char address[16];
  if (inet_pton(AF_INET, host.c_str(), address) == 1) return host;
  // The brackets keep the colons of the address apart from the one before the port: "::1" becomes
  // "[::1]".
  if (inet_pton(AF_INET6, host.c_str(), address) == 1) return "[" + host + "]";
  // With ':', '/' and '@' excluded, a host name cannot bring its own port, path or credentials
  // into the URL.
  if (host.empty() || host.size() > kMaxHostLength || !only_chars(host, "-._")) return std::nullopt;
  return host;
}

}  // namespace

void apply_system_proxy(Environment& child, const Environment& app, const system_proxy::SystemProxy& proxy) {
  // A proxy the user gave the application itself wins; the child inherits it.
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    if (has(app, name)) return;
  }
  std::optional<system_proxy::ProxySettings> settings = proxy.read();
  if (!settings || settings->mode != "manual") return;
  if (settings->https_port < 1 || settings->https_port > 65535) return;
  std::optional<std::string> host = proxy_host(settings->https_host);
  if (!host) return;
  child["HTTPS_PROXY"] = "http://" + *host + ":" + std::to_string(settings->https_port);

  if (has(app, "NO_PROXY") || has(app, "no_proxy")) return;
  // Loopback comes first, so local connections bypass the proxy even when the system list is
  // empty.
  std::vector<std::string> bypass = {"localhost", "127.0.0.1", "::1"};
  for (const std::string& entry : settings->ignore_hosts) {
    std::string value(trimmed(entry));
    // A comma is not among the allowed characters, so one entry cannot turn into several in the
    // joined list.
    if (value.empty() || value.size() > kMaxHostLength || value == "<local>" || !only_chars(value, "-./*")) continue;
    if (std::find(bypass.begin(), bypass.end(), value) != bypass.end()) continue;
    bypass.push_back(std::move(value));
  }
  std::string joined;
  for (const std::string& b : bypass) joined += (joined.empty() ? "" : ",") + b;
  child["NO_PROXY"] = joined;
}

// Merges the application's agent definition into the user's OpenCode configuration and keeps its
// other keys. The child is written only after the last check, so an error leaves it untouched.
Status apply_opencode_environment(Environment& child, const Environment& app, const AgentInvocation& invocation) {
  Json config = Json::object();
  if (auto it = app.find("OPENCODE_CONFIG_CONTENT"); it != app.end() && !trimmed(it->second).empty()) {
    Result<Json> parsed = parse_json(it->second);
    if (!parsed) return fail(std::string(errors::kOpencodeConfigInvalid));
    if (!parsed->is_object()) return fail(std::string(errors::kOpencodeConfigNotObject));
    config = std::move(parsed).value();
  }
  config["default_agent"] = kOpencodeAgentName;
  // An entry of the same name under "agents" is dropped, leaving the one set below under "agent"
  // as the only definition.
  if (auto agents = config.find("agents"); agents != config.end() && agents->is_object()) {
    agents->erase(kOpencodeAgentName);
  }
  if (!config.contains("agent")) config["agent"] = Json::object();
  Json& agent = config["agent"];
  if (!agent.is_object()) return fail(std::string(errors::kOpencodeAgentNotObject));
  if (!invocation.opencode_agent) return fail(std::string(errors::kOpencodeNoPermissions));
  agent[kOpencodeAgentName] = *invocation.opencode_agent;
  child["OPENCODE_CONFIG_CONTENT"] = dump_json(config);
  // An inherited permission variable must not reach the child beside the permissions in the
  // configuration.
  child.erase("OPENCODE_PERMISSION");
  return ok();
}

Status apply_antigravity_environment(Environment& child, const Environment& app, const fs::path& program) {
  std::error_code ec;
  // Links are resolved first, so the harness is looked for beside the real program: a link in
  // /usr/local/bin to /opt/x/agent leads to /opt/x/localharness_external.
  fs::path full = fs::canonical(program, ec);
  if (ec) return fail(std::string(errors::kAntigravityPathUnreadable));
  fs::path folder = full.parent_path();
  if (folder.empty()) return fail(std::string(errors::kAntigravityPathInvalid));
  fs::path harness = folder / "localharness_external";
  if (!fs::is_regular_file(harness, ec)) return fail(std::string(errors::kAntigravityNoHarness));
  child["ANTIGRAVITY_HARNESS_PATH"] = harness.string();

  fs::path gemini_home;
  if (auto it = app.find("GEMINI_HOME"); it != app.end()) {
    gemini_home = it->second;
  } else if (auto home = app.find("HOME"); home != app.end()) {
    gemini_home = fs::path(home->second) / ".gemini";
  } else if (auto profile = app.find("USERPROFILE"); profile != app.end()) {
    gemini_home = fs::path(profile->second) / ".gemini";
  } else {
    return fail(std::string(errors::kAntigravityNoHome));
  }
  fs::path own = gemini_home / "zarp-calendar";
  // Agents write the Gemini home: its folders are made and closed without
  // following a link planted there, so no other folder changes its mode.
  const fs::path above = gemini_home.parent_path();
  fs::create_directories(above, ec);
  if (ec) return fail(std::string(errors::kAntigravityCannotCreate));
  if (!private_dir_beneath(above, gemini_home.filename() / "zarp-calendar")) {
    // symlink_status does not follow a link, so a link at this path counts as there and yields the
    // "cannot protect" error.
    const bool there = fs::exists(fs::symlink_status(own, ec));
    return fail(std::string(there ? errors::kAntigravityCannotProtect : errors::kAntigravityCannotCreate));
  }
  child["GEMINI_HOME"] = own.string();
  return ok();
}

// Gives Cursor a private copy of the user's configuration with one network setting changed. Every
// early return comes before the child is touched, so a failed step means Cursor starts with the
// environment it had.
void apply_cursor_environment(Environment& child, const Environment& app, const fs::path& run_folder,
                              const fs::path& data_folder) {
  auto home = app.find("HOME");
  if (has(app, "CURSOR_CONFIG_DIR") || home == app.end()) return;
  // Agents can write the home folder: nothing there is read through a link.
  const fs::path home_folder(home->second);
  const fs::path user_config = ".cursor";
  Result<std::string> text = read_file_beneath(home_folder, user_config / "cli-config.json", kMaxConfigBytes);
  if (!text) return;
  Result<Json> config = parse_json(*text);
  if (!config || !config->is_object()) return;
  if (!config->contains("network")) (*config)["network"] = Json::object();
  Json& network = (*config)["network"];
  if (!network.is_object()) return;
  network["useHttp1ForAgent"] = true;

  const fs::path own = run_folder / "cursor-config";
  std::error_code ec;
  fs::create_directories(own, ec);
  // create_directories applies the umask and accepts an existing folder, so the owner-only mode is
  // set explicitly.
  if (ec || ::chmod(own.c_str(), 0700) != 0) return;
  if (!folders::write_private_file(own / "cli-config.json", dump_json(*config))) return;
  std::optional<fs::path> sessions = folders::cursor_sessions_dir([&]() -> Result<fs::path> { return data_folder; });
  if (!sessions || !folders::cursor_sessions_link(own, *sessions)) return;
  // These two copies are optional: a failure is ignored and the new folder is still used.
  for (const char* name : {"statsig-cache.json", "agent-cli-state.json"}) {
    (void)folders::private_copy(home_folder, user_config / name, own / name);
  }
  // Set last, so the child is never pointed at a folder without its configuration file and
  // sessions link.
  child["CURSOR_CONFIG_DIR"] = own.string();
}

}  // namespace zarp::agent::sandbox
