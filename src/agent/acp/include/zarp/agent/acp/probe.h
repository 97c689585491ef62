// The agent probe: a short protocol exchange with an agent program the
// caller has just started in a private folder. It opens a session (signing
// in when asked), applies the user's selections and returns the options the
// agent then reports. Options mode reads model options (20 s); sign-in mode
// (180 s) also watches the agent's error output for a Google sign-in page
// and opens it in the user's browser. Whatever happens, the agent's process
// group is killed before the probe returns.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/config_option.h"
#include "zarp/base/child_process.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::acp {

namespace errors {
inline constexpr std::string_view kNoProbePipes = "无法读取 AI 配置";
inline constexpr std::string_view kOptionsTimedOut = "读取模型选项超时，请重试";
inline constexpr std::string_view kSignInTimedOut = "Google 登录超时，请在浏览器完成认证后重试";
}  // namespace errors

inline constexpr int kOptionsProbeSeconds = 20;
inline constexpr int kSignInProbeSeconds = 180;

// Opens a checked web address in the user's browser.
using UrlOpener = std::function<Status(const std::string& address)>;

// The desktop's opener: xdg-open (found on PATH) with the address as its one
// argument, no shell involved; success once it started.
Status shell_url_open(const std::string& address);

// Sign-in mode: how sign-in pages are opened and which host they must be on
// (the build's Google sign-in host setting).
struct SignInHandle {
  UrlOpener open = shell_url_open;
  std::string host;  // empty: the build setting
};

struct ProbeInput {
  ChildProcess process;  // the started agent, leading its process group
  std::filesystem::path folder{};
  std::optional<std::string> auth_method{};
  Json selections = Json::object();
  std::vector<ConfigOptionValue> model_list{};  // OpenCode's full list; empty for the others
  int limit_seconds = kOptionsProbeSeconds;
  std::optional<SignInHandle> sign_in{};  // none: options mode
};

Result<std::vector<ConfigOption>> agent_probe_run(ProbeInput input);

// The exchange itself over the two pipes (owned, closed here).
Result<std::vector<ConfigOption>> probe_exchange(int write_fd, int read_fd, const std::filesystem::path& folder,
                                                 const std::optional<std::string>& auth_method, const Json& selections,
                                                 const std::vector<ConfigOptionValue>& model_list);

// The sign-in page in one line of error output, when it is an https page
// under "/o/oauth2/" on `host` without user, password or port.
std::optional<std::string> google_sign_in_address(std::string_view line, std::string_view host);

// Reads the error output to its end, opening the first acceptable sign-in
// page; closes the descriptor.
void google_sign_in_watch(int error_fd, const SignInHandle& handle);

// A fresh folder `prefix` + a unique name in `runtime_folder` (the
// application's private runtime folder), made 0700 in one step and never an
// existing one.
Result<std::filesystem::path> probe_folder_create(const std::filesystem::path& runtime_folder, std::string_view prefix);

}  // namespace zarp::agent::acp
