// What a row shows of a session (lines, tags, host names, heights), the
// status labels and colours with the user's overrides, the marks' families,
// path data and motion, and Claude Code's permission modes.
#include <gtest/gtest.h>

#include "agents/panel/brand_marks.h"
#include "agents/panel/row_texts.h"
#include "agents/panel/session_menu.h"
#include "agents/panel/status_look.h"
#include "agents/session/input_route.h"
#include "agents/sessions/session_rules.h"
#include "agents_test_support.h"

namespace zarp::native_island {
namespace {

TEST(StatusLook, OverridesFromThePreferenceText) {
  // Four entries survive: waiting, failed, working and idle. Spaces around names and values are
  // ignored and hex digits may be in either case. Dropped are the capitalised Waiting, the ready
  // colour without its #, compacting, which has no colour of its own, and question, which has no
  // value.
  const auto colors = parseAgentStatusColors(
      "waiting=#ff9500, failed = #FF3B30,Waiting=#000000,ready=123456,"
      "compacting=#111111,working=#222222,idle=#333333,question");
  EXPECT_EQ(colors.size(), 4u);
  const AgentPalette palette;
  EXPECT_EQ(agentStatusColor(AgentStatus::waiting, palette, colors), 0xFF9500u);
  EXPECT_EQ(agentStatusColor(AgentStatus::failed, palette, colors), 0xFF3B30u);
  // Compacting takes the override for working, 0x222222, not the 0x111111 written under its own
  // name; ended likewise follows idle.
  EXPECT_EQ(agentStatusColor(AgentStatus::compacting, palette, colors), 0x222222u);
  EXPECT_EQ(agentStatusColor(AgentStatus::ended, palette, colors), 0x333333u);
  EXPECT_EQ(agentStatusColor(AgentStatus::ready, palette, colors), palette.blue);
  EXPECT_EQ(agentStatusColor(AgentStatus::question, palette, {}), palette.orange);
  // Without an override, working takes a fixed default and not a palette colour.
  EXPECT_EQ(agentStatusColor(AgentStatus::working, palette, {}), kDefaultBusyColor);

  using S = AgentStatus;
  // The order in the list does not matter: question comes last here and still wins over failed.
  // Ended alone counts as nothing to report.
  EXPECT_EQ(mostUrgentStatus({S::ready, S::failed, S::question}), S::question);
  EXPECT_EQ(mostUrgentStatus({S::idle, S::ended}), S::idle);
  EXPECT_FALSE(mostUrgentStatus({S::ended}).has_value());
  EXPECT_EQ(statusLabel(S::runningTool), "Processing");
}

TEST(RowTexts, LinesAndHeight) {
  AgentSession s = sessionOf("s", AgentStatus::ready, at(0));
  s.cwd = "/home/u/proj";
  EXPECT_EQ(rowHeight(s), 35);
  s.prompt = "Fix <command-name>x</command-name>the tests";
  s.lastMessage = "**Done**";
  // A started turn hides lastMessage, which belongs to an earlier one, until a reply arrives or
  // the start is reset.
  s.turnStarted = at(1);
  EXPECT_TRUE(replyLine(s).isEmpty()) << "a running turn without a reply shows no old message";
  s.turnStarted.reset();
  EXPECT_EQ(replyLine(s), "Claude: Done");
  s.source = "kimi";
  s.reply = QString(400, 'r');
  // The reply wins over lastMessage, which is still set. Its 400 characters are cut to 300 and the
  // ellipsis is added on top.
  EXPECT_EQ(replyLine(s), "Kimi CLI: " + QString(300, 'r') + "…");
  s.status = AgentStatus::waiting;
  s.detail = "Allow rm?";
  const auto activity = activityLine(s, AgentPalette{}, {});
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->title, "Allow rm?");
  EXPECT_EQ(activity->color, AgentPalette{}.orange);
  // An entry without an end time is still running: one done, two running. The line names Plan, the
  // later in the list of the two running, with its tool and detail.
  s.subagents = QList<AgentSubagent>{{"1", "Explore", at(0), at(1), "", "", ""},
                                     {"2", "Explore", at(0), std::nullopt, "Read", "", ""},
                                     {"3", "Plan", at(0), std::nullopt, "Grep", "todo", ""}};
  EXPECT_EQ(subagentLine(s), QString("2 subagents running, 1 done · Plan  Grep  todo"));
  EXPECT_EQ(rowHeight(s), 107);
  s.taskId = "t";
  s.stepPrompt = "";
  // With a task linked the panel's row is 26 taller than the 107 above, even though the step
  // prompt is empty.
  EXPECT_EQ(agentPanelRowHeight(s), 133);
  // A tool name left over on a ready session must not bring up an activity line; the status
  // decides.
  s.status = AgentStatus::ready;
  s.tool = "Bash";
  EXPECT_FALSE(activityLine(s, {}, {}));
  s.title = "Release";
  // The folder part is the last component of cwd, so /home/u/proj gives proj.
  EXPECT_EQ(sessionDisplayTitle(s, "/home/u"), "proj · Release");
}

TEST(RowTexts, TagsHostsAndPrefixes) {
  const AgentPalette palette;
  AgentSession s = sessionOf("s", AgentStatus::ready, at(0));
  s.cwd = "/home/u/proj";
  s.permissionMode = "bypassPermissions";
  s.terminal = "tmux";
  EXPECT_EQ(rowTags(s, {"app"}, true, palette, "/home/u"), std::vector<AgentTag>{})
      << "the avatar carries the tmux badge instead";
  EXPECT_EQ(tmuxMarker(s, "/home/u"), QString("tmux"));
  // The list names the optional tags wanted: the mode was already set in the check before, but is
  // shown just when asked for.
  EXPECT_EQ(rowTags(s, {"mode"}, true, palette, "/home/u"), (std::vector<AgentTag>{{"BYPASS", palette.red}}));
  s.terminal = "ghostty";
  EXPECT_EQ(rowTags(s, {"app"}, false, palette, "/home/u"), (std::vector<AgentTag>{{"Ghostty", kSystemGrey}}));
  s.host = "build-box";
  s.danger = "deletes files";
  // Danger and the host are shown even with an empty list, danger first, while the mode and the
  // terminal, both still set, stay out.
  EXPECT_EQ(rowTags(s, {}, true, palette, "/home/u"),
            (std::vector<AgentTag>{{"DANGER", palette.red}, {"build-box", palette.info}}));
  s.host.reset();
  s.terminal.clear();
  // With host and terminal cleared, the bundle id is what marks the session as the desktop app's.
  s.bundle = kClaudeDesktopBundleId;
  EXPECT_TRUE(isDesktopAppSession(s));
  EXPECT_EQ(hostAppName(s, "/home/u"), QString("Claude"));
  EXPECT_TRUE(rowTags(s, {"app"}, false, palette, "/home/u").empty());
  s.cwd = "/tmp/zarp-calendar-agent-7";
  // The folder name decides here: the desktop bundle id is still set, yet the target is no longer
  // Claude.
  EXPECT_EQ(jumpTargetName(s, "/home/u"), "Zarp");

  s.firstPrompt = "  <system-reminder>x</system-reminder>Please tidy the whole build folder now";
  // The markup goes with its content and the leading spaces are trimmed before the cut, so all 24
  // characters come from the user's own words.
  EXPECT_EQ(promptPrefix(s), "Please tidy the whole bu");
  s.firstPrompt = "<command-name>/x</command-name>";
  EXPECT_TRUE(promptPrefix(s).isEmpty());
}

TEST(BrandMarks, FamiliesPathsAndMotion) {
  EXPECT_EQ(agentBrandForSource("codex"), AgentBrand::openai);
  EXPECT_EQ(agentBrandForSource("cursor"), AgentBrand::generic);
  // Source names are matched by exact case, so the capitalised one falls back to generic.
  EXPECT_EQ(agentBrandForSource("Claude"), AgentBrand::generic);

  // Five commands remain: M, L, C, Z and the second M. The last L has one number where a point
  // needs two.
  const GlyphPath path = pathFromSVGData("M1 2L3 4C5 6 7 8 9 10Z M0 0 L1");
  ASSERT_EQ(path.size(), 5) << "the short L ends the path";
  EXPECT_EQ(path[2].kind, GlyphCommand::Kind::curve);
  EXPECT_EQ(path[2].points.last(), QPointF(9, 10));
  // Each coordinate is multiplied by the second argument: 1 2 and 3 4 become 2 4 and 6 8.
  EXPECT_EQ(svgData(path.mid(0, 2), 2), "M 2 4 L 6 8");
  for (AgentBrand brand : {AgentBrand::claude, AgentBrand::openai, AgentBrand::gemini, AgentBrand::codebuddy,
                           AgentBrand::pi, AgentBrand::kimi, AgentBrand::generic}) {
    const GlyphPath& glyph = brandGlyph(brand).path;
    ASSERT_FALSE(glyph.isEmpty());
    // A Bézier curve stays within the hull of its points, so checking control points as well as
    // end points proves that the whole glyph fits the 24 by 24 box.
    for (const GlyphCommand& command : glyph)
      for (const QPointF& p : command.points)
        EXPECT_TRUE(p.x() >= 0 && p.x() <= 24 && p.y() >= 0 && p.y() <= 24) << agentBrandName(brand).toStdString();
  }

  using S = AgentStatus;
  EXPECT_DOUBLE_EQ(brandMotion(AgentBrand::claude, S::working, true, 0).scale, 1);
  // The pulse is down to 0.86 at 0.72 while working. Compacting reaches the same scale at 1.44,
  // twice the time, and waiting does not pulse at all.
  EXPECT_NEAR(brandMotion(AgentBrand::claude, S::working, true, 0.72).scale, 0.86, 1e-9);
  EXPECT_NEAR(brandMotion(AgentBrand::claude, S::compacting, true, 1.44).scale, 0.86, 1e-9);
  EXPECT_DOUBLE_EQ(brandMotion(AgentBrand::claude, S::waiting, true, 0.72).scale, 1);
  EXPECT_NEAR(brandMotion(AgentBrand::openai, S::working, true, 1).rotation, 120, 1e-9);
  // At 10.8 the rotation is back at 0; the wider tolerance leaves room for rounding in the angle.
  EXPECT_NEAR(brandMotion(AgentBrand::gemini, S::working, true, 10.8).rotation, 0, 1e-6);
  EXPECT_DOUBLE_EQ(brandMotion(AgentBrand::openai, S::ready, true, 1).rotation, 0);
  EXPECT_TRUE(genericUnderscoreShown(S::working, true, 0.2));
  // The underscore blinks while working, shown at 0.2 and hidden at 0.7; a ready session keeps it
  // shown at that same moment.
  EXPECT_FALSE(genericUnderscoreShown(S::working, true, 0.7));
  EXPECT_TRUE(genericUnderscoreShown(S::ready, true, 0.7));
}

TEST(PermissionModes, CycleTerminalTextAndLocks) {
  AgentSession s = sessionOf("s", AgentStatus::ready, at(0));
  s.cycleModes = QStringList{"default", "acceptEdits", "plan", "auto"};
  s.permissionMode = "plan";
  EXPECT_EQ(permissionModeCycle(s), (QStringList{"default", "acceptEdits", "plan", "auto"}));
  s.cycleModes.reset();
  s.permissionMode = "bypassPermissions";
  // Without a reported cycle, three standard modes are used and the current one is appended
  // because it is not among them. The auto entry came from the reported list and is gone.
  EXPECT_EQ(permissionModeCycle(s), (QStringList{"default", "acceptEdits", "plan", "bypassPermissions"}));

  // Two modes are named in this text and the later one counts, as the bottom of a terminal holds
  // the current state. The next check shows that case is ignored.
  EXPECT_EQ(parsePermissionMode("x plan mode on\n\n>> accept edits on (shift+tab)\n"), QString("acceptEdits"));
  EXPECT_EQ(parsePermissionMode("Plan Mode On"), QString("plan"));
  EXPECT_FALSE(parsePermissionMode("nothing here").has_value());

  s.terminal = "ghostty";
  EXPECT_EQ(permissionModeLockReason(s),
            QString("This terminal can't be switched from the island; press Shift+Tab there"));
  s.terminal = "tmux";
  EXPECT_FALSE(permissionModeLockReason(s).has_value());
  // The terminal is still tmux, which was fine a moment ago, so the lock now comes from the source
  // alone.
  s.source = "codex";
  EXPECT_EQ(permissionModeLockReason(s), QString("Only Claude Code in a terminal can be switched from the island"));
}

}  // namespace
}  // namespace zarp::native_island

