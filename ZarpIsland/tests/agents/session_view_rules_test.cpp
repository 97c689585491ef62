// The open session's rules without a display: tool runs folded into blocks
// and their summaries (both languages), the placeholder, the message just
// sent and when it settles, scroll following (a scroll decides, growth only
// records; where the first display lands), the summary line, the subagent
// rows, the composer's derived values and the done card's height.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "agents/panel/status_look.h"
#include "agents/session/session_view_rules.h"
#include "agents_test_support.h"

namespace zarp::native_island {
namespace {

using Role = AgentTranscriptItem::Role;

// The id is the caller's to choose. In these tests it equals the item's position in its list, so
// an expected id also tells which item is meant. Text and tool stay empty unless given.
AgentTranscriptItem itemOf(int id, Role role, const QString& text = {}, const QString& tool = {}) {
  AgentTranscriptItem item;
  item.id = id;
  item.role = role;
  item.text = text;
  item.tool = tool;
  return item;
}

TEST(SessionViewRules, ToolRunsFoldIntoBlocksWithTheirFirstId) {
  const QList<AgentTranscriptItem> items{itemOf(0, Role::user, "go"), itemOf(1, Role::tool, "ls", "Bash"),
                                         itemOf(2, Role::tool, "a.txt", "Read"), itemOf(3, Role::assistant, "done"),
                                         itemOf(4, Role::tool, "b", "Read")};
  // Five items make four blocks: 0, then 1 and 2 together, then 3, then 4. The reply at 3 ends the
  // run, so the Read at 4 starts a block of its own although an earlier run also held a Read.
  const QList<AgentTranscriptBlock> blocks = groupTranscriptBlocks(items);
  ASSERT_EQ(blocks.size(), 4);
  EXPECT_EQ(blocks[0].id, 0);
  EXPECT_TRUE(blocks[0].tools.isEmpty());
  // The run is known by its first tool's id, so a run that grows at its end keeps the same id.
  EXPECT_EQ(blocks[1].id, 1);
  EXPECT_EQ(blocks[1].tools.size(), 2);
  EXPECT_EQ(blocks[1].item, items[1]);
  EXPECT_EQ(blocks[2].id, 3);
  EXPECT_EQ(blocks[3].id, 4);
  // A single tool call still fills the tools list. That is what tells it from a text block, whose
  // list is empty as in block 0.
  EXPECT_EQ(blocks[3].tools, QList<AgentTranscriptItem>{items[4]});
  EXPECT_TRUE(groupTranscriptBlocks({}).isEmpty());
}

TEST(SessionViewRules, ToolGroupSummaries) {
  // Tools are counted in two groups, commands and the rest, and a group with none leaves its
  // clause out. Bash, Bash, Read counts 2 and 1. English writes a count of one as "a", Chinese
  // keeps the digit.
  struct Case {
    QStringList tools;
    const char* english;
    const char* chinese;
  } cases[] = {
      {{"Bash"}, "Ran a command", "运行了 1 条命令"},
      {{"Bash", "Bash", "Read"}, "Ran 2 commands, used a tool", "运行了 2 条命令，用了 1 个工具"},
      {{"Read", "Read", "Read"}, "Used 3 tools", "用了 3 个工具"},
      {{"Read"}, "Used a tool", "用了 1 个工具"},
      // Case-sensitive: "bash" is a tool; Shell and run_shell_command are commands.
      {{"bash"}, "Used a tool", "用了 1 个工具"},
      {{"Shell", "run_shell_command", "exec_command"}, "Ran 3 commands", "运行了 3 条命令"},
      {{"container.exec", "Edit", "Grep"}, "Ran a command, used 2 tools", "运行了 1 条命令，用了 2 个工具"},
  };
  for (const Case& c : cases) {
    QList<AgentTranscriptItem> tools;
    // The size is read before the append, so ids run 0, 1, 2. The text is the same for all of
    // them, which leaves the tool names as the only thing that can change the summary.
    for (const QString& name : c.tools) tools.append(itemOf(static_cast<int>(tools.size()), Role::tool, "x", name));
    EXPECT_EQ(toolGroupSummary(tools, true), c.english) << c.tools.join(",").toStdString();
    EXPECT_EQ(toolGroupSummary(tools, false), QString::fromUtf8(c.chinese)) << c.tools.join(",").toStdString();
  }
}

TEST(SessionViewRules, PlaceholderOfAnEmptyTranscript) {
  using Kind = AgentTranscriptPlaceholder::Kind;
  AgentSession local = sessionOf("s", AgentStatus::ready, at(0));
  // The variants are copies of the local session with one field changed, so a different
  // placeholder comes from that field alone.
  AgentSession remote = local;
  remote.host = "build-box";
  AgentSession withMessage = local;
  withMessage.lastMessage = "Tests pass.";
  AgentSession emptyMessage = local;
  emptyMessage.lastMessage = "";
  // Rows show which condition wins. Items present means no placeholder, even with a last message
  // at hand; an unfinished load shows nothing for a local session; a remote session names its host
  // whether loaded or not.
  struct Case {
    bool empty, loaded;
    // A reference, so the sessions must outlive the table; they are declared above it in the same
    // scope.
    const AgentSession& session;
    Kind kind;
    const char* text;
  } cases[] = {
      {false, true, withMessage, Kind::none, ""},
      {true, false, local, Kind::none, ""},
      {true, true, local, Kind::nothing, ""},
      {true, true, emptyMessage, Kind::nothing, ""},
      {true, true, withMessage, Kind::lastMessage, "Tests pass."},
      {true, false, remote, Kind::remote, "build-box"},
      {true, true, remote, Kind::remote, "build-box"},
  };
  for (const Case& c : cases) {
    const AgentTranscriptPlaceholder p = transcriptPlaceholder(c.empty, c.loaded, c.session);
    EXPECT_EQ(p.kind, c.kind) << c.empty << c.loaded;
    EXPECT_EQ(p.text, c.text);
  }
  // The placeholder carries only the host name; the sentence around it is built here, in English
  // when the flag is true.
  EXPECT_EQ(remoteTranscriptText("build-box", true),
            "This remote session's transcript lives on build-box and can't be shown here.");
  EXPECT_EQ(remoteTranscriptText("build-box", false), QString::fromUtf8("远程会话的内容在 build-box 上，这里看不到。"));
}

TEST(SessionViewRules, APendingMessageSettlesOnANewUserTextOrAfterAMinute) {
  const QList<AgentTranscriptItem> before{itemOf(0, Role::user, "first"), itemOf(1, Role::assistant, "ok")};
  QList<AgentTranscriptItem> after = before;
  after.append(itemOf(2, Role::user, "second"));
  // The last field keeps the user text that stood last before the send, not the text being sent. A
  // later transcript is compared with it to see whether a new message has arrived.
  const AgentPendingMessage pending{"second", at(0), lastUserText(before)};
  EXPECT_EQ(pending.before, QString("first"));
  // No new user text and 59 seconds gone: still pending. With a new text one second is enough, and
  // with none the message settles by age alone at 60.5 seconds.
  EXPECT_FALSE(pendingMessageSettled(pending, before, at(59)));
  EXPECT_TRUE(pendingMessageSettled(pending, after, at(1)));
  EXPECT_TRUE(pendingMessageSettled(pending, before, at(60.5)));
  // Two absent texts are equal; an absent and a present one differ.
  const AgentPendingMessage fromNothing{"hi", at(0), std::nullopt};
  // An assistant item gives no user text, so nothing has changed since the send and the message
  // stays pending.
  EXPECT_FALSE(pendingMessageSettled(fromNothing, {itemOf(0, Role::assistant, "x")}, at(1)));
  EXPECT_TRUE(pendingMessageSettled(fromNothing, {itemOf(0, Role::user, "hi")}, at(1)));
}

TEST(SessionViewRules, ScrollReportsDecideOnlyOnAScroll) {
  // One state runs through all the reports below, and their order matters: a report is judged
  // against the height and the follow flag the one before it left.
  AgentScrollState state;
  // The first report only records the height.
  EXPECT_EQ(scrollReport(state, 800, 300), std::nullopt);
  EXPECT_TRUE(state.follow);
  // The height is still 800, so this counts as a scroll. 30 is too far from the end and following
  // stops; further down, 20 brings it back and 24 still counts as the end.
  EXPECT_EQ(scrollReport(state, 800, 30), std::optional<bool>(false));
  EXPECT_EQ(scrollReport(state, 800, 40), std::nullopt);  // reported once per flip
  EXPECT_EQ(scrollReport(state, 800, 20), std::optional<bool>(true));
  EXPECT_EQ(scrollReport(state, 800, 24), std::nullopt);
  // New content while resting at the end: following goes on.
  EXPECT_EQ(scrollReport(state, 900, 100), std::nullopt);
  // A distance of 100 would end following after a scroll, but the height went from 800 to 900, so
  // this was growth. The new height is kept for judging the next report.
  EXPECT_TRUE(state.follow);
  EXPECT_EQ(state.height, 900);
}

TEST(SessionViewRules, FollowingTheTranscript) {
  using Kind = AgentFollowStep::Kind;
  const QList<AgentTranscriptItem> items{itemOf(0, Role::user, "a"), itemOf(1, Role::assistant, "long reply"),
                                         itemOf(2, Role::tool, "ls", "Bash")};
  AgentScrollState resting, away;
  away.follow = false;
  // Set by the call that places the first display, then read by the later ones, so the calls below
  // depend on their order.
  bool placed = false;
  // Nothing to show: not placed yet.
  EXPECT_EQ(followTranscript(true, {}, false, false, resting, placed).kind, Kind::none);
  EXPECT_FALSE(placed);
  // First display without a thinking line: the top of the last reply.
  AgentFollowStep step = followTranscript(true, items, false, false, resting, placed);
  EXPECT_EQ(step.kind, Kind::item);
  // The step names the reply with id 1, although the tool item 2 comes after it.
  EXPECT_EQ(step.item, 1);
  EXPECT_TRUE(placed);
  // The same input now counts as an update, since the view has been placed. A reader at the end is
  // kept there; one who scrolled up is not moved, and the new content is only marked.
  EXPECT_EQ(followTranscript(true, items, false, false, resting, placed).kind, Kind::bottom);
  EXPECT_EQ(followTranscript(true, items, false, false, away, placed).kind, Kind::markUnseen);
  // A thinking line that comes or goes while scrolled up: no pill.
  EXPECT_EQ(followTranscript(false, items, false, true, away, placed).kind, Kind::none);
  // First display while the agent works: the end.
  bool fresh = false;
  // A second flag makes this a first display again. The thinking line alone turns the result from
  // the last reply into the end.
  EXPECT_EQ(followTranscript(true, items, false, true, resting, fresh).kind, Kind::bottom);
  // No reply yet: the last item.
  fresh = false;
  step = followTranscript(true, {itemOf(0, Role::user, "a"), itemOf(1, Role::tool, "x", "Read")}, false, false, resting,
                          fresh);
  EXPECT_EQ(step.kind, Kind::item);
  EXPECT_EQ(step.item, 1);
  EXPECT_EQ(lastReplyItemId({}), std::nullopt);
}

TEST(SessionViewRules, SummaryLine) {
  // Local time, so that the expected 09:05 holds in whatever time zone the test runs.
  AgentSession s = sessionOf("s", AgentStatus::ready, QDateTime(QDate(2026, 1, 2), QTime(9, 5), Qt::LocalTime));
  const QString status = statusLabel(s.status);
  EXPECT_EQ(sessionStatsLine(s, std::nullopt, true), status + " · started 09:05");
  // All-zero token totals leave their part out.
  EXPECT_EQ(sessionStatsLine(s, AgentTokenUsage{}, true), status + " · started 09:05");
  // Values picked for their edges: 42.9 is cut to 42 and not rounded, 0.004 shows as less than a
  // cent instead of $0.00, and the turns average (30 + 90) / 2 = 60 seconds, one minute.
  s.contextPercent = 42.9;
  s.costUSD = 0.004;
  s.turnDurations = QList<double>{30, 90};
  // The total is 1200 + 800 + 300 = 2300, shown as 2.3k. The 45000 cache reads stay out of it and
  // are named separately.
  const AgentTokenUsage tokens{1200, 800, 45000, 300};
  EXPECT_EQ(
      sessionStatsLine(s, tokens, true),
      status + " · started 09:05 · context 42% · <$0.01 · 2.3k tokens (800 out, 45.0k cache reads) · avg turn 1 min");
  EXPECT_EQ(sessionStatsLine(s, tokens, false),
            status + QString::fromUtf8(" · 开始于 09:05 · 上下文 42% · <$0.01 · 2.3k tokens（输出 800，缓存读 45.0k）"
                                       " · 平均一轮 1 分钟"));
  // A percentage that is not a number, and counts that overflow, show nothing.
  s.contextPercent = std::nan("");
  s.costUSD.reset();
  s.turnDurations.reset();
  // LLONG_MAX + 5 does not fit, so the whole token part goes instead of showing a wrapped number.
  // Cost and durations were reset, which leaves only the status and the start.
  EXPECT_EQ(sessionStatsLine(s, AgentTokenUsage{LLONG_MAX, 5, 0, 0}, true), status + " · started 09:05");
}

TEST(SessionViewRules, RunningSubagentsTheLastFour) {
  AgentSession s = sessionOf("s", AgentStatus::working, at(0));
  QList<AgentSubagent> subagents;
  for (int i = 0; i < 5; ++i)
    subagents.append({QString::number(i), "type" + QString::number(i), at(i), {}, "", "", ""});
  subagents[4].tool = "Read";
  subagents[4].detail = "a.txt";
  // The ended subagent comes last in the list, so ended ones must be dropped before the last four
  // are taken. That leaves type0 to type4, and type0 falls off the front.
  subagents.append({"9", "ended", at(0), at(3), "", "", ""});
  s.subagents = subagents;
  const QList<AgentSubagentRow> rows = subagentRows(s, at(64), true);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].type, "type1");
  EXPECT_EQ(rows[3].type, "type4");
  // Tool and detail are joined by two spaces; with both empty the activity is empty too, without
  // the separator.
  EXPECT_EQ(rows[3].activity, "Read  a.txt");
  EXPECT_EQ(rows[0].activity, "");
  // type4 has run 64 - 4 = 60 seconds and type1 63, so both read as one minute.
  EXPECT_EQ(rows[3].duration, "1 min");
  EXPECT_EQ(rows[0].duration, "1 min");
}

