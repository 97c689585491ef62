/*
 * Picks one way to reach an agent session's prompt, then types, interrupts, reads or presses
 * Shift+Tab over it. resolveInputRoute tries the candidates in a fixed order and returns a plain
 * value with the kind and the addresses that kind needs. The other calls switch on that kind and
 * work through the same InputRouteTools: tmux, a terminal's own command line, a script or a
 * desktop app. No route is remembered here, so one can outlive the terminal it names; failures
 * then come back as false or none. cyclePermissionMode joins reading and pressing through
 * functions its caller passes in.
 */
#include "agents/session/input_route.h"

#include <QFileInfo>
#include <QThread>

#include "agents/desktop/desktop_automation.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/session_rules.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

// Only the reason is set, because a fresh route already has the kind `unavailable`.
AgentInputRoute unavailable(const QString& reason) {
  AgentInputRoute route;
  route.reason = reason;
  return route;
}

// Success means that the bounded run gave a result at all; its output is not looked at, so an
// empty one counts too. Without a tmux program nothing is run.
bool tmuxRun(const InputRouteTools& tools, const QStringList& args) {
  return tools.tmux && runBounded(*tools.tmux, args, kTmuxTimeoutMs).has_value();
}

// The test also keeps a negative delay away from the cast, which would turn it into a very long
// sleep.
void pause(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

// The iTerm scripts share one body; only the line that writes differs.
QString itermScript(const QString& writeLine) {
  // Item 1 of the arguments is the session id to look for, and a writing line may use item 2 as
  // the text. The text travels as an argument and is never pasted into the script, so quotes in a
  // message can't break the AppleScript. The script ends at the first match with "ok", or with
  // "miss" when no session has the id, which scriptOk takes as a failure.
  return QStringLiteral(
             "on run argv\n"
             "    tell application id \"com.googlecode.iterm2\"\n"
             "        repeat with w in windows\n"
             "            repeat with t in tabs of w\n"
             "                repeat with s in sessions of t\n"
             "                    if (id of s as text) is (item 1 of argv) then\n") +
         writeLine +
         QStringLiteral(
             "\n"
             "                        return \"ok\"\n"
             "                    end if\n"
             "                end repeat\n"
             "            end repeat\n"
             "        end repeat\n"
             "    end tell\n"
             "    return \"miss\"\n"
             "end run");
}

// Returns the session's contents, or an empty string when no session has the id; readRouteScreen
// turns the empty string into none.
const char kItermScreen[] =
    "on run argv\n"
    "    tell application id \"com.googlecode.iterm2\"\n"
    "        repeat with w in windows\n"
    "            repeat with t in tabs of w\n"
    "                repeat with s in sessions of t\n"
    "                    if (id of s as text) is (item 1 of argv) then return contents of s\n"
    "                end repeat\n"
    "            end repeat\n"
    "        end repeat\n"
    "    end tell\n"
    "    return \"\"\n"
    "end run";

// `do script` in an existing tab enters the text and submits it as a line, so this route needs no
// separate Enter. For the same reason it can't deliver a bare Escape, and stopRoute leaves
// Terminal out.
const char kTerminalSend[] =
    "on run argv\n"
    "    tell application id \"com.apple.Terminal\"\n"
    "        repeat with w in windows\n"
    "            repeat with t in tabs of w\n"
    "                if tty of t is (item 1 of argv) then\n"
    "                    do script (item 2 of argv) in t\n"
    "                    return \"ok\"\n"
    "                end if\n"
    "            end repeat\n"
    "        end repeat\n"
    "    end tell\n"
    "    return \"miss\"\n"
    "end run";

// Head and tail are joined around a number of seconds, which completes the `delay` line: the text
// goes in first, then the wait, then Enter as a key of its own.
const char kGhosttySendHead[] =
    "on run argv\n"
    "    tell application id \"com.mitchellh.ghostty\"\n"
    "        set t to first terminal whose id is (item 1 of argv)\n"
    "        input text (item 2 of argv) to t\n"
    "        delay ";
const char kGhosttySendTail[] =
    "\n"
    "        send key \"enter\" to t\n"
    "    end tell\n"
    "    return \"ok\"\n"
    "end run";
const char kGhosttyEscape[] =
    "on run argv\n"
    "    tell application id \"com.mitchellh.ghostty\"\n"
    "        set t to first terminal whose id is (item 1 of argv)\n"
    "        send key \"escape\" to t\n"
    "    end tell\n"
    "    return \"ok\"\n"
    "end run";
// Ghostty's terminal of a folder (and tty): its first listed id.
const char kGhosttyFind[] =
    "on run argv\n"
    "    tell application id \"com.mitchellh.ghostty\"\n"
    "        return id of first terminal whose working directory is (item 1 of argv)\n"
    "    end tell\n"
    "end run";

// The limit holds for one script. A Ghostty send or stop runs two of them, the lookup and the
// action, so it can block for up to twice this long.
constexpr int kScriptTimeoutMs = 20000;

// Only the exact answer "ok" counts: "miss", no answer and a missing runner all give false.
bool scriptOk(const InputRouteTools& tools, const QString& script, const QStringList& args) {
  return tools.runScript && tools.runScript(script, args, kScriptTimeoutMs) == QString("ok");
}

// The terminal is looked up again for each send or stop, since the route holds just the folder and
// the tty, not Ghostty's id.
std::optional<QString> ghosttyTerminal(const InputRouteTools& tools, const AgentInputRoute& route) {
  if (!tools.runScript) return std::nullopt;
  const std::optional<QString> id = tools.runScript(kGhosttyFind, {route.cwd, route.tty}, kScriptTimeoutMs);
  if (!id || id->isEmpty()) return std::nullopt;
  return id;
}

// The terminal's own command line and the route's program for it.
std::optional<std::pair<TerminalControl, QString>> controlOf(const AgentInputRoute& route,
                                                             const InputRouteTools& tools) {
  // One flag serves both programs: whatever isn't kitty is first taken for WezTerm, and the next
  // check drops the routes that are neither. A route whose program is not set gives none as well.
  const bool kitty = route.kind == AgentInputRoute::Kind::kitty;
  const std::optional<QString>& program = kitty ? tools.kitty : tools.wezterm;
  if (!program || (!kitty && route.kind != AgentInputRoute::Kind::wezterm)) return std::nullopt;
  return std::pair{TerminalControl{kitty ? TerminalControl::Kind::kitty : TerminalControl::Kind::wezterm, route.target,
                                   route.socket},
                   *program};
}

// The keys go out as given, so control characters work here: callers use it for Enter, Escape and
// Shift+Tab. Message text must pass typableText before it gets here, as sendToRoute sees to.
bool typeKeys(const AgentInputRoute& route, const InputRouteTools& tools, const QString& keys) {
  const auto control = controlOf(route, tools);
  return control && sendTerminalText(control->first, control->second, keys);
}

}  // namespace