namespace zarp::native_island {
namespace {

TEST(SessionMenu, HideByFolderAndTheTaskMessage) {
  AgentSessionMap agents;
  // Sessions a, b and c sit below /work/app and d elsewhere, which gives the 3 in the project's
  // info line.
  for (const char* id : {"a", "b", "c", "d"}) {
    AgentSession s = sessionOf(id, AgentStatus::ready, at(0));
    s.cwd = QString(id) == "d" ? "/elsewhere" : QString("/work/app/") + id;
    agents[id] = s;
  }
  // A copy: setting its root leaves the session in the map unchanged, so the map's sessions are
  // still matched as they were made.
  AgentSession inProject = agents["a"];
  inProject.root = "/work/app";
  const HideFolderEntry project = hideFolderEntry(inProject, agents);
  EXPECT_EQ(project.title, "Hide all sessions in this project…");
  EXPECT_EQ(project.path, "/work/app");
  ASSERT_EQ(project.info.size(), 4);
  EXPECT_EQ(project.info[0], "/work/app");
  EXPECT_TRUE(project.info[1].endsWith("(3 now)")) << project.info[1].toStdString();
  EXPECT_EQ(project.confirm, "Confirm hiding all matching sessions");
  AgentSession nowhere = agents["a"];
  // Without a folder there is nothing to match, so the entry is disabled and keeps the wording for
  // folders, not projects.
  nowhere.cwd.clear();
  const HideFolderEntry none = hideFolderEntry(nowhere, agents);
  EXPECT_FALSE(none.enabled);
  EXPECT_EQ(none.title, "Hide sessions in this folder and subfolders…");
  EXPECT_TRUE(none.info.isEmpty());

  AgentSession linked = agents["b"];
  EXPECT_EQ(revealAgentTaskMessage(linked), (Json{{"action", "reveal-agent-task"}, {"session", "b"}}));
  linked.taskId = "task-7";
  // The task key is present just when the session has a taskId; the message above leaves it out
  // entirely.
  EXPECT_EQ(revealAgentTaskMessage(linked),
            (Json{{"action", "reveal-agent-task"}, {"session", "b"}, {"task", "task-7"}}));
}

// Which entries a session's menu offers, by the kind of session.
TEST(SessionMenu, EntriesFollowTheKindOfSession) {
  using E = RowMenuEntry;
  // Each variant below is a copy with one field changed, so a difference in its menu comes from
  // that field. Remote and codex build on withMode, to show what becomes of a known mode.
  AgentSession local = sessionOf("l", AgentStatus::ready, at(0));
  local.source = "claude";
  local.cwd = "/work/app";
  local.prompt = "Split the parser";
  AgentSession withMode = local;
  withMode.permissionMode = "default";
  AgentSession remote = withMode;
  remote.host = "build-box";
  AgentSession own = local;
  own.cwd = "/tmp/zarp-calendar-agent-42";
  AgentSession codex = withMode;
  codex.source = "codex";
  AgentSession markupOnly = local;
  markupOnly.prompt = "<command-name>/clear</command-name>";
  // These entries close the menu for each kind of session in the table; just the head and the
  // final hidePrompt vary.
  const QList<E> tail{E::copyFolder, E::separator, E::archive, E::hide, E::separator, E::hideFolder};
  struct Case {
    const char* name;
    AgentSession session;
    QList<E> head;
    bool prompt;
  } cases[] = {
      {"a local Claude Code, mode not reported yet",
       local,
       {E::toggleDetail, E::jump, E::revealTask, E::newSessionHere},
       true},
      {"its mode known",
       withMode,
       {E::toggleDetail, E::jump, E::revealTask, E::permissionMode, E::newSessionHere},
       true},
      {"on another machine", remote, {E::toggleDetail, E::revealTask, E::permissionMode}, true},
      {"the program's own assistant", own, {E::toggleDetail, E::jump}, true},
      {"Codex has no modes to cycle", codex, {E::toggleDetail, E::jump, E::revealTask, E::newSessionHere}, true},
      {"a prompt of markup alone", markupOnly, {E::toggleDetail, E::jump, E::revealTask, E::newSessionHere}, false},
  };
  for (const Case& c : cases) {
    // All cases share one assertion, so the trace puts the name of the failing case into the
    // message.
    SCOPED_TRACE(c.name);
    QList<E> expected = c.head + tail;
    // Hiding by prompt comes last, and needs words left once markup is removed: a prompt of
    // nothing but a command tag does not offer it.
    if (c.prompt) expected.append(E::hidePrompt);
    EXPECT_EQ(rowMenuEntries(c.session), expected);
  }
}

}  // namespace
}  // namespace zarp::native_island