TEST(SessionViewRules, ComposerValues) {
  AgentInputRoute tmux, terminal, unavailable;
  tmux.kind = AgentInputRoute::Kind::tmux;
  terminal.kind = AgentInputRoute::Kind::terminal;
  unavailable.reason = "Remote sessions (x) can only be answered on that machine for now";
  // No route yet is not the same as an unavailable one: the first says the terminal is being
  // looked for, the second shows its own reason.
  const std::optional<AgentInputRoute> none;
  EXPECT_EQ(composerPlaceholder(none, "claude", true), QString::fromUtf8("Finding this session's terminal…"));
  EXPECT_EQ(composerPlaceholder(unavailable, "claude", true), unavailable.reason);
  EXPECT_EQ(composerPlaceholder(tmux, "claude", true), "Message Claude Code, Return to send");
  EXPECT_EQ(composerPlaceholder(tmux, "codex", false), QString::fromUtf8("给 Codex 发消息，回车发送"));
  // Submitting needs a usable route, no send under way, and either a draft or an image. Spaces and
  // tabs alone count as no draft, line feeds alone do not.
  struct Case {
    std::optional<AgentInputRoute> route;
    bool sending;
    const char* draft;
    int images;
    bool canSubmit;
  } cases[] = {
      {tmux, false, "hi", 0, true},         {tmux, false, "  \t ", 0, false}, {tmux, false, "\n\n", 0, true},
      {tmux, false, "", 1, true},           {tmux, true, "hi", 0, false},     {none, false, "hi", 0, false},
      {unavailable, false, "hi", 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(composerCanSubmit(c.route, c.sending, c.draft, c.images), c.canSubmit) << c.draft << c.images;
  // Line feeds only: submittable, but the message is empty.
  EXPECT_TRUE(composeMessage("\n\n", {}).isEmpty());
  // Here a space and a line feed still count as an empty draft. Any text or image takes the stop
  // button away.
  EXPECT_TRUE(composerShowsStop(tmux, true, " \n", 0));
  EXPECT_FALSE(composerShowsStop(tmux, false, "", 0));
  EXPECT_FALSE(composerShowsStop(tmux, true, "x", 0));
  EXPECT_FALSE(composerShowsStop(tmux, true, "", 1));
  EXPECT_FALSE(composerShowsStop(terminal, true, "", 0));  // a Terminal route never stops
  for (const auto& [draft, lines] : std::vector<std::pair<QString, int>>{
           {"", 1}, {"one", 1}, {"a\nb", 2}, {"a\n", 2}, {"1\n2\n3\n4\n5\n6\n7\n8", 6}}) {
    EXPECT_EQ(composerLineCount(draft), lines) << draft.toStdString();
    // Lines are the line feeds plus one, at most six. "a\n" makes 2 lines and a height of 48;
    // eight lines count as 6 and give 112.
    EXPECT_EQ(composerHeight(draft), 32 + 16 * (lines - 1));
  }
}

TEST(SessionViewRules, DoneCardTextsAndHeight) {
  AgentSession s = sessionOf("s", AgentStatus::ready, at(0));
  EXPECT_EQ(doneCardHeight(s, 50), 78);
  s.lastMessage = "";
  // An empty message takes no more room than an absent one.
  EXPECT_EQ(doneCardHeight(s, 50), 78);
  s.lastMessage = QString(61, 'x');
  EXPECT_EQ(doneCardHeight(s, 50), 108);
  s.lastMessage = QString(1000, 'x');
  // 61 characters add 30 to the bare 78, and 1000 add only 60, so a long message cannot stretch
  // the card without end.
  EXPECT_EQ(doneCardHeight(s, 50), 138);
  s.lastMessage = "**Done**: all `tests` pass";
  AgentDoneCardTexts texts = doneCardTexts(s, true);
  EXPECT_EQ(texts.title, "Finished this turn");
  EXPECT_EQ(texts.jump, QString::fromUtf8("↩ Jump to terminal"));
  EXPECT_EQ(texts.dismiss, "esc Dismiss");
  EXPECT_FALSE(texts.message.contains("**"));
  s.status = AgentStatus::failed;
  // Besides failing, the session now sits in this folder, and the expected jump text opens Zarp
  // instead of going to the terminal.
  s.cwd = "/tmp/zarp-calendar-agent-R1";
  texts = doneCardTexts(s, false);
  EXPECT_TRUE(texts.failed);
  EXPECT_EQ(texts.title, QString::fromUtf8("这一轮出错了"));
  EXPECT_EQ(texts.jump, QString::fromUtf8("↩ 打开 Zarp"));
  // The limit itself counts as long.
  EXPECT_TRUE(isLongTurn(20));
  EXPECT_FALSE(isLongTurn(19.9));
}

TEST(SessionViewRules, ComputerUseAccessOnlyForAWaitingClaudeDesktopSession) {
  AgentSession s = sessionOf("s", AgentStatus::waiting, at(0));
  s.bundle = "com.anthropic.claudefordesktop";
  s.tool = "mcp__computer-use__request_access";
  EXPECT_TRUE(awaitsComputerUseAccess(s));
  // The base session meets every condition and stays unchanged. The copies start from it afresh
  // and break one condition each: a terminal, another status, a host.
  AgentSession other = s;
  other.terminal = "tmux";
  EXPECT_FALSE(awaitsComputerUseAccess(other));
  other = s;
  other.status = AgentStatus::working;
  EXPECT_FALSE(awaitsComputerUseAccess(other));
  other = s;
  other.host = "box";
  EXPECT_FALSE(awaitsComputerUseAccess(other));
}

}  // namespace
}  // namespace zarp::native_island