QString terminalSendFailedText() {
  return pick("Couldn't reach the terminal; click the session above to reply there",
              "没能送到终端：点上面这个会话去那边回复");
}

QString terminalWithoutRouteText() {
  return pick(
      "Input from the island reaches only sessions in tmux, kitty or WezTerm; click the session above to reply in "
      "its terminal",
      "岛上的输入只能送到 tmux、kitty 或 WezTerm 里的会话；点上面这个会话去它的终端回复");
}

// Works on UTF-16 units; the halves of a surrogate pair lie far above the removed ranges, so emoji
// come through whole. For example "a\r\nb" becomes "a\nb", and an Escape followed by "[A" leaves
// the harmless letters "[A".
QString typableText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
    if (!control || u == '\t' || u == '\n') out.append(c);
  }
  return out;
}

// Looks the three programs up once, so a program installed later needs new tools. `runScript`
// stays unset, which keeps resolveInputRoute from choosing iTerm, Terminal or Ghostty.
InputRouteTools defaultInputRouteTools(const QString& home) {
  InputRouteTools tools;
  tools.home = home;
  tools.tmux = tmuxPath();
  tools.kitty = kittyPath();
  tools.wezterm = weztermPath();
  // Through the apps' accessibility trees, as this desktop gives them (it
  // runs neither app, so both answer "not running").
  tools.desktopSend = [home](AgentDesktopApp app, const QString& text, const QString& session) {
    // `home` is captured by copy because the function outlives this call. Every outcome but `sent`
    // becomes false here, so the reason for a failure is lost to callers of sendToRoute.
    return desktopSend(app, text, session, systemAgentDesktop(home)) == AgentDesktopSend::sent;
  };
  tools.desktopStop = [home](AgentDesktopApp app, const QString& session) {
    return desktopStop(app, session, systemAgentDesktop(home)) == AgentDesktopSend::sent;
  };
  return tools;
}

