/*
 * Holds the decisions behind a session's view as functions of their arguments, so that they work
 * without any widget. Transcript items become blocks, summaries and a scroll target; the session's
 * fields become the statistics line, subagent rows and the done card; the input route and the
 * draft decide what the composer offers. The only state belongs to the caller: scrollReport
 * updates the AgentScrollState that followTranscript then reads, and followTranscript sets
 * `placed` once the view has had its first position.
 */
#include "agents/session/session_view_rules.h"

#include <cmath>
#include <limits>

#include "agents/panel/status_look.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/session_rules.h"
#include "agents/usage/usage_texts.h"
#include "shared/ages.h"
#include "shared/language.h"

namespace zarp::native_island {

using Role = AgentTranscriptItem::Role;

std::optional<QString> lastUserText(const QList<AgentTranscriptItem>& items) {
  for (auto it = items.crbegin(); it != items.crend(); ++it)
    if (it->role == Role::user) return it->text;
  return std::nullopt;
}

// A sent message counts as arrived when the last user text differs from the one before the send.
// Sending "yes" right after another "yes" changes nothing in that comparison, so such a message
// settles only when the time runs out.
bool pendingMessageSettled(const AgentPendingMessage& pending, const QList<AgentTranscriptItem>& items,
                           const QDateTime& now) {
  if (pending.sent.msecsTo(now) > kPendingMessageSeconds * 1000) return true;
  return lastUserText(items) != pending.before;
}

// With no reply yet it falls back to the last item of any role; only an empty transcript gives
// none.
std::optional<int> lastReplyItemId(const QList<AgentTranscriptItem>& items) {
  for (auto it = items.crbegin(); it != items.crend(); ++it)
    if (it->role == Role::assistant || it->role == Role::nextStep) return it->id;
  if (items.isEmpty()) return std::nullopt;
  return items.back().id;
}

// Neighbouring tool items share one block, so user, tool, tool, assistant gives three blocks. The
// block keeps the id of its first tool, which stays the same while the run grows; an empty `tools`
// list marks a block that isn't a tool run.
QList<AgentTranscriptBlock> groupTranscriptBlocks(const QList<AgentTranscriptItem>& items) {
  QList<AgentTranscriptBlock> blocks;
  for (const AgentTranscriptItem& item : items) {
    if (item.role == Role::tool) {
      if (!blocks.isEmpty() && !blocks.back().tools.isEmpty()) blocks.back().tools.append(item);
      else blocks.append({item.id, item, {item}});
    } else {
      blocks.append({item.id, item, {}});
    }
  }
  return blocks;
}

bool isShellCommandTool(const QString& tool) {
  static const QStringList shells{"Bash",           "exec_command",      "shell", "shell_command", "local_shell",
                                  "container.exec", "run_shell_command", "Shell"};
  return shells.contains(tool, Qt::CaseSensitive);
}

// Two commands and one other tool give "Ran 2 commands, used a tool"; three other tools alone give
// "Used 3 tools", with the first letter raised because the part then starts the sentence.
QString toolGroupSummary(const QList<AgentTranscriptItem>& tools, bool english) {
  int commands = 0;
  for (const AgentTranscriptItem& tool : tools)
    if (isShellCommandTool(tool.tool)) ++commands;
  const int others = static_cast<int>(tools.size()) - commands;
  const QString c = QString::number(commands), t = QString::number(others);
  const QString commandPart = commands == 1 ? pick(english, "Ran a command", "运行了 1 条命令")
                                            : (english ? "Ran " + c + " commands" : "运行了 " + c + " 条命令");
  const QString toolPart = others == 1 ? pick(english, "used a tool", "用了 1 个工具")
                                       : (english ? "used " + t + " tools" : "用了 " + t + " 个工具");
  if (others == 0) return commandPart;
  if (commands > 0) return commandPart + (english ? ", " : "，") + toolPart;
  return toolPart.left(1).toUpper() + toolPart.mid(1);
}

QString remoteTranscriptText(const QString& host, bool english) {
  return english ? "This remote session's transcript lives on " + host + " and can't be shown here."
                 : "远程会话的内容在 " + host + " 上，这里看不到。";
}

// The order decides: a remote session shows its host without waiting for a load, while a local one
// shows nothing until loading is done, so that "nothing" never flashes up too early.
AgentTranscriptPlaceholder transcriptPlaceholder(bool empty, bool loaded, const AgentSession& session) {
  using Kind = AgentTranscriptPlaceholder::Kind;
  if (!empty) return {};
  if (session.host) return {Kind::remote, *session.host};
  if (!loaded) return {};
  if (session.lastMessage && !session.lastMessage->isEmpty()) return {Kind::lastMessage, *session.lastMessage};
  return {Kind::nothing, {}};
}

// Returns the new follow state only when it flips. A report that comes with a changed height is
// taken as growing content, not as the user scrolling: if the height goes from 400 to 460 and the
// end is now 60 away, following stays on so the view can catch up.
std::optional<bool> scrollReport(AgentScrollState& state, double contentHeight, double distanceToEnd) {
  std::optional<bool> flipped;
  if (std::abs(contentHeight - state.height) < 0.5) {
    const bool atBottom = distanceToEnd <= kScrollFollowTolerance;
    if (atBottom != state.follow) {
      state.follow = atBottom;
      flipped = atBottom;
    }
  }
  state.height = contentHeight;
  return flipped;
}

// The first call with something to show places the view: at the bottom while thinking shows, else
// at the last reply. Later calls keep to the bottom while following, or only mark new items as
// unseen. `placed` stays false for an empty transcript, so the first content still gets its
// placement.
AgentFollowStep followTranscript(bool itemsChanged, const QList<AgentTranscriptItem>& items, bool pending,
                                 bool thinkingShown, const AgentScrollState& scroll, bool& placed) {
  using Kind = AgentFollowStep::Kind;
  if (items.isEmpty() && !pending) return {};
  if (placed) {
    if (!scroll.follow) return {itemsChanged ? Kind::markUnseen : Kind::none, 0};
    return {Kind::bottom, 0};
  }
  placed = true;
  if (thinkingShown) return {Kind::bottom, 0};
  if (const auto id = lastReplyItemId(items)) return {Kind::item, *id};
  return {Kind::bottom, 0};
}

namespace {

// A percentage as a whole number: the fraction dropped; not finite or out
// of range shows nothing.
std::optional<long long> wholePercent(double value) {
  // The bounds lie just inside the signed 64-bit range, about 9.22e18, beyond which the cast would
  // be undefined.
  if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18) return std::nullopt;
  return static_cast<long long>(std::trunc(value));
}

// a + b without leaving the signed 64-bit range; none when it would.
std::optional<long long> checkedSum(std::initializer_list<long long> parts) {
  long long sum = 0;
  for (long long part : parts)
    if (__builtin_add_overflow(sum, part, &sum)) return std::nullopt;
  return sum;
}

}  // namespace

