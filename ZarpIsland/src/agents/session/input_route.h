// Where typed input for one agent session goes (its input route) and the
// three things done on a route: deliver a line and submit it, interrupt
// (Escape), press Shift+Tab until a permission mode shows. tmux is driven
// through its command line, each run bounded in time with its process group
// ended at the time-out; the iTerm, Terminal and Ghostty routes keep their
// scripts behind the script runner, which on Linux answers "unavailable";
// the desktop apps answer "not running" (Linux has neither). Every call
// blocks: call off the main thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "agents/agent_session.h"
#include "agents/jump/jump_plan.h"

namespace zarp::native_island {

enum class AgentDesktopApp { claude, codex };

// The outcome of a send, stop or choice in a desktop app.
enum class AgentDesktopSend { sent, notRunning, noPermission, notListed, draft, failed };
// "Claude" or "Codex".
QString desktopAppName(AgentDesktopApp app);
// The sentence under the composer (or the bridge's error) for an outcome;
// none for `sent`.
std::optional<QString> desktopSendNote(AgentDesktopApp app, AgentDesktopSend outcome);
// A choice among the suggested next actions of a desktop session, on this
// desktop (agents/desktop/desktop_automation.h), where neither app runs.
AgentDesktopSend chooseSuggestedAction(AgentDesktopApp app, const QString& label, const QString& sessionId);

struct AgentInputRoute {
  enum class Kind { tmux, desktop, iterm, terminal, ghostty, unavailable };
  Kind kind = Kind::unavailable;
  QString target;  // tmux pane, iTerm session id or Terminal tty
  AgentDesktopApp app = AgentDesktopApp::claude;
  QString session;   // desktop: the agent session id
  QString cwd, tty;  // Ghostty
  QString reason;    // unavailable
  bool operator==(const AgentInputRoute&) const = default;
  bool canStop() const { return kind != Kind::unavailable && kind != Kind::terminal; }
};

// Every tmux run (and the pane lookup) ends within this many milliseconds.
inline constexpr int kTmuxTimeoutMs = 3000;

// What the routes use of this desktop.
struct InputRouteTools {
  QString home;
  std::optional<QString> tmux;  // none: every tmux operation fails
  ScriptRunner runScript = unavailableScriptRunner();
  // The desktop apps' send and stop; on Linux they are not running.
  std::function<bool(AgentDesktopApp, const QString& text, const QString& session)> desktopSend =
      [](AgentDesktopApp, const QString&, const QString&) { return false; };
  std::function<bool(AgentDesktopApp, const QString& session)> desktopStop = [](AgentDesktopApp, const QString&) {
    return false;
  };
  // Between the text and its Enter, and between Shift+Tab presses.
  int keyDelayMs = 300;
};

InputRouteTools defaultInputRouteTools(const QString& home);

AgentInputRoute resolveInputRoute(const AgentSession& session, const InputRouteTools& tools);
bool sendToRoute(const QString& text, const AgentInputRoute& route, const InputRouteTools& tools);
bool stopRoute(const AgentInputRoute& route, const InputRouteTools& tools);
std::optional<QString> readRouteScreen(const AgentInputRoute& route, const InputRouteTools& tools);
bool pressShiftTab(const AgentInputRoute& route, const InputRouteTools& tools);

// The mode shown on a terminal screen, read from the bottom line upwards.
std::optional<QString> parsePermissionMode(const QString& screen);
// Presses Shift+Tab until `mode` shows; every mode seen, the first one
// first (empty when the screen shows none).
QStringList cyclePermissionMode(const QString& mode, const AgentInputRoute& route, int maxPresses,
                                const std::function<std::optional<QString>(const AgentInputRoute&)>& readScreen,
                                const std::function<bool(const AgentInputRoute&)>& press, int delayMs);

// The text trimmed; with images, two line feeds (when there is text) and
// the images' paths, one a line.
QString composeMessage(const QString& text, const QList<QUrl>& images);

QString terminalSendFailedText();

}  // namespace zarp::native_island
