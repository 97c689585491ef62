/*
 * Composes what a session's row says: title, prompt, reply, activity and subagent lines, tags and
 * the name of the application around it. An empty string or nullopt means that a line is left out,
 * and rowHeight calls the same line functions to count the lines present, so text and height must
 * change together. The application's name is settled by hostAppName, on which the tags and the
 * jump target's name both build. Nothing is stored here; each result is worked out again from the
 * session passed in.
 */
#include "agents/panel/row_texts.h"

#include <map>

#include "agents/sessions/display_text.h"
#include "agents/sessions/session_rules.h"
#include "shared/graphemes.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

constexpr char kCodexBundleId[] = "com.openai.codex";
// This id and the next are compared only when the terminal is "vscode", to tell the editors that
// share that name apart.
constexpr char kCursorBundleId[] = "com.todesktop.230313mzl4w4u92";
constexpr char kWindsurfBundleId[] = "com.exafunction.windsurf";

QString tr(const char* en, const char* zh) { return QString::fromStdString(localized({en, zh})); }

}  // namespace

// A source not in the table is returned unchanged, so a new agent still gets a readable prefix in
// replyLine.
QString agentShortName(const QString& source) {
  static const std::map<QString, QString> names{
      {"claude", "Claude"},     {"codex", "Codex"},         {"gemini", "Gemini"},       {"cursor", "Cursor"},
      {"opencode", "OpenCode"}, {"codebuddy", "CodeBuddy"}, {"workbuddy", "WorkBuddy"}, {"pi", "pi"},
      {"kimi", "Kimi CLI"},
  };
  auto found = names.find(source);
  return found == names.end() ? source : found->second;
}

// Emptiness is tested after the markup is stripped, so a prompt made only of markup yields no line
// and adds no height.
QString promptLine(const AgentSession& session) {
  const QString text = stripAgentMarkup(session.prompt);
  if (text.isEmpty()) return {};
  return islandEnglish() ? "You: " + text : "你：" + text;
}

// A reply that is set wins even when it is empty. The last message stands in only while no turn
// has started; during a turn without a reply there is no line.
QString replyLine(const AgentSession& session) {
  QString source;
  if (session.reply) source = *session.reply;
  else if (!session.turnStarted) source = session.lastMessage.value_or(QString());
  const QString text = singleLine(plainTextFromMarkdown(source), 300);
  if (text.isEmpty()) return {};
  const QString name = agentShortName(session.source);
  return islandEnglish() ? name + ": " + text : name + "：" + text;
}

// The cases run from most to least specific, and the first match wins. Whether a line exists
// depends on the session alone; palette and overrides affect only its colour, which rowHeight
// relies on.
std::optional<ActivityLine> activityLine(const AgentSession& session, const AgentPalette& palette,
                                         const std::map<QString, AgentRgb>& overrides) {
  using S = AgentStatus;
  const S status = session.status;
  if (status == S::compacting) return ActivityLine{tr("Compacting", "压缩上下文"), "", kSystemGrey};
  if (status == S::failed) {
    if (session.detail.isEmpty()) return std::nullopt;
    return ActivityLine{tr("Error", "出错"), session.detail, agentStatusColor(S::failed, palette, overrides)};
  }
  // The tool is shown only in these statuses, so a tool name still held by a session in another
  // status does not appear.
  const bool busyOrWaiting = status == S::working || status == S::runningTool || agentStatusNeedsAttention(status);
  if (busyOrWaiting && !session.tool.isEmpty())
    return ActivityLine{session.tool, session.detail, agentStatusColor(status, palette, overrides)};
  // Without a tool the detail moves up into the main text, in the waiting colour whichever
  // attention status it is.
  if (agentStatusNeedsAttention(status) && !session.detail.isEmpty())
    return ActivityLine{session.detail, "", agentStatusColor(S::waiting, palette, overrides)};
  return std::nullopt;
}

// Names only the last running subagent and counts the rest. With five subagents, two of them
// running, the line starts "2 subagents running, 3 done". When none runs there is no line, even if
// some have finished.
std::optional<QString> subagentLine(const AgentSession& session) {
  const QList<AgentSubagent> running = runningSubagents(session);
  if (running.isEmpty()) return std::nullopt;
  const AgentSubagent& last = running.last();
  QStringList parts;
  for (const QString& part : {last.type, last.tool, last.detail})
    if (!part.isEmpty()) parts.append(part);
  const QString joined = parts.join("  ");
  const qsizetype r = running.size();
  // Everything not running counts as done; a session without a subagent list counts as zero.
  const qsizetype d = (session.subagents ? session.subagents->size() : 0) - r;
  if (islandEnglish()) {
    QString line = QString::number(r) + " subagent" + (r == 1 ? "" : "s") + " running";
    if (d >= 1) line += ", " + QString::number(d) + " done";
    return line + " · " + joined;
  }
  QString line = "子任务 " + QString::number(r) + " 个在跑";
  if (d >= 1) line += "、" + QString::number(d) + " 个完成";
  return line + " · " + joined;
}

// The assistant's own session keeps the bare label even when it has a title.
QString sessionDisplayTitle(const AgentSession& session, const QString& home) {
  QString title = sessionLabel(session, home);
  if (session.title && !session.title->isEmpty() && !session.isOwnAssistantSession()) title += " · " + *session.title;
  return title;
}

