// Where typed input for one agent session goes (its input route) and the
// three things done on a route: deliver a line and submit it, interrupt
// (Escape), press Shift+Tab until a permission mode shows. tmux is driven
// through its command line, kitty and WezTerm through theirs
// (agents/session/terminal_control.h), each run bounded in time. Other
// terminals take no input from outside: their sessions get the
// "unavailable" route, whose reason offers the jump to the terminal. The
// AppleScript routes (iTerm, Terminal, Ghostty) exist only where a script
// runner is given, which this desktop has none of; the desktop apps answer
// "not running" (Linux has neither). Every call blocks: call off the main
// thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "agents/agent_session.h"
#include "agents/jump/jump_plan.h"
#include "agents/session/terminal_control.h"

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
  enum class Kind { tmux, desktop, iterm, terminal, ghostty, kitty, wezterm, unavailable };
  Kind kind = Kind::unavailable;
  QString target;  // tmux pane, iTerm session id, Terminal tty, kitty window or WezTerm pane
  QString socket;  // kitty's and WezTerm's socket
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
  std::optional<QString> tmux;            // none: every tmux operation fails
  std::optional<QString> kitty, wezterm;  // their programs; none: no such route
  // Which of kitty and WezTerm started the processes on a tty, and whether
  // it answers its command line.
  std::function<std::optional<TerminalControl>(const QString& tty)> terminalControl = terminalControlOf;
  std::function<bool(const TerminalControl&, const QString& program, const QString& tty)> controlAnswers =
      terminalControlAnswers;
  // The AppleScript routes' runner; none on this desktop, and then no
  // session gets those routes.
  ScriptRunner runScript;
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
// The reason of the route of a session in a terminal that takes no input
// from outside.
QString terminalWithoutRouteText();

// What may be typed into a terminal: carriage returns and every other C0
// and C1 control but the tab and the line feed removed, so that nothing in
// a message acts as a key (Ctrl-U, Escape sequences) or ends the line early.
QString typableText(const QString& text);

}  // namespace zarp::native_island