QString sessionStatsLine(const AgentSession& session, const std::optional<AgentTokenUsage>& tokens, bool english) {
  QStringList parts{statusLabel(session.status)};
  const QString started = session.started.toLocalTime().toString("HH:mm");
  parts.append(english ? "started " + started : "开始于 " + started);
  if (session.contextPercent)
    if (const auto p = wholePercent(*session.contextPercent)) {
      const QString n = QString::number(*p);
      parts.append(english ? "context " + n + "%" : "上下文 " + n + "%");
    }
  if (session.costUSD && std::isfinite(*session.costUSD)) parts.append(costText(*session.costUSD));
  if (tokens) {
    // The sum of all four only decides whether the part appears; the headline leaves cache reads
    // out. Input 100, output 50, cache writes 200 and cache reads 1000 show 350 tokens with the
    // 1000 named apart. If either sum overflows, the part is dropped.
    const auto all = checkedSum({tokens->input, tokens->output, tokens->cacheRead, tokens->cacheWrite});
    const auto shown = checkedSum({tokens->input, tokens->cacheWrite, tokens->output});
    if (all && shown && *all >= 1) {
      const QString t = tokenCountText(*shown), o = tokenCountText(tokens->output),
                    r = tokenCountText(tokens->cacheRead);
      parts.append(english ? t + " tokens (" + o + " out, " + r + " cache reads)"
                           : t + " tokens（输出 " + o + "，缓存读 " + r + "）");
    }
  }
  if (session.turnDurations && !session.turnDurations->isEmpty()) {
    double sum = 0;
    for (double d : *session.turnDurations) sum += d;
    const QString d = durationText(sum / static_cast<double>(session.turnDurations->size()), english);
    parts.append(english ? "avg turn " + d : "平均一轮 " + d);
  }
  return parts.join(" · ");
}

QList<AgentSubagentRow> subagentRows(const AgentSession& session, const QDateTime& now, bool english) {
  const QList<AgentSubagent> running = runningSubagents(session);
  QList<AgentSubagentRow> rows;
  // Takes the last rows of the list; the lower bound of 0 covers lists shorter than the limit.
  // With a limit of 3 and five running, it starts at index 2.
  for (qsizetype i = std::max<qsizetype>(0, running.size() - kSubagentRowsShown); i < running.size(); ++i) {
    const AgentSubagent& s = running[i];
    QStringList activity;
    if (!s.tool.isEmpty()) activity.append(s.tool);
    if (!s.detail.isEmpty()) activity.append(s.detail);
    // A start later than `now` counts as zero seconds, not as a negative duration.
    rows.append({s.type, activity.join("  "),
                 durationText(std::max<double>(0, static_cast<double>(s.started.msecsTo(now)) / 1000), english)});
  }
  return rows;
}