// The first match wins, so the order matters: sessions that can't be answered here, then the
// desktop apps, tmux, the scripted terminals, and last kitty and WezTerm.
AgentInputRoute resolveInputRoute(const AgentSession& session, const InputRouteTools& tools) {
  // Must come before any use of the tty: a remote session's tty names a device on the other
  // machine, and the same name here could belong to a different terminal.
  if (session.host)
    return unavailable(islandEnglish()
                           ? "Remote sessions (" + *session.host + ") can only be answered on that machine for now"
                           : "远程会话（" + *session.host + "）暂时只能在那台机器上回复");
  if (session.isOwnAssistantSession())
    return unavailable(
        pick("Continue the Zarp Assistant conversation in the main window", "Zarp 助手的对话在主窗口里继续"));
  AgentInputRoute route;
  if (isClaudeDesktopApp(session)) {
    route.kind = AgentInputRoute::Kind::desktop;
    route.app = AgentDesktopApp::claude;
    route.session = session.id;
    return route;
  }
  const QString bundle = session.bundle;
  // Either the bundle names the desktop app, or the session carries neither bundle nor terminal
  // and its thread is recognised under the home's Codex sessions folder. A Codex session with a
  // known terminal therefore goes on to the terminal routes.
  if (session.source == "codex" &&
      (bundle == kCodexDesktopBundle || (bundle.isEmpty() && session.terminal.isEmpty() &&
                                         isCodexDesktopThread(session.id, tools.home + "/.codex/sessions")))) {
    route.kind = AgentInputRoute::Kind::desktop;
    route.app = AgentDesktopApp::codex;
    route.session = session.id;
    return route;
  }
  const QString tty = session.tty;
  // tmux is asked before the terminal program is looked at: a pane shown inside iTerm or kitty is
  // addressed through tmux, which knows the pane by its tty.
  if (tools.tmux)
    if (const std::optional<TmuxPane> pane = tmuxPaneOfTty(*tools.tmux, tty)) {
      route.kind = AgentInputRoute::Kind::tmux;
      route.target = pane->target;
      return route;
    }
  const QString iterm = session.itermSession;
  // Each scripted terminal also needs its own address: iTerm the session id, Terminal the tty,
  // Ghostty the folder. When that is empty the session falls through to the checks below.
  if (tools.runScript) {
    if (session.terminal == "iTerm.app" && !iterm.isEmpty()) {
      route.kind = AgentInputRoute::Kind::iterm;
      route.target = iterm;
      return route;
    }
    if (session.terminal == "Apple_Terminal" && !tty.isEmpty()) {
      route.kind = AgentInputRoute::Kind::terminal;
      route.target = tty;
      return route;
    }
    if (session.terminal == "ghostty" && !session.cwd.isEmpty()) {
      route.kind = AgentInputRoute::Kind::ghostty;
      route.cwd = session.cwd;
      route.tty = tty;
      return route;
    }
  }
  // kitty and WezTerm, when the one that holds the session answers.
  if (const std::optional<TerminalControl> control =
          tools.terminalControl ? tools.terminalControl(tty) : std::nullopt) {
    const bool kitty = control->kind == TerminalControl::Kind::kitty;
    const std::optional<QString>& program = kitty ? tools.kitty : tools.wezterm;
    // A terminal that was found but doesn't answer gets no route, so the user sees the reason at
    // once and not a failed send later.
    if (program && tools.controlAnswers(*control, *program, tty)) {
      route.kind = kitty ? AgentInputRoute::Kind::kitty : AgentInputRoute::Kind::wezterm;
      route.target = control->window;
      route.socket = control->socket;
      return route;
    }
  }
  return unavailable(terminalWithoutRouteText());
}

