#include "agents/launcher/launch_steps.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace zarp::native_island {

namespace {

constexpr char kTerminalScript[] =
    "on run argv\n    tell application id \"com.apple.Terminal\"\n        do script (item 1 of argv)\n        "
    "activate\n    end tell\n    return \"ok\"\nend run";
constexpr char kItermScript[] =
    "on run argv\n    tell application id \"com.googlecode.iterm2\"\n        if (count of windows) is 0 then\n"
    "            create window with default profile\n        else\n"
    "            tell current window to create tab with default profile\n        end if\n"
    "        tell current session of current window to write text (item 1 of argv)\n        activate\n"
    "    end tell\n    return \"ok\"\nend run";
constexpr char kGhosttyScript[] =
    "on run argv\n    tell application id \"com.mitchellh.ghostty\"\n"
    "        set config to new surface configuration\n"
    "        set initial working directory of config to (item 1 of argv)\n"
    "        set initial input of config to (item 2 of argv) & linefeed\n"
    "        if (count of windows) is 0 then\n            new window with configuration config\n        else\n"
    "            set createdTab to new tab in (first window) with configuration config\n"
    "            select tab createdTab\n        end if\n        activate\n    end tell\n    return \"ok\"\nend run";

}  // namespace

QString launchTargetName(AgentLaunchTarget target) {
  switch (target) {
    case AgentLaunchTarget::claudeDesktop: return "claudeDesktop";
    case AgentLaunchTarget::ghostty: return "ghostty";
    case AgentLaunchTarget::iterm: return "iterm";
    case AgentLaunchTarget::terminal: return "terminal";
    case AgentLaunchTarget::tmux: return "tmux";
  }
  return {};
}

std::optional<AgentLaunchTarget> launchTargetNamed(const QString& name) {
  for (AgentLaunchTarget t : kLaunchTargets)
    if (launchTargetName(t) == name) return t;
  return std::nullopt;
}

QString launchTargetTitle(AgentLaunchTarget target, bool english) {
  switch (target) {
    case AgentLaunchTarget::claudeDesktop: return english ? "Claude Desktop" : "Claude 桌面版";
    case AgentLaunchTarget::ghostty: return "Ghostty";
    case AgentLaunchTarget::iterm: return "iTerm";
    case AgentLaunchTarget::terminal: return english ? "Terminal" : "终端";
    case AgentLaunchTarget::tmux: return "tmux";
  }
  return {};
}

QString singleQuoted(const QString& text) {
  QString inner = text;
  inner.replace("'", "'\\''");
  return "'" + inner + "'";
}

QString printfQuoted(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 128) ascii = false;
  if (ascii) return singleQuoted(text);
  QString out = "\"$(printf '";
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || c == '%' || c == '\'' || c == '-' || c == '\\') out += QString::asprintf("\\%03o", b);
    else out += QChar(b);
  }
  return out + "')\"";
}

QString agentCommand(const QString& source, const QString& prompt, bool octal) {
  const QString program = source == "codex" ? "codex" : "claude";
  static const QRegularExpression breaks("\\r\\n|\\r|\\n|\\x{2028}|\\x{2029}");
  static const QRegularExpression edges("^[ \\t]+|[ \\t]+$");
  QString line = prompt.split(breaks).join(' ');
  line.remove(edges);
  if (line.isEmpty()) return program;
  return program + " " + (octal ? printfQuoted(line) : singleQuoted(line));
}

std::optional<AgentLaunchStep> makeStep(const AgentLaunchRequest& request) {
  const QString command = agentCommand(request.source, request.prompt, false);
  switch (request.target) {
    case AgentLaunchTarget::claudeDesktop: {
      if (request.source != "claude") return std::nullopt;
      // A query value's usual encoding keeps "/" and ":"; "+" is encoded
      // too, so that it is never read as a space.
      const auto encode = [](const QString& value) { return QString::fromUtf8(QUrl::toPercentEncoding(value, "/:@")); };
      QString query = "folder=" + encode(request.cwd);
      const QString trimmed = request.prompt.trimmed();
      if (!trimmed.isEmpty()) query += "&q=" + encode(trimmed);
      return LaunchUrlStep{"claude://code/new?" + query};
    }
    case AgentLaunchTarget::ghostty:
      return LaunchScriptStep{
          kGhosttyBundle, kGhosttyScript, {request.cwd, agentCommand(request.source, request.prompt, true)}};
    case AgentLaunchTarget::iterm:
      return LaunchScriptStep{
          "com.googlecode.iterm2", kItermScript, {"cd " + singleQuoted(request.cwd) + " && " + command}};
    case AgentLaunchTarget::terminal:
      return LaunchScriptStep{
          "com.apple.Terminal", kTerminalScript, {"cd " + singleQuoted(request.cwd) + " && " + command}};
    case AgentLaunchTarget::tmux: return LaunchTmuxStep{request.cwd, command, request.outer};
  }
  return std::nullopt;
}

QStringList filteredEnvironment(const QStringList& environment) {
  QStringList out;
  for (const QString& entry : environment) {
    const QString name = entry.section('=', 0, 0);
    if (name != "CLAUDE_CONFIG_DIR" && name != "CODEX_HOME" &&
        (name.startsWith("CLAUDE") || name.startsWith("CODEX_") || name.startsWith("ZARP_ISLAND_")))
      continue;
    out << entry;
  }
  return out;
}

bool executeStep(const AgentLaunchStep& step, const LaunchDesktop& desktop) {
  if (const auto* url = std::get_if<LaunchUrlStep>(&step)) return desktop.openURL && desktop.openURL(url->url);
  if (const auto* script = std::get_if<LaunchScriptStep>(&step)) {
    const auto answer = desktop.runScript ? desktop.runScript(script->source, script->args, 120000) : std::nullopt;
    return answer && answer->trimmed() == "ok";
  }
  const auto& tmux = std::get<LaunchTmuxStep>(step);
  if (!desktop.tmux) return false;
  const auto window =
      runBounded(*desktop.tmux, {"new-window", "-P", "-F", "#{window_id}", "-c", tmux.cwd}, kLaunchTmuxTimeoutMs);
  const QString id = window ? window->trimmed() : QString();
  if (id.isEmpty()) return false;
  if (!runBounded(*desktop.tmux, {"send-keys", "-t", id, "-l", "--", tmux.command}, kLaunchTmuxTimeoutMs)) return false;
  if (!runBounded(*desktop.tmux, {"send-keys", "-t", id, "Enter"}, kLaunchTmuxTimeoutMs)) return false;
  // The terminal around the client comes forward through the window manager
  // when the user switches to it; nothing here raises windows on Linux.
  return true;
}

}  // namespace zarp::native_island
