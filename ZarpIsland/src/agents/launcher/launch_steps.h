// What starting a new agent session means for each place it can open in,
// and doing it: the Claude desktop app's claude:// link (through xdg-open),
// a new tmux window in the user's server with the command typed literally,
// and the AppleScript of Ghostty, iTerm and Terminal, which go through the
// script runner (none on Linux: those targets are never offered). Every
// program run is bounded and its process group ended at the time-out.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

#include "agents/jump/jump_plan.h"

namespace zarp::native_island {

// Declaration order is the order targets are listed in.
enum class AgentLaunchTarget { claudeDesktop, ghostty, iterm, terminal, tmux };
inline constexpr AgentLaunchTarget kLaunchTargets[] = {AgentLaunchTarget::claudeDesktop, AgentLaunchTarget::ghostty,
                                                       AgentLaunchTarget::iterm, AgentLaunchTarget::terminal,
                                                       AgentLaunchTarget::tmux};
QString launchTargetName(AgentLaunchTarget target);
std::optional<AgentLaunchTarget> launchTargetNamed(const QString& name);
QString launchTargetTitle(AgentLaunchTarget target, bool english);

struct AgentLaunchRequest {
  QString source;  // "claude" or "codex"
  QString cwd;
  QString prompt;
  AgentLaunchTarget target = AgentLaunchTarget::terminal;
  QString outer;  // the terminal application around the user's tmux client
  bool operator==(const AgentLaunchRequest&) const = default;
};

struct LaunchUrlStep {
  QString url;
  bool operator==(const LaunchUrlStep&) const = default;
};
struct LaunchScriptStep {
  QString bundle, source;
  QStringList args;
  bool operator==(const LaunchScriptStep&) const = default;
};
struct LaunchTmuxStep {
  QString cwd, command, outer;
  bool operator==(const LaunchTmuxStep&) const = default;
};
using AgentLaunchStep = std::variant<LaunchUrlStep, LaunchScriptStep, LaunchTmuxStep>;

inline constexpr char kGhosttyBundle[] = "com.mitchellh.ghostty";
// How long one tmux command may take before its group is ended.
inline constexpr int kLaunchTmuxTimeoutMs = 10000;

// POSIX single quotes: the text passes through any shell unchanged.
QString singleQuoted(const QString& text);
// singleQuoted for ASCII; otherwise "$(printf '…')" with octal escapes.
QString printfQuoted(const QString& text);
QString agentCommand(const QString& source, const QString& prompt, bool octal);
std::optional<AgentLaunchStep> makeStep(const AgentLaunchRequest& request);
// CLAUDE*, CODEX_* and ZARP_ISLAND_* removed, but CLAUDE_CONFIG_DIR and
// CODEX_HOME kept.
QStringList filteredEnvironment(const QStringList& environment);

struct LaunchDesktop {
  std::optional<QString> tmux = tmuxPath();
  ScriptRunner runScript = unavailableScriptRunner();
  std::function<bool(const QString& url)> openURL = openURLWithXdgOpen;
};
// Blocking; never on the main thread.
bool executeStep(const AgentLaunchStep& step, const LaunchDesktop& desktop);

}  // namespace zarp::native_island
