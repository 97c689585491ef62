// The session record: the list's default order, the stored form's strict
// reading and its writing, and the names a row shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "agents/sessions/session_json.h"
#include "agents/sessions/session_rules.h"
#include "agents_test_support.h"
#include "zarp/base/json.h"

namespace zarp::native_island {
namespace {

// The input is deliberately out of order: the ended session stands first although it is newer than
// three of the others, and b0 stands before a1.
TEST(SessionOrder, WaitingFirstEndedLastNewestFirstIdsBreakTies) {
  std::vector<AgentSession> sessions{
      sessionOf("ended-new", AgentStatus::ended, at(1000)),
      sessionOf("working-recent", AgentStatus::working, at(3540)),
      sessionOf("question-old", AgentStatus::question, at(0)),
      sessionOf("b0", AgentStatus::working, at(100)),
      sessionOf("a1", AgentStatus::working, at(100)),
      sessionOf("waiting", AgentStatus::waiting, at(50)),
  };
  // std::sort does not keep equal elements in place, so the comparator itself must settle ties. a1
  // and b0 have the same status and the same time 100, and the id decides between them.
  std::sort(sessions.begin(), sessions.end(), sessionListOrder);
  std::vector<QString> ids;
  for (const auto& s : sessions) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<QString>{"waiting", "question-old", "working-recent", "a1", "b0", "ended-new"}));
}

// Only for text that is valid JSON. The records that are meant to be refused are well formed as
// well, so the refusal comes from sessionFromJson and not from the parser.
Json parsed(const std::string& text) { return parse_json(text).value(); }

// The smallest record that can be read, with thirteen keys. `extra` goes in just before the
// closing brace and must begin with its own comma.
std::string minimal(const std::string& extra = "") {
  return R"({"id":"s","source":"claude","cwd":"","status":"ready","prompt":"","tool":"","detail":"",)"
         R"("terminal":"","bundle":"","tty":"","itermSession":"","started":0,"updated":12.5)" +
         extra + "}";
}

// One wrong value, even deep inside a subagent or a question, makes the whole record unreadable.
// Unknown keys and null optionals are tolerated, but a plain key may not be absent: the "missing
// plain key" case leaves out only itermSession.
TEST(SessionStoredForm, ReadingIsStrict) {
  struct Case {
    const char* what;
    std::string text;
    bool readable;
  } cases[] = {
      {"the thirteen plain keys", minimal(), true},
      {"an unknown key is dropped", minimal(R"(,"flavour":"mint")"), true},
      {"null optional reads as absent", minimal(R"(,"title":null,"subagents":null)"), true},
      {"a status outside the nine",
       R"({"id":"s","source":"claude","cwd":"","status":"sleeping","prompt":"","tool":"",)"
       R"("detail":"","terminal":"","bundle":"","tty":"","itermSession":"","started":0,"updated":0})",
       false},
      {"a missing plain key",
       R"({"id":"s","source":"claude","cwd":"","status":"ready","prompt":"","tool":"","detail":"",)"
       R"("terminal":"","bundle":"","tty":"","started":0,"updated":0})",
       false},
      {"a date as text", minimal(R"(,"active":"2001-01-01")"), false},
      {"a number as text", minimal(R"(,"title":5)"), false},
      {"a subagent without its message",
       minimal(R"(,"subagents":[{"id":"a","type":"agent","started":1,"tool":"","detail":""}])"), false},
      {"a subagent without ended",
       minimal(R"(,"subagents":[{"id":"a","type":"agent","started":1,"tool":"","detail":"","message":""}])"), true},
      {"a codex question without items", minimal(R"(,"codexQuestion":{"id":"q","text":"t"})"), false},
      {"a codex question whole",
       minimal(
           R"(,"codexQuestion":{"id":"q","text":"t","items":[{"text":"t","options":[{"label":"l","detail":""}]}]})"),
       true},
      {"cycle modes of numbers", minimal(R"(,"cycleModes":[1])"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto session = sessionFromJson(parsed(c.text));
    // The error is asked for only when reading failed, so a case with the wrong outcome prints the
    // reason if there is one.
    EXPECT_EQ(session.ok(), c.readable) << (session.ok() ? "" : session.error());
  }
}

TEST(SessionStoredForm, DatesCountFrom2001AndAbsentFieldsHaveNoKey) {
  auto session = sessionFromJson(parsed(minimal())).value();
  EXPECT_EQ(session.started, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
  // Stored times are seconds with a fraction, so 12.5 becomes 12 seconds and 500 milliseconds
  // after the start of 2001 in UTC.
  EXPECT_EQ(session.updated, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 12, 500), Qt::UTC));
  const Json written = parsed(sessionToJson(session));
  // Just the thirteen plain keys come back. An unset optional is left out and not written as null.
  EXPECT_EQ(written.size(), 13u);
  EXPECT_FALSE(written.contains("title"));
  EXPECT_EQ(written["updated"], Json(12.5));
}

TEST(SessionStoredForm, EveryFieldSurvivesTheRoundTrip) {
  // Each optional gets a value, because a field left unset would compare equal even if it were
  // never stored.
  AgentSession s = sessionOf("full", AgentStatus::runningTool, at(10));
  s.cwd = "/w/p";
  // The quotes and the line break have to be escaped on writing and restored on reading.
  s.prompt = "fix \"it\"\n";
  s.firstPrompt = "first";
  s.tool = "Bash";
  s.detail = "ls";
  s.terminal = "tmux";
  s.bundle = "b";
  s.tty = "/dev/pts/3";
  s.itermSession = "i";
  s.transcript = "/t.jsonl";
  s.title = "Title";
  s.permissionMode = "plan";
  s.cycleModes = QStringList{"auto", "bypassPermissions"};
  // The fractions used in these times are whole milliseconds and exact in binary, so a time can
  // come back equal and not merely close.
  s.active = at(11.25);
  // The second subagent has no end time, which covers the optional inside a list element.
  s.subagents = QList<AgentSubagent>{{"a", "agent", at(10.5), at(12), "Read", "x", "done"},
                                     {"b", "explore", at(10.75), std::nullopt, "", "", ""}};
  s.taskId = "t1";
  s.host = "box";
  s.turnStarted = at(10.125);
  s.turnDurations = QList<double>{1.5, 2};
  s.danger = "rm";
  s.lastMessage = "last";
  s.reply = "reply";
  s.codexQuestion = AgentCodexQuestion{"q", "Which?", {{"Which?", {{"A", "first"}, {"B", ""}}}}};
  s.costUSD = 0.25;
  s.contextPercent = 42;
  s.spanStart = at(1);
  s.spanEnd = at(2);
  s.spanBlock = "blk";
  s.stepPrompt = "step";
  s.root = "/w";
  s.hidden = true;
  s.model = "claude-x";
  auto back = sessionFromJson(parsed(sessionToJson(s)));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, s);
  // Thirteen plain keys and 24 optional ones. A new stored field needs a value above and a higher
  // count here.
  EXPECT_EQ(parsed(sessionToJson(s)).size(), 37u);
}

