// What starting a new agent session means for each place it can open in,
// and doing it: the Claude desktop app's claude:// link (through xdg-open),
// a new tmux window in the user's server, or a new window of the desktop's
// terminal emulator. The agent starts with its prompt as one argument of its
// own argument vector (a fixed script passes it on, no shell reads it), so
// nothing in the prompt runs as a command or acts as a key. The AppleScript of Ghostty, iTerm and
// Terminal goes through a script runner (none on Linux: those targets are
// never offered). Every program run is bounded and its process group ended
// at the time-out.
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
  QString outer;     // the terminal application around the user's tmux client
  QString emulator;  // the terminal target's program ("xterm", "kitty", ...)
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
// `command`: the agent's argument vector (agentArguments).
struct LaunchTmuxStep {
  QString cwd;
  QStringList command;
  QString outer;
  bool operator==(const LaunchTmuxStep&) const = default;
};
struct LaunchEmulatorStep {
  QString cwd, emulator;
  QStringList command;
  bool operator==(const LaunchEmulatorStep&) const = default;
};
using AgentLaunchStep = std::variant<LaunchUrlStep, LaunchScriptStep, LaunchTmuxStep, LaunchEmulatorStep>;

// The desktop's terminal emulators this launcher knows, in the order the
// first installed one is proposed.
const QStringList& knownTerminalEmulators();
// Those of them installed here (their programs found), in that order.
QStringList installedTerminalEmulators();
// How `emulator` is started so that it runs `command` (an argument vector,
// no shell) in `cwd`: its arguments after the program.
QStringList emulatorArguments(const QString& emulator, const QString& cwd, const QStringList& command);

inline constexpr char kGhosttyBundle[] = "com.mitchellh.ghostty";
// How long one tmux command may take before its group is ended.
inline constexpr int kLaunchTmuxTimeoutMs = 10000;

// POSIX single quotes: the text passes through any shell unchanged.
QString singleQuoted(const QString& text);
// singleQuoted for ASCII; otherwise "$(printf '…')" with octal escapes.
QString printfQuoted(const QString& text);
QString agentCommand(const QString& source, const QString& prompt, bool octal);
// The agent's argument vector: the program word, then, for a prompt that is
// not blank, "--" and the prompt as one argument (its lines joined by
// spaces, like agentCommand). After "--" no prompt is read as an option; a
// one-word prompt gets a trailing space so that it never names one of the
// agent's own sub-commands ("update", "mcp").
QStringList agentArguments(const QString& source, const QString& prompt);
std::optional<AgentLaunchStep> makeStep(const AgentLaunchRequest& request);
// CLAUDE*, CODEX_* and ZARP_ISLAND_* removed, but CLAUDE_CONFIG_DIR and
// CODEX_HOME kept.
QStringList filteredEnvironment(const QStringList& environment);
// filteredEnvironment, and without what names the terminal this program was
// started from (TERM_PROGRAM, tmux's, kitty's and WezTerm's variables): a
// new terminal window names itself, and a stale name would send the new
// session's input and jumps to the old terminal.
QStringList emulatorEnvironment(const QStringList& environment);

// The agent program for its word: on PATH, then where its installers put it
// (~/.local/bin, ~/.npm-global/bin, ~/.bun/bin); the word when not found.
QString findAgentProgram(const QString& word);

struct LaunchDesktop {
  std::optional<QString> tmux = tmuxPath();
  ScriptRunner runScript = unavailableScriptRunner();
  std::function<bool(const QString& url)> openURL = openURLWithXdgOpen;
  // Raises the window of the first of these processes that has one (the
  // terminal around the user's tmux client); none: nothing is raised.
  std::function<bool(const QList<qint64>& pids)> raiseWindowOf;
  // The agent program's path for its word ("claude"), where the launch
  // looks for it; the word itself when it is not found.
  std::function<QString(const QString& word)> agentProgram = findAgentProgram;
};
// Starts a program (no shell) in its own session, in `cwd`, with the
// environment given, and leaves it running; true when it started and did
// not fail within its first second (an emulator that cannot open its
// window ends at once).
bool startDetached(const QString& program, const QStringList& args, const QString& cwd, const QStringList& environment);
// What a terminal runs for the agent's argument vector: the agent, found
// where the desktop says, then, when it ends, the person's shell ($SHELL) in
// the same folder, as a terminal opened by hand would leave it.
QStringList runThenShell(QStringList command, const LaunchDesktop& desktop);
// Blocking; never on the main thread.
bool executeStep(const AgentLaunchStep& step, const LaunchDesktop& desktop);

}  // namespace zarp::native_island