// One title line plus one for each optional line present: a title alone gives 17 + 18 = 35, all
// five lines give 17 + 90 = 107.
double rowHeight(const AgentSession& session) {
  int lines = 1;
  if (!promptLine(session).isEmpty()) ++lines;
  if (!replyLine(session).isEmpty()) ++lines;
  // An empty palette is enough here, since only the line's presence counts.
  if (activityLine(session, {}, {})) ++lines;
  if (subagentLine(session)) ++lines;
  return 17 + 18.0 * lines;
}

// The extra 26 needs both a task id and a step prompt; a full row of 107 then becomes 133.
double agentPanelRowHeight(const AgentSession& session) {
  return rowHeight(session) + (session.taskId && session.stepPrompt ? 26 : 0);
}

// For Claude the terminal must be empty, as a session in a terminal can carry the desktop app's
// bundle too; for Codex the bundle alone decides.
bool isDesktopAppSession(const AgentSession& session) {
  return (session.source == "claude" && session.bundle == kClaudeDesktopBundleId && session.terminal.isEmpty()) ||
         (session.source == "codex" && session.bundle == kCodexBundleId);
}

// The session's own bundle takes precedence; the design project is looked up only when that is
// empty.
QString hostBundle(const AgentSession& session, const QString& home) {
  if (!session.bundle.isEmpty()) return session.bundle;
  if (auto design = openDesignProjectName(session, home)) return design->second;
  return {};
}

// Claude Desktop's bundle together with a terminal does not identify the host: with terminal
// "tmux" it is unusable, with an empty terminal it is fine.
bool hostBundleUnusable(const AgentSession& session, const QString& home) {
  const QString bundle = hostBundle(session, home);
  if (bundle.isEmpty()) return true;
  if (bundle == kClaudeDesktopBundleId) return !session.terminal.isEmpty();
  return false;
}

// The order decides: bundles and the source come before the terminal, so a Codex bundle gives
// "Codex" even inside tmux. A terminal missing from the table is shown under its raw name.
std::optional<QString> hostAppName(const AgentSession& session, const QString& home) {
  static const std::map<QString, QString> terminals{
      {"Apple_Terminal", "Terminal"},
      {"iTerm.app", "iTerm"},
      {"ghostty", "Ghostty"},
      {"WezTerm", "WezTerm"},
      {"WarpTerminal", "Warp"},
      {"zed", "Zed"},
      {"kitty", "kitty"},
      {"Alacritty", "Alacritty"},
      {"tmux", "tmux"},
  };
  if (session.isOwnAssistantSession()) return std::nullopt;
  if (session.bundle == kClaudeDesktopBundleId && session.terminal.isEmpty()) return "Claude";
  if (session.bundle == kCodexBundleId) return "Codex";
  if (session.source == "cursor") return "Cursor";
  if (auto design = openDesignProjectName(session, home)) return design->first;
  if (session.terminal == "vscode") {
    if (session.bundle == kCursorBundleId) return "Cursor";
    if (session.bundle == kWindsurfBundleId) return "Windsurf";
    return "VS Code";
  }
  if (auto found = terminals.find(session.terminal); found != terminals.end()) return found->second;
  if (!session.terminal.isEmpty()) return session.terminal;
  return std::nullopt;
}

// rowTags repeats this condition to leave out the application tag where the marker stands; change
// both together, or tmux is shown twice or not at all.
std::optional<QString> tmuxMarker(const AgentSession& session, const QString& home) {
  if (!session.host && !session.isOwnAssistantSession() && session.terminal == "tmux" &&
      hostBundleUnusable(session, home))
    return "tmux";
  return std::nullopt;
}

// Fixed tags come first, then the items in the caller's order; an unknown item adds nothing.
std::vector<AgentTag> rowTags(const AgentSession& session, const QStringList& items, bool includeFixed,
                              const AgentPalette& palette, const QString& home) {
  std::vector<AgentTag> tags;
  if (includeFixed) {
    if (session.danger) tags.push_back({tr("DANGER", "危险"), palette.red});
    if (session.host) tags.push_back({*session.host, palette.info});
  }
  for (const QString& item : items) {
    if (item == "mode") {
      // An unset mode equals neither string, so it gets no tag, and neither do the remaining
      // modes.
      if (session.permissionMode == QString("bypassPermissions")) tags.push_back({"BYPASS", palette.red});
      else if (session.permissionMode == QString("plan")) tags.push_back({"PLAN", palette.info});
    } else if (item == "app") {
      if (isDesktopAppSession(session)) continue;
      // No application icons on Linux: the avatar's badge is the tmux mark.
      if (!session.host && !session.isOwnAssistantSession() && session.terminal == "tmux" &&
          hostBundleUnusable(session, home))
        continue;
      if (auto name = hostAppName(session, home))
        tags.push_back({*name, *name == "Claude" ? kClaudeBrandColor : kSystemGrey});
    }
  }
  return tags;
}

QString promptPrefix(const AgentSession& session) {
  QString text = stripAgentMarkup(session.firstPrompt.value_or(session.prompt));
  // Trimmed before the cut, so leading blanks do not use up the 24 places; cutting by grapheme
  // keeps a combined emoji or accented letter whole.
  text = trimBlanks(text);
  return graphemeLeft(text, 24);
}

// hostAppName gives nothing for the assistant's own session, so its name is supplied here before
// the general fallback.
QString jumpTargetName(const AgentSession& session, const QString& home) {
  if (auto name = hostAppName(session, home)) return *name;
  if (session.isOwnAssistantSession()) return "Zarp";
  return tr("Terminal", "终端");
}

}  // namespace zarp::native_island
