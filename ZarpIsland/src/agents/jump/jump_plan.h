// Bringing a session's place to the front: the plan of steps (pure: it reads
// no files and starts nothing) and the steps run on this desktop. A local
// session's terminal is found by the tty it runs on: in tmux its pane is
// selected and the window of the terminal that shows the tmux client is
// raised; in any other terminal the window of the terminal program that is
// an ancestor of the processes on that tty (kitty and WezTerm also select
// their own tab). Windows are raised through the window manager (EWMH,
// _NET_WM_PID to find them, _NET_ACTIVE_WINDOW to ask). The desktop apps'
// URL forms go through xdg-open. The AppleScript steps of Terminal and iTerm
// (macOS programs) run through a script runner, which on Linux answers
// "unavailable" (nothing), so those steps fail and the next one runs.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "agents/agent_session.h"

namespace zarp::native_island {

struct AgentTerminalTarget {
  // `window`: any other terminal on this machine, found by its tty.
  enum class Kind { appleTerminal, iterm, ghostty, tmux, window };
  Kind kind = Kind::tmux;
  QString tty;
  QString session;  // iTerm's session id
  QString cwd;      // Ghostty's working folder
  bool operator==(const AgentTerminalTarget&) const = default;
};

struct AgentJumpStep {
  enum class Kind { claudeDesktop, codexThread, terminal, activate, zarpWindow };
  Kind kind = Kind::activate;
  QString id;  // the Claude session or the Codex thread
  AgentTerminalTarget target;
  QStringList bundles;
  bool operator==(const AgentJumpStep&) const = default;
};

inline constexpr char kCodexDesktopBundle[] = "com.openai.codex";

// `home` places Open Design's project folders.
QList<AgentJumpStep> jumpPlan(const AgentSession& session, const QString& home);
// The bundle identifiers the activation step adds for a terminal's name.
QStringList terminalBundles(const QString& terminal);
// The application a terminal target's script talks to, and the script
// ("" for tmux, which is driven by its own commands).
QString terminalScriptBundle(AgentTerminalTarget::Kind kind);
QString terminalSelectScript(AgentTerminalTarget::Kind kind);

// Runs a script of the plan (AppleScript) with its arguments and a
// time-out; its trimmed output, or nothing. Linux has no such runner.
using ScriptRunner =
    std::function<std::optional<QString>(const QString& script, const QStringList& arguments, int timeoutMs)>;
ScriptRunner unavailableScriptRunner();

// What the steps use of the desktop.
struct JumpDesktop {
  QString home;
  QString tmux = "/usr/bin/tmux";
  ScriptRunner runScript = unavailableScriptRunner();
  // Opens a URL in the application that handles it (xdg-open by default).
  std::function<bool(const QString& url)> openURL;
  // Raises the top-level window of the first of these processes that has
  // one (EWMH); whether one was asked to come forward.
  std::function<bool(const QList<qint64>& pids)> raiseWindowOf;
  // Whether an application with this identifier runs (none do on Linux).
  std::function<bool(const QString& bundle)> applicationRunning = [](const QString&) { return false; };
};

bool runJumpStep(const AgentJumpStep& step, const JumpDesktop& desktop);
// Step by step until one brings its target forward.
void runJumpPlan(const QList<AgentJumpStep>& plan, const JumpDesktop& desktop);

// A program by its absolute path (no shell), its group ended after the
// time-out; its standard output when it exited 0.
std::optional<QString> runBounded(const QString& program, const QStringList& args, int timeoutMs);
// The tmux program where the usual installs put it, then on PATH.
std::optional<QString> tmuxPath();
// xdg-open, bounded to 5 seconds; whether it handed the URL on.
bool openURLWithXdgOpen(const QString& url);
// The first `length` bytes of a file as UTF-8 ("" when it cannot be read).
QString readFileHead(const QString& path, qint64 length = 4096);
bool isCodexDesktopThread(const QString& id, const QString& folder);

// The tmux pane whose terminal is `tty`, on the default server of this
// process's TMUX_TMPDIR.
struct TmuxPane {
  QString target;  // "%12"
  QString session;
  bool active = false;        // the active pane of its window
  bool windowActive = false;  // its window is the session's current one
};
std::optional<TmuxPane> tmuxPaneOfTty(const QString& tmux, const QString& tty);
// The processes of the clients that show `session`.
QList<qint64> tmuxClientPids(const QString& tmux, const QString& session);
// Selects the pane and its window, and points the session's clients at it.
bool selectTmuxPane(const QString& tmux, const TmuxPane& pane);

// Asks for the window of the terminal program that `tty` belongs to;
// whether one was asked to come forward.
bool raiseTerminalOfTty(const QString& tty, const JumpDesktop& desktop);

// A process and its ancestors up to init, from /proc/<pid>/stat.
QList<qint64> processLineage(qint64 pid);

}  // namespace zarp::native_island