// True means that every step of the delivery reported success. False doesn't prove that nothing
// was typed, because the Enter may have failed after the text went in.
bool sendToRoute(const QString& given, const AgentInputRoute& route, const InputRouteTools& tools) {
  // A desktop app gets the text without carriage returns but otherwise unchanged, as it isn't read
  // as terminal keys; the terminals get the filtered form.
  const QString text = route.kind == AgentInputRoute::Kind::desktop ? QString(given).remove('\r') : typableText(given);
  switch (route.kind) {
    case AgentInputRoute::Kind::tmux:
      // "--" ends tmux's options: a message that starts with "-" (a
      // Markdown bullet) is text, not flags.
      if (!tmuxRun(tools, {"send-keys", "-t", route.target, "-l", "--", text})) return false;
      // The pause gives the program in the pane time to take in the text, so that Enter arrives as
      // a separate key and submits it.
      pause(tools.keyDelayMs);
      return tmuxRun(tools, {"send-keys", "-t", route.target, "Enter"});
    case AgentInputRoute::Kind::desktop: return tools.desktopSend(route.app, text, route.session);
    case AgentInputRoute::Kind::iterm:
      return scriptOk(tools, itermScript("                        tell s to write text (item 2 of argv)"),
                      {route.target, text});
    case AgentInputRoute::Kind::terminal: return scriptOk(tools, kTerminalSend, {route.target, text});
    case AgentInputRoute::Kind::ghostty: {
      const std::optional<QString> id = ghosttyTerminal(tools, route);
      if (!id) return false;
      // The wait is 0.3 seconds inside the script; it does not follow `keyDelayMs`.
      return scriptOk(tools, QString(kGhosttySendHead) + "0.3" + kGhosttySendTail, {*id, text});
    }
    case AgentInputRoute::Kind::kitty:
    case AgentInputRoute::Kind::wezterm:
      if (!typeKeys(route, tools, text)) return false;
      pause(tools.keyDelayMs);
      // typableText has removed carriage returns from the message, so this one is the only one
      // sent and the only submit.
      return typeKeys(route, tools, "\r");
    case AgentInputRoute::Kind::unavailable: return false;
  }
  return false;
}

// Sends Escape in the form each route understands: a key name for tmux and Ghostty, the character
// itself for iTerm, kitty and WezTerm. The kinds accepted here match AgentInputRoute::canStop, so
// change both together.
bool stopRoute(const AgentInputRoute& route, const InputRouteTools& tools) {
  switch (route.kind) {
    case AgentInputRoute::Kind::tmux: return tmuxRun(tools, {"send-keys", "-t", route.target, "Escape"});
    case AgentInputRoute::Kind::desktop: return tools.desktopStop(route.app, route.session);
    case AgentInputRoute::Kind::iterm:
      // `newline no` matters: by default iTerm ends the written text with a line break, which
      // would submit whatever stands in the prompt.
      return scriptOk(tools,
                      itermScript("                        tell s to write text (ASCII character 27) newline no"),
                      {route.target});
    case AgentInputRoute::Kind::ghostty: {
      const std::optional<QString> id = ghosttyTerminal(tools, route);
      return id && scriptOk(tools, kGhosttyEscape, {*id});
    }
    case AgentInputRoute::Kind::kitty:
    case AgentInputRoute::Kind::wezterm: return typeKeys(route, tools, "\x1b");
    default: return false;
  }
}

// Only tmux, kitty, WezTerm and iTerm can be read. The other kinds give none, which
// cyclePermissionMode takes as no mode shown.
std::optional<QString> readRouteScreen(const AgentInputRoute& route, const InputRouteTools& tools) {
  if (route.kind == AgentInputRoute::Kind::tmux) {
    if (!tools.tmux) return std::nullopt;
    return runBounded(*tools.tmux, {"capture-pane", "-p", "-t", route.target}, kTmuxTimeoutMs);
  }
  if (const auto control = controlOf(route, tools)) return readTerminalText(control->first, control->second);
  if (route.kind == AgentInputRoute::Kind::iterm && tools.runScript) {
    const std::optional<QString> screen = tools.runScript(kItermScreen, {route.target}, kScriptTimeoutMs);
    if (!screen || screen->isEmpty()) return std::nullopt;
    return screen;
  }
  return std::nullopt;
}

// Shift+Tab is the key name BTab in tmux and the sequence Escape [ Z elsewhere. Those bytes go
// through typeKeys, since typableText would strip the Escape.
bool pressShiftTab(const AgentInputRoute& route, const InputRouteTools& tools) {
  if (route.kind == AgentInputRoute::Kind::tmux) return tmuxRun(tools, {"send-keys", "-t", route.target, "BTab"});
  if (controlOf(route, tools)) return typeKeys(route, tools, "\x1b[Z");
  if (route.kind == AgentInputRoute::Kind::iterm)
    return scriptOk(
        tools, itermScript("                        tell s to write text ((ASCII character 27) & \"[Z\") newline no"),
        {route.target});
  return false;
}