TEST(SessionLabel, NamesTheFolderTheProductOrTheKey) {
  const QString home = "/home/u";
  auto with = [](QString cwd, std::optional<QString> root, QString source) {
    AgentSession s = sessionOf("x", AgentStatus::ready, at(0));
    s.cwd = cwd;
    s.root = root;
    s.source = source;
    return s;
  };
  // The root's last folder wins over the working directory's, so a session deep in a project shows
  // "proj"; without a root it shows "src".
  EXPECT_EQ(sessionLabel(with("/Users/x/proj/src", QString("/Users/x/proj"), "claude"), home), "proj");
  EXPECT_EQ(sessionLabel(with("/Users/x/proj/src", std::nullopt, "claude"), home), "src");
  EXPECT_EQ(sessionLabel(with("", std::nullopt, "kimi"), home), "Kimi CLI");
  // A source without a product name is shown as its own key, and an empty one gives an empty
  // label.
  EXPECT_EQ(sessionLabel(with("", std::nullopt, "qwen"), home), "qwen");
  EXPECT_EQ(sessionLabel(with("", std::nullopt, ""), home), "");
  const QString design = home + "/Library/Application Support/Open Design/namespaces/ns1/runtime/deep";
  // A path of this shape is recognised before the folder rule, which would have given "deep".
  EXPECT_EQ(sessionLabel(with(design, std::nullopt, "claude"), home), "Open Design");
  AgentSession inTerminal = with(design, std::nullopt, "claude");
  inTerminal.terminal = "tmux";
  // The same folder in a session that has a terminal is not treated as an Open Design project.
  EXPECT_EQ(openDesignProjectName(inTerminal, home), std::nullopt);
  // The folder after the namespace must be "runtime"; "other" does not match, nor does a path that
  // stops at the namespace, as in the last check.
  EXPECT_EQ(
      openDesignProjectName(
          with(home + "/Library/Application Support/Open Design/namespaces/ns1/other", std::nullopt, "claude"), home),
      std::nullopt);
  EXPECT_EQ(openDesignProjectName(
                with(home + "/Library/Application Support/Open Design/namespaces/ns1", std::nullopt, "claude"), home),
            std::nullopt);
}

}  // namespace
}  // namespace zarp::native_island
