// How every agent program is started: inside bubblewrap with the
// application's own folders hidden behind empty file systems (only the shared
// Cursor folder and the run folder are mounted back), with a prepared
// environment, in a process group of its own, its three streams on pipes,
// and an owner record in its run folder for the clean-up after a crash.
//
// The sandbox is started with --die-with-parent, which fires when the
// *thread* that started it ends: start agents from a thread that outlives
// the run (the run thread, or the one-shot's own worker).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/command_line.h"
#include "zarp/agent/process/agent_program_start.h"
#include "zarp/agent/sandbox/proxy_request.h"
#include "zarp/base/child_process.h"
#include "zarp/base/result.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/system_proxy/system_proxy.h"

namespace zarp::agent::sandbox {

namespace errors {
inline constexpr std::string_view kNoHome = "找不到用户目录，无法隔离 Agent";
inline constexpr std::string_view kCannotPrepareData = "无法准备应用数据目录，无法隔离 Agent";
inline constexpr std::string_view kDataFolderMissing = "找不到应用数据目录，无法隔离 Agent";
inline constexpr std::string_view kCannotVerify = "无法验证 Agent 文件隔离";
inline constexpr std::string_view kIsolationIneffective = "Agent 文件隔离未生效，已阻止启动";
inline constexpr std::string_view kCannotStart = "无法启动：";
inline constexpr std::string_view kOpencodeConfigInvalid = "OpenCode 的环境配置不是有效 JSON，无法应用权限";
inline constexpr std::string_view kOpencodeConfigNotObject = "OpenCode 的环境配置必须是 JSON 对象";
inline constexpr std::string_view kOpencodeAgentNotObject = "OpenCode 的 agent 配置必须是 JSON 对象";
inline constexpr std::string_view kOpencodeNoPermissions = "OpenCode 缺少应用权限配置";
inline constexpr std::string_view kAntigravityPathUnreadable = "无法读取 Antigravity ACP 路径";
inline constexpr std::string_view kAntigravityPathInvalid = "无效的 Antigravity ACP 路径";
inline constexpr std::string_view kAntigravityNoHarness =
    "Antigravity ACP 缺少同版本的 localharness_external，请完整解压官方运行时，保留两个文件在同一目录";
inline constexpr std::string_view kAntigravityNoHome = "找不到 Antigravity 用户目录";
inline constexpr std::string_view kAntigravityCannotCreate = "无法创建 Antigravity 独立配置目录";
inline constexpr std::string_view kAntigravityCannotProtect = "无法保护 Antigravity 配置目录";
}  // namespace errors

// The application's environment, or the one a child gets.
using Environment = std::map<std::string, std::string>;
Environment process_environment();
std::vector<std::string> environment_entries(const Environment& env);

// The run folder's sub-folder where the run answers the tool server's
// approval requests; the agent sees it read-only, so it cannot approve its
// own calls.
inline constexpr const char* kAnswersFolderName = "answers";
// The shared Cursor folder in the data folder, the one place there the agent
// may use.
inline constexpr const char* kCursorFolderName = "cursor";
inline constexpr const char* kSandboxProgram = "bwrap";

// What the sandbox hides and what it shows again.
struct SandboxLayout {
  std::vector<std::filesystem::path> hidden{};  // existing folders, fully resolved
  // Sockets outside those folders (a bus named by its path), each covered
  // by an empty file.
  std::vector<std::filesystem::path> hidden_sockets{};
  std::filesystem::path cursor_folder{};  // inside the data folder; mounted back
  std::filesystem::path run_folder{};     // mounted back; the working folder
  // The system is read-only for the agent but for these folders (its home,
  // /tmp, /var/tmp: writable_folders) ...
  std::vector<std::filesystem::path> writable{};
  // ... and inside them these are read-only again (login_items).
  std::vector<std::filesystem::path> read_only{};
};

// The run folder's sub-folder that is the agent's temporary folder (TMPDIR
// and the agents' own temp settings); it goes with the run folder.
inline constexpr const char* kTempFolderName = "tmp";
// The variables that name a temporary folder, all set to it.
inline constexpr std::string_view kTempVariables[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR", "CLAUDE_CODE_TMPDIR"};

// bubblewrap's options for `layout`, ending with "--": the program and its
// arguments follow. Nested hidden folders are covered by the outer one. The
// sandbox has its own process, IPC and network namespaces, its own /proc and
// /dev, and no capabilities (also when the program runs as root). The system
// is mounted read-only, `writable` writable again, then the hidden folders
// and sockets covered, then `read_only` mounted read-only (those inside a
// hidden folder stay hidden), then the Cursor and run folders mounted back.
std::vector<std::string> sandbox_args(const SandboxLayout& layout);

// `layout` without the covered folders, sockets and read-only items that are
// gone since they were found (a per-user socket folder removed when its
// server ended): bubblewrap would make each anew in the real /tmp or home as
// its mount point, and a tmux folder made so would have the wrong mode for
// tmux. Taken right before each start.
SandboxLayout still_there(SandboxLayout layout);

// Whether what a sandbox that ended wrote on its standard error says that
// bubblewrap could not make it (a path to cover vanished or was replaced
// meanwhile): nothing inside it ran, so starting again is safe.
bool sandbox_setup_failed(std::string_view error_output);

// Whether `inner` is `outer` or lies inside it (both fully resolved).
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The desktop's display and bus variables, which no agent gets, and those
// that lead to the person's terminal multiplexers and key agents.
inline constexpr std::string_view kDesktopVariables[] = {
    "DISPLAY",           "WAYLAND_DISPLAY",          "WAYLAND_SOCKET",
    "XAUTHORITY",        "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
    "AT_SPI_BUS_ADDRESS"};
inline constexpr std::string_view kSessionVariables[] = {"TMUX",          "TMUX_PANE",     "STY",
                                                         "SSH_AUTH_SOCK", "SSH_AGENT_PID", "GPG_AGENT_INFO"};

// Where the desktop's sockets are, as far as they exist: the folders of the
// X displays ("/tmp/.X11-unix"), of the session (XDG_RUNTIME_DIR: session
// bus, Wayland, sound, accessibility, keyring) and of the system bus
// ("/run/dbus"), fully resolved and never a home; and the bus and Wayland
// sockets the environment names by a path outside them. Abstract sockets
// need no hiding: the sandbox's network namespace has none of the desktop's.
struct DesktopSockets {
  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> sockets;
};
// Also the person's session sockets: every folder directly in /tmp (and in
// TMUX_TMPDIR) that is a per-user socket folder (tmux-*, ssh-*, .ICE-unix,
// screen's, gpg's) or holds a socket, never a home or a folder holding one;
// every socket directly in /tmp; the folder of SSH_AUTH_SOCK (the socket
// alone where that folder is a home or /tmp), GPG_AGENT_INFO's socket, and
// the sockets of ~/.gnupg and /run/screen.
DesktopSockets desktop_sockets(const Environment& env);

// Folders the agent may write, as far as they exist (resolved, never "/"):
// its home, /tmp and /var/tmp.
std::vector<std::filesystem::path> writable_folders(const Environment& env);

// What runs as the person outside the sandbox and lies where an agent could
// write it, resolved: the shell start files (~/.bashrc, ~/.profile,
// ~/.bash_profile, ~/.bash_login, ~/.bash_logout, ~/.zshrc, ~/.zshenv,
// ~/.zprofile, ~/.zlogin, ~/.xprofile, ~/.xsessionrc, ~/.xinitrc), the login
// items (autostart, systemd/user, environment.d and fish under the XDG config
// home; ~/.local/bin), made empty when missing (~/.bashrc, ~/.profile,
// autostart, systemd/user and ~/.local/bin), and the program folders of every agent on `search_path` and
// of `program`: the folder each is found in, the folder of the file it
// resolves to and, for a package of node_modules, the package.
std::vector<std::filesystem::path> login_items(const Environment& env, std::string_view search_path,
                                               const std::filesystem::path& program);

// The sockets in `folders` (two levels deep, at most 4 of each folder and
// 256 in all, in the order of the folders) and `sockets`,
// leaving out those in `shown` (the run folder, mounted back).
std::vector<std::filesystem::path> sockets_to_hide(const DesktopSockets& desktop,
                                                   const std::vector<std::filesystem::path>& shown);

// The application's own folders that exist, fully resolved: `data_folder`,
// the folder ZARP_CALENDAR_TEST_DATA_DIR names, each identifier's folder
// under the XDG data, cache and config homes (never a home itself) and
// `runtime_folder`, and the island's folder in the home (kIslandFolderName:
// its hub socket and the hook scripts agents' hooks run outside the sandbox).
inline constexpr const char* kIslandFolderName = ".zarp-island";
std::vector<std::filesystem::path> program_folders(const Environment& env, const std::filesystem::path& data_folder,
                                                   const std::vector<std::string>& identifiers,
                                                   const std::filesystem::path& runtime_folder);

// `name` searched through the folders of `search_path`: the first regular
// executable file.
std::optional<std::filesystem::path> executable_on_path(std::string_view name, std::string_view search_path);

// Checks, in a sandbox made exactly as an agent's, with the agent's base
// environment `env`, that it isolates: a file with a fresh token in the data
// folder cannot be read while a control file in the run folder can; the
// process, IPC and network namespaces are not this process's; no capability
// is left; none of `sockets` (the desktop's, sockets_to_hide) can be seen;
// neither the layout's read-only login items nor the system (/etc) can be
// written; and no display or bus variable is set. The probe files are gone afterwards.
// kIsolationIneffective when any of these fails.
Status isolation_check(const std::filesystem::path& sandbox_program, const SandboxLayout& layout,
                       const std::filesystem::path& data_folder, const Environment& env,
                       const std::vector<std::filesystem::path>& sockets);

// Checks that no X display of this machine (its sockets in /tmp/.X11-unix,
// the number DISPLAY names) is reachable through the network gate over TCP,
// on loopback or on any of this machine's addresses, the person's listed
// local services (kLocalServicesVariable) included; kIsolationIneffective
// when one is.
Status display_ports_check(const Environment& app, const std::vector<NetTarget>& local_services);

// The base environment of every agent: the application's, PATH replaced by
// `search_path`, without the OAuth client and the remote database secrets,
// without the display and bus variables (kDesktopVariables), and without the
// multiplexer and key agent variables (kSessionVariables).
Environment agent_base_environment(const Environment& app, const std::string& search_path);

// HTTPS_PROXY (and NO_PROXY) from the desktop's settings, unless the
// application already has a proxy (or exception list) of its own.
void apply_system_proxy(Environment& child, const Environment& app, const system_proxy::SystemProxy& proxy);

// The agent-specific settings of OpenCode, Antigravity and Cursor.
Status apply_opencode_environment(Environment& child, const Environment& app, const AgentInvocation& invocation);
Status apply_antigravity_environment(Environment& child, const Environment& app, const std::filesystem::path& program);
// Never fails: any trouble leaves CURSOR_CONFIG_DIR unset.
void apply_cursor_environment(Environment& child, const Environment& app, const std::filesystem::path& run_folder,
                              const std::filesystem::path& data_folder);

// Everything a start reads from its surroundings. In the program:
// process_environment(), db::app_support_dir, the application's identifiers,
// private_runtime_dir, legacy_credentials_migrate, login_shell_path and
// gsettings_system_proxy().
struct StartPlaces {
  Environment environment{};  // the application's
  // The data folder as the main database resolves it.
  std::function<Result<std::filesystem::path>()> data_folder{};
  std::vector<std::string> identifiers{};  // the application's identifiers (XDG folders)
  std::filesystem::path runtime_folder{};  // the private runtime folder
  // Moves legacy calendar sign-in files into the credential store.
  std::function<Status()> migrate_legacy{};
  std::function<std::string()> search_path{};  // the login-shell search path
  const system_proxy::SystemProxy* proxy = nullptr;
  // The network helper run first in the sandbox (kNetHelperName, beside the
  // program's executable).
  std::filesystem::path net_helper{};
};

// The legacy calendar sign-in files moved into the credential store when
// they exist (the process's store and data folder, or `places`); the
// loaders' failure texts.
Status legacy_credentials_migrate();
Status legacy_credentials_migrate(const credentials::CalendarCredentialPlaces& places);

// Starts `program` with the invocation's arguments in the sandbox, the run
// folder as working folder, leading a new process group (the sandbox is the
// leader; the agent runs in its group); the first failure's text, and
// nothing started. Blocks. The agent reaches the network through the
// sandbox's network gate (net_gate.h), which serves it until the sandbox's
// process has ended; the proxies its environment would have named are the
// gate's way out.
Result<ChildProcess> agent_command_prepare(const StartPlaces& places, std::string_view agent_id,
                                           const std::filesystem::path& program, const AgentInvocation& invocation,
                                           const std::filesystem::path& run_folder);

// The starter the program installs (agent_program_starter_set) for its own
// runs of agent programs: each goes through agent_command_prepare with
// `places` (the environment the caller gives, else theirs), in a new run
// folder in the runtime folder that is removed once the sandbox has ended.
AgentProgramStarter agent_program_starter(StartPlaces places);

}  // namespace zarp::agent::sandbox