// Searching from the bottom finds the current status line before older output that may quote
// another mode. The match ignores case and may sit anywhere in the line, so "Plan mode on
// (shift+tab to cycle)" gives "plan".
std::optional<QString> parsePermissionMode(const QString& screen) {
  const QStringList lines = screen.split('\n', Qt::SkipEmptyParts);
  static const std::pair<const char*, const char*> marks[] = {{"manual mode on", "default"},
                                                              {"accept edits on", "acceptEdits"},
                                                              {"plan mode on", "plan"},
                                                              {"bypass permissions on", "bypassPermissions"},
                                                              {"auto mode on", "auto"}};
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    const QString lower = it->toLower();
    for (const auto& [mark, mode] : marks)
      if (lower.contains(mark)) return QString(mode);
  }
  return std::nullopt;
}

// The caller learns the result from the last entry: it equals `mode` on success. From "default" to
// "plan" the list may read default, acceptEdits, plan after two presses; when the mode already
// shows, nothing is pressed and the list has one entry.
QStringList cyclePermissionMode(const QString& mode, const AgentInputRoute& route, int maxPresses,
                                const std::function<std::optional<QString>(const AgentInputRoute&)>& readScreen,
                                const std::function<bool(const AgentInputRoute&)>& press, int delayMs) {
  auto shown = [&]() -> std::optional<QString> {
    const std::optional<QString> screen = readScreen(route);
    return screen ? parsePermissionMode(*screen) : std::nullopt;
  };
  const std::optional<QString> first = shown();
  if (!first) return {};
  QStringList seen{*first};
  // `seen` holds one entry more than the presses made, so this allows exactly `maxPresses`
  // presses: with 4, the loop stops once five modes are listed.
  while (seen.last() != mode && maxPresses >= seen.size()) {
    if (!press(route)) break;
    pause(delayMs);
    const std::optional<QString> next = shown();
    if (!next) break;
    seen.append(*next);
    // Back at the first mode the cycle is complete and `mode` is not in it; going on would repeat
    // the same modes. The repeated entry stays in the list.
    if (*next == seen.first()) break;
  }
  return seen;
}

// For "look" and two images the result is "look", an empty line, then the two paths on lines of
// their own. With no text the paths start at once, and with neither the result is empty.
QString composeMessage(const QString& text, const QList<QUrl>& images) {
  const QString trimmed = trimBlanksAndBreaks(text);
  if (images.isEmpty()) return trimmed;
  QStringList paths;
  for (const QUrl& image : images) paths.append(image.toLocalFile());
  return (trimmed.isEmpty() ? QString() : trimmed + "\n\n") + paths.join('\n');
}

QString desktopAppName(AgentDesktopApp app) { return app == AgentDesktopApp::claude ? "Claude" : "Codex"; }

// There is no default case, so the compiler can warn when a new outcome lacks its sentence.
std::optional<QString> desktopSendNote(AgentDesktopApp app, AgentDesktopSend outcome) {
  const QString name = desktopAppName(app);
  const bool en = islandEnglish();
  switch (outcome) {
    case AgentDesktopSend::sent: return std::nullopt;
    case AgentDesktopSend::notRunning:
      return en ? name + " Desktop isn't running; open it and try again" : name + " 桌面版没在运行，打开它后再发";
    case AgentDesktopSend::noPermission:
      return en ? "Turn on the desktop's accessibility (AT-SPI) so that Zarp Calendar can type into " + name +
                      " in the background"
                : "要先打开桌面的辅助功能（AT-SPI），才能在后台把消息填进 " + name;
    case AgentDesktopSend::notListed:
      return en ? "Couldn't find this session in " + name +
                      "'s sidebar (collapsed, archived or on another page); reply there"
                : "在 " + name + " 窗口的侧栏里找不到这个会话（可能折叠了、被归档或不在那一页），请在那边回复";
    case AgentDesktopSend::draft:
      return en ? "This session has an unsent draft in " + name + "; left it alone, reply there"
                : "这个会话在 " + name + " 里有没发出的草稿，没动它，请在那边处理";
    case AgentDesktopSend::failed:
      return en ? "Couldn't send to " + name + "; reply there" : "没能发到 " + name + "，请在那边回复";
  }
  return std::nullopt;
}

}  // namespace zarp::native_island