// Counts line feeds, not wrapped lines, and stops at six, so composerHeight runs from 32 to 112.
int composerLineCount(const QString& draft) {
  return static_cast<int>(std::clamp<qsizetype>(draft.count('\n') + 1, 1, 6));
}

double composerHeight(const QString& draft) { return 32 + 16 * (composerLineCount(draft) - 1); }

// No route means the lookup is still running; an unavailable route explains itself through its
// reason.
QString composerPlaceholder(const std::optional<AgentInputRoute>& route, const QString& source, bool english) {
  if (!route) return pick(english, "Finding this session's terminal…", "正在找这个会话的终端…");
  if (route->kind == AgentInputRoute::Kind::unavailable) return route->reason;
  const QString product = sourceProductName(source);
  return english ? "Message " + product + ", Return to send" : "给 " + product + " 发消息，回车发送";
}

bool composerAvailable(const std::optional<AgentInputRoute>& route) {
  return route && route->kind != AgentInputRoute::Kind::unavailable;
}

namespace {

// With `lineEnds` false only spaces and tabs are cut, so line feeds count as content; with true
// every kind of white space goes.
QString trimmedOf(const QString& text, bool lineEnds) {
  qsizetype from = 0, to = text.size();
  auto blank = [lineEnds](QChar c) {
    return c == ' ' || c == '\t' || (lineEnds && (c == '\n' || c == '\r' || c.isSpace()));
  };
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  return text.mid(from, to - from);
}

}  // namespace

bool composerCanSubmit(const std::optional<AgentInputRoute>& route, bool sending, const QString& draft,
                       qsizetype images) {
  // Spaces and tabs only: a draft of line feeds can be submitted (and sends nothing).
  return composerAvailable(route) && !sending && (!trimmedOf(draft, false).isEmpty() || images > 0);
}

// The kinds are those stopRoute can interrupt; Terminal has no way to receive Escape.
bool composerCanStop(const std::optional<AgentInputRoute>& route, bool thinkingShown) {
  using Kind = AgentInputRoute::Kind;
  return thinkingShown && route &&
         (route->kind == Kind::tmux || route->kind == Kind::desktop || route->kind == Kind::iterm ||
          route->kind == Kind::ghostty || route->kind == Kind::kitty || route->kind == Kind::wezterm);
}

// Any text or image turns the button back into send. Line feeds alone count as empty here, though
// composerCanSubmit accepts them.
bool composerShowsStop(const std::optional<AgentInputRoute>& route, bool thinkingShown, const QString& draft,
                       qsizetype images) {
  return composerCanStop(route, thinkingShown) && images == 0 && trimmedOf(draft, true).isEmpty();
}

bool awaitsComputerUseAccess(const AgentSession& session) {
  return session.source == "claude" && isClaudeDesktopApp(session) && !session.host &&
         session.status == AgentStatus::waiting && session.tool == "mcp__computer-use__request_access";
}

bool isLongTurn(double seconds) { return seconds >= kLongTurnSeconds; }

AgentDoneCardTexts doneCardTexts(const AgentSession& session, bool english) {
  AgentDoneCardTexts texts;
  texts.failed = session.status == AgentStatus::failed;
  texts.title = texts.failed ? pick(english, "This turn failed", "这一轮出错了")
                             : pick(english, "Finished this turn", "这一轮做完了");
  texts.jump = session.isOwnAssistantSession() ? pick(english, "↩ Open Zarp", "↩ 打开 Zarp")
                                               : pick(english, "↩ Jump to terminal", "↩ 跳到终端");
  texts.dismiss = pick(english, "esc Dismiss", "esc 收起");
  if (session.lastMessage && !session.lastMessage->isEmpty())
    texts.message = plainTextFromMarkdown(*session.lastMessage);
  return texts;
}

// Estimates 60 characters a line, rounded up and capped at four lines. A message of 130 characters
// gives three lines, so the card is 28 + 45 = 73 higher than the row; without a message only the
// 28 is added. The length is that of the raw message, before its Markdown is removed.
double doneCardHeight(const AgentSession& session, double rowHeight) {
  const qsizetype n = session.lastMessage ? session.lastMessage->size() : 0;
  const qsizetype lines = std::min<qsizetype>((n + 59) / 60, 4);
  return rowHeight + 28 + 15 * static_cast<double>(lines);
}

}  // namespace zarp::native_island
