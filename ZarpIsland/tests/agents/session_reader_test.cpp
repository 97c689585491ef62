// Transcript items from fixture files of each format (Claude Code's JSON
// lines, Codex rollouts, Gemini documents and lines), plans and next steps,
// the 4 MiB tail with the backward prompt search on generated files, and
// every reply shape of the session bridge.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "agents/session/agent_bridge.h"
#include "agents/session/thinking_line.h"
#include "agents/session/transcript_reader.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "agents_test_support.h"
#include "real_shaped_transcript.h"

namespace zarp::native_island {
namespace {

using Role = AgentTranscriptItem::Role;
using Status = AgentPlanStep::Status;

// The QFile closes when it goes out of scope at the return, so the bytes are on disk before a
// caller reads the path. WriteOnly truncates, so a second call with the same name replaces the
// file. The open is checked with EXPECT because an ASSERT cannot be used in a function that
// returns a value.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// Each record ends in a newline, the last one too, so results can be joined with + or mixed with
// raw bytes and still hold one record per line.
QByteArray lines(std::initializer_list<Json> records) {
  QByteArray out;
  for (const Json& record : records) out += QByteArray::fromStdString(dump_json(record)) + "\n";
  return out;
}

// The content is a plain string here; tool results and mixed messages carry an array of blocks
// instead, and the tests build those by hand.
Json claudeUser(const std::string& text) {
  return {{"type", "user"}, {"message", {{"role", "user"}, {"content", text}}}};
}
// The content may be an array of blocks or a bare string, as in the bridge fixture's "On it.".
Json claudeAssistant(Json content) {
  return {{"type", "assistant"}, {"message", {{"role", "assistant"}, {"content", content}}}};
}
Json toolUse(const std::string& name, Json input) { return {{"type", "tool_use"}, {"name", name}, {"input", input}}; }

// Flattens items to "role:text" joined by " | ", so one comparison checks order, role and text
// together. Ids, tools, plan steps, asks and actions do not show up in it and need their own
// checks: a plan appears only as "plan:". No items give an empty string.
QString roles(const QList<AgentTranscriptItem>& items) {
  QStringList out;
  for (const AgentTranscriptItem& item : items) out.append(transcriptRoleName(item.role) + (":" + item.text));
  return out.join(" | ");
}

// Seven records make five items. The meta line, the sidechain line and the tool result make none,
// while the first assistant message makes two, one for its text and one for its Bash call.
TEST(TranscriptReader, ClaudeCodeLines) {
  const QByteArray data = lines({
      claudeUser("Fix the parser"),
      {{"type", "user"}, {"isMeta", true}, {"message", {{"content", "meta"}}}},
      {{"type", "assistant"}, {"isSidechain", true}, {"message", {{"content", "side"}}}},
      claudeAssistant(Json::array({{{"type", "thinking"}, {"thinking", "Hmm"}},
                                   {{"type", "text"}, {"text", "Looking."}},
                                   toolUse("Bash", {{"command", "npm test"}})})),
      {{"type", "user"}, {"message", {{"content", Json::array({{{"type", "tool_result"}, {"content", "ok"}}})}}}},
      claudeAssistant(Json::array({toolUse("mcp__x__ccd_turn__update_plan",
                                           {{"items", Json::array({{{"content", "Read"}, {"status", "completed"}},
                                                                   {{"content", "Split"}, {"status", "in_progress"}},
                                                                   {{"content", "Test"}}})}})})),
      claudeAssistant(Json::array(
          {toolUse("mcp__x__ccd_turn__wrap_up", {{"recap", " Split the parser. "},
                                                 {"ask", "Run the tests?"},
                                                 {"actions", "[{\"label\":\"Run them\"},{\"label\":\" \"}]"}})})),
  });
  // With false the thinking block "Hmm" leaves no item; the parse with true further down turns it
  // into an assistant item.
  QList<AgentTranscriptItem> items = parseTranscriptLines(data, false);
  EXPECT_EQ(roles(items),
            "user:Fix the parser | assistant:Looking. | tool:Bash  npm test | plan: | nextStep:Split the parser.");
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[2].tool, "Bash");
  // "Split" was sent as in_progress but reads completed once the wrap-up follows the plan. "Test"
  // came without a status and counts as pending.
  EXPECT_EQ(items[3].steps, (QList<AgentPlanStep>{
                                {"Read", Status::completed}, {"Split", Status::completed}, {"Test", Status::pending}}));
  EXPECT_EQ(items[4].ask, "Run the tests?");
  // The actions arrive as a string that itself holds JSON and must be decoded a second time. The
  // second label is only a space and is dropped, leaving one action; the recap's outer spaces were
  // trimmed as well.
  EXPECT_EQ(items[4].actions, QStringList{"Run them"});
  EXPECT_EQ(roles(parseTranscriptLines(data, true)).count("assistant:Hmm"), 1);

  // A new prompt takes the choices of the earlier next step; a plan it
  // interrupts is stale and placed before it.
  const QByteArray more =
      data +
      lines({
          claudeAssistant(Json::array({toolUse(
              "ccd_turn__update_plan",
              {{"items",
                Json::array({{{"content", "A"}}, {{"content", "B"}}, {{"content", "C"}}, {{"content", "D"}}})}})})),
          claudeAssistant(Json::array({toolUse(
              "ccd_turn__update_plan", {{"advance", true}, {"done", Json::array({1, 3, 0, 9})}, {"start", 2}})})),
          claudeUser("<system-reminder>x</system-reminder>"),
          claudeUser("Next"),
      });
  // The first five items are those of the earlier parse, so the new plan is item 5 and "Next" is
  // item 6. The system reminder is a user line too, but it makes no item and does not count as the
  // prompt.
  items = parseTranscriptLines(more, false);
  ASSERT_GE(items.size(), 7);
  // This is the item that held "Run the tests?" and "Run them" before the new records were added.
  EXPECT_TRUE(items[4].actions.isEmpty());
  EXPECT_TRUE(items[4].ask.isEmpty());
  EXPECT_EQ(items[5].role, Role::plan);
  EXPECT_TRUE(items[5].stale);
  // Step numbers count from 1. With done [1, 3, 0, 9] and start 2 on four steps, A and C are
  // completed, B is in progress and D stays pending; 0 and 9 lie outside 1 to 4 and change
  // nothing. Counting from 0 would have completed B and D instead.
  EXPECT_EQ(items[5].steps[0].status, Status::completed);
  EXPECT_EQ(items[5].steps[1].status, Status::inProgress);
  EXPECT_EQ(items[5].steps[2].status, Status::completed);
  EXPECT_EQ(items[5].steps[3].status, Status::pending);
  EXPECT_EQ(items[6].text, "Next");
  // "items": "[]" empties the plan; a wrap-up with only actions adds no box.
  EXPECT_EQ(
      roles(parseTranscriptLines(
          lines({claudeAssistant(Json::array({toolUse("ccd_turn__update_plan", {{"items", "[{\"content\":\"A\"}]"}})})),
                 claudeAssistant(Json::array({toolUse("ccd_turn__update_plan", {{"items", "[]"}})})),
                 claudeAssistant(
                     Json::array({toolUse("ccd_turn__wrap_up", {{"actions", Json::array({{{"label", "Go"}}})}})}))}),
          false)),
      "");
}

// The event and the response item carry different texts, so the result shows which of the two the
// reader took as the prompt. Taking both would show one prompt twice in a rollout that records it
// in both forms.
TEST(TranscriptReader, CodexRollouts) {
  const Json eventPrompt{{"type", "event_msg"}, {"payload", {{"type", "user_message"}, {"message", "From the event"}}}};
  const Json itemPrompt{{"type", "response_item"},
                        {"payload",
                         {{"type", "message"},
                          {"role", "user"},
                          {"content", Json::array({{{"type", "input_text"}, {"text", "From the item"}}})}}}};
  const Json reply{
      {"type", "response_item"},
      {"payload", {{"type", "message"}, {"role", "assistant"}, {"content", Json::array({{{"text", "Done."}}})}}}};
  // The arguments of a function call are a string of JSON, not an object, so the reader has to
  // parse them before it can summarise the command.
  const Json call{
      {"type", "response_item"},
      {"payload", {{"type", "function_call"}, {"name", "shell"}, {"arguments", "{\"command\":[\"ls\",\"-la\"]}"}}}};
  // A custom tool call has plain text as its input. Its line break becomes a space in the item,
  // which keeps a tool's text on one line.
  const Json patch{
      {"type", "response_item"},
      {"payload",
       {{"type", "custom_tool_call"}, {"name", "apply_patch"}, {"input", "*** Begin Patch\n*** Update File: a.rs"}}}};
  // The same arguments as an object, passed through the same summary helper. The test therefore
  // checks that the string was decoded and cut to 140, and does not fix the wording of the
  // summary.
  const Json arguments{{"command", Json::array({"ls", "-la"})}};
  const QString shell = "shell  " + toolInputSummary(&arguments);
  // The event's prompts are used when the rollout has them ...
  EXPECT_EQ(roles(parseTranscriptLines(lines({eventPrompt, itemPrompt, reply, call, patch}), false)),
            "user:From the event | assistant:Done. | tool:" + singleLine(shell, 140) +
                " | tool:apply_patch  *** Begin Patch *** Update File: a.rs");
  // ... else the messages of role "user".
  EXPECT_EQ(roles(parseTranscriptLines(lines({itemPrompt, reply}), false)), "user:From the item | assistant:Done.");
}

// Seventy-five question and answer pairs make 150 items, more than the limit of 120, so both forms
// of the file have to drop the oldest 30.
TEST(TranscriptReader, GeminiDocumentsAndLimits) {
  QTemporaryDir dir;
  Json messages = Json::array();
  for (int i = 0; i < 75; ++i) {
    messages.push_back({{"type", "user"}, {"content", "Question " + std::to_string(i)}});
    messages.push_back({{"type", "gemini"}, {"content", Json::array({{{"text", "Answer"}}})}});
  }
  const QString document =
      writeFile(dir, "session.json", QByteArray::fromStdString(dump_json(Json{{"messages", messages}})));
  const QList<AgentTranscriptItem> fromDocument = readTranscript(document, 120, false);
  ASSERT_EQ(fromDocument.size(), 120);
  // In a whole document ids are positions in the full parse, so after dropping 30 of 150 items the
  // kept ones run from 30 to 149.
  EXPECT_EQ(fromDocument.first().id, 30);
  EXPECT_EQ(fromDocument.last().id, 149);
  QByteArray asLines;
  for (const Json& message : messages) asLines += QByteArray::fromStdString(dump_json(message)) + "\n";
  const QList<AgentTranscriptItem> fromLines = readTranscript(writeFile(dir, "session.jsonl", asLines), 120, false);
  ASSERT_EQ(fromLines.size(), 120);
  // Read as lines, the same messages are numbered from the start of the kept part, so the first id
  // is 0 and not 30. Ids are therefore not comparable between the two forms.
  EXPECT_EQ(fromLines.first().id, 0);
  // A ".json" file that is no object is read as lines.
  EXPECT_EQ(readTranscript(writeFile(dir, "lines.json", asLines), 120, false).size(), 120);
  // A gemini message with tool calls.
  const Json lsArgs{{"command", "ls"}};
  // The content is a bare string here and an array of text parts in the document above; both are
  // accepted. The message's text comes before its tool calls.
  EXPECT_EQ(roles(parseGeminiMessages(
                Json::array({{{"type", "gemini"},
                              {"content", "On it"},
                              {"toolCalls", Json::array({{{"name", "run_shell_command"}, {"args", lsArgs}}})}}}))),
            "assistant:On it | tool:" + singleLine("run_shell_command  " + toolInputSummary(&lsArgs), 140));
  // A line of 1,000,000 bytes is skipped.
  const QByteArray huge = QByteArray::fromStdString(dump_json(claudeUser(std::string(1000000, 'x')))) + "\n";
  // The JSON around the text makes the line longer than 1,000,000 bytes. Only that line is lost:
  // parsing goes on behind it and finds "short".
  EXPECT_TRUE(parseTranscriptLines(huge + lines({claudeUser("short")}), false).size() == 1);
  // A file that does not exist gives an empty list, the same as one without items.
  EXPECT_EQ(readTranscript(dir.filePath("missing.jsonl"), 120, false), QList<AgentTranscriptItem>());
}

// The read parses only the last lines it needs: for every limit, its items
// are the last ones of the whole parse, on files where earlier lines change
// later items (a plan set long before its updates, next steps whose choices a
// later prompt takes, prompts that flush a plan) and in each format.
TEST(TranscriptReader, TheLastItemsAreThoseOfTheWholeParse) {
  // Wraps an update_plan input in an assistant line. Updates such as advance or done name no step
  // texts, so they mean something only together with the earlier line that set the items.
  const auto plan = [](Json input) { return claudeAssistant(Json::array({toolUse("ccd_turn__update_plan", input)})); };
  const Json wrapUp = claudeAssistant(Json::array(
      {toolUse("ccd_turn__wrap_up", {{"recap", "Did it."}, {"ask", "More?"}, {"actions", "[{\"label\":\"Go\"}]"}})}));
  // Makes no item, so the number of lines and the number of items drift apart. A reader that
  // simply took the last `limit` lines would come up short in the cases that use it.
  const Json toolResult{{"type", "user"},
                        {"message", {{"content", Json::array({{{"type", "tool_result"}, {"content", "ok"}}})}}}};
  // One line that makes two items, a text and a tool call, so a limit can fall in the middle of a
  // line.
  const Json reading = claudeAssistant(Json::array({{{"type", "text"}, {"text", "Reading."}}, toolUse("Read", {})}));
  const Json codexPrompt{{"type", "event_msg"}, {"payload", {{"type", "user_message"}, {"message", "Codex prompt"}}}};
  const Json codexReply{
      {"type", "response_item"},
      {"payload", {{"type", "message"}, {"role", "assistant"}, {"content", Json::array({{{"text", "Done."}}})}}}};
  // Whether this counts as a prompt depends on the rest of the rollout: it does only when no event
  // carries one. A read of the last lines must reach the same decision as the whole parse, which
  // the two Codex cases check.
  const Json codexUserItem{{"type", "response_item"},
                           {"payload",
                            {{"type", "message"},
                             {"role", "user"},
                             {"content", Json::array({{{"type", "input_text"}, {"text", "Item prompt"}}})}}}};
  const struct {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"a plan set early, advanced after many lines",
       lines({claudeUser("Plan it"),
              plan({{"items", Json::array({{{"content", "A"}}, {{"content", "B"}}, {{"content", "C"}}})}}), reading,
              toolResult, reading, toolResult, reading, toolResult, plan({{"advance", true}}), reading, toolResult,
              plan({{"done", Json::array({2})}}), wrapUp, claudeUser("Next"), reading})},
      {"a plan interrupted by a prompt", lines({plan({{"items", Json::array({{{"content", "A"}}})}}), reading,
                                                toolResult, reading, claudeUser("Stop"), reading})},
      {"next steps whose choices a later prompt takes",
       lines({claudeUser("One"), wrapUp, reading, toolResult, claudeUser("Two"), wrapUp, reading})},
      {"no plan, tool results between", lines({claudeUser("Go"), reading, toolResult, toolResult, reading, toolResult,
                                               claudeUser("Again"), reading, toolResult})},
      {"Codex events carry the prompts", lines({codexPrompt, codexUserItem, codexReply, codexReply, codexPrompt})},
      {"Codex items carry the prompts", lines({codexUserItem, codexReply, codexUserItem, codexReply})},
      {"Gemini lines", lines({{{"type", "user"}, {"content", "Q1"}},
                              {{"type", "gemini"}, {"content", "A1"}},
                              {{"type", "user"}, {"content", "Q2"}}})},
      // Lines the reader tells apart without parsing them: a tool result is
      // skipped only when it certainly makes no item.
      {"user lines of tool results and of text",
       QByteArray(
           R"({"type":"user","message":{"content":[{"type":"tool_result","content":"ok"},)"
           R"({"type":"text","text":"Also this"}]}})"
           "\n"
           R"({"type":"user","message":{"content":[{"type":"tool_result","content":"a \"quoted\\\\\" [x]"},)"
           R"( {"type" : "tool_use", "name":"Bash","input":{}}]}})"
           "\n"
           R"({"type":"user","message":{"content":[{"type":"tool_result","content":"ok","type":"text","text":"Last wins"}]}})"
           "\n"
           R"({"type":"user","message":{"content":[{"\u0074ype":"text","text":"Escaped name"}]}})"
           "\n"
           R"({"type":"user","message":{"content":[{"type":"t\u0065xt","text":"Escaped kind"}]}})"
           "\n"
           R"({"type":"user","message":{"content":[{"type":"tool_result"}]},"message":{"content":"Second message"}})"
           "\n"
           R"({"type":"assistant","type":"user","message":{"content":[{"type":"text","text":"Second type"}]}})"
           "\n"
           R"({"type":"user","message":{"content":[{"type":"tool_result","content":"only"}]}})"
           "\n")},
      {"blank, broken and over-long lines",
       "\n\n{broken\n" + lines({claudeUser("Kept"), reading}) + "\n" +
           QByteArray::fromStdString(dump_json(claudeUser(std::string(1000000, 'x')))) + "\n\n"},
  };
  // Takes its list by value, so the caller's items keep their ids. Ids are cleared because a
  // partial parse may number its items from a different start than the whole one.
  const auto withoutIds = [](QList<AgentTranscriptItem> items) {
    for (AgentTranscriptItem& item : items) item.id = 0;
    return items;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<AgentTranscriptItem> whole = parseTranscriptLines(c.data, true);
    // Without this check a case whose data made no items would pass without comparing anything.
    ASSERT_FALSE(whole.isEmpty());
    // Goes one past the full count: a case with 4 items is read with limits 1 to 5, so asking for
    // more than there is gets tested too.
    for (int limit = 1; limit <= whole.size() + 1; ++limit) {
      SCOPED_TRACE(limit);
      const QList<AgentTranscriptItem> last = parseLastTranscriptItems(c.data, limit, true);
      // The read may return more than the limit, since a line can make several items, but never
      // fewer than exist up to that limit.
      ASSERT_GE(last.size(), std::min<qsizetype>(limit, whole.size()));
      const qsizetype kept = std::min<qsizetype>(limit, whole.size());
      // Only the last `kept` items are compared, which leaves out extra ones at the front. With a
      // limit of 3 and 5 items returned, the first 2 are ignored.
      EXPECT_EQ(withoutIds(last.mid(last.size() - kept)), withoutIds(whole.mid(whole.size() - kept)));
    }
  }
}

// A prompt, then `fill` bytes of assistant lines.
QByteArray promptThenReplies(qint64 fill, const std::string& prompt = "The first prompt") {
  QByteArray data = lines({claudeUser(prompt)});
  const QByteArray reply =
      lines({claudeAssistant(Json::array({{{"type", "text"}, {"text", std::string(1000, 'r')}}}))});
  while (data.size() < fill) data += reply;
  return data;
}

TEST(TranscriptReader, TheTailAndTheLastPromptBeforeIt) {
  QTemporaryDir dir;
  const QString five = writeFile(dir, "five.jsonl", promptThenReplies(5 * 1048576));
  QList<AgentTranscriptItem> items = readTranscript(five, 120, false);
  // The 120 newest items plus the prompt put in front of them. At 5 MiB the prompt on the first
  // line lies outside the 4 MiB tail, so it can only come from the backward search. It takes id 0
  // and the others follow from 1.
  ASSERT_EQ(items.size(), 121);
  EXPECT_EQ(items[0].role, Role::user);
  EXPECT_EQ(items[0].text, "The first prompt");
  EXPECT_EQ(items[0].id, 0);
  EXPECT_EQ(items[1].id, 1);
  // Read again (the cache): the same prompt.
  EXPECT_EQ(readTranscript(five, 120, false)[0].text, "The first prompt");
  // Appended prompts are found from where the last search ended.
  {
    // The inner block closes the file before the next read, so the appended bytes are written out
    // by then.
    QFile file(five);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // 4,300,000 bytes is more than the 4,194,304 of the tail, so the new prompt again begins
    // before the tail. Finding it shows that the remembered first prompt is replaced once the file
    // has grown.
    file.write(promptThenReplies(4300000, "A later prompt").mid(0));
  }
  items = readTranscript(five, 120, false);
  EXPECT_EQ(items[0].text, "A later prompt");
  // A later prompt inside the tail, followed by more items than are kept:
  // that one is the last prompt, not the first one before the tail.
  const QString later = writeFile(
      dir, "later.jsonl", promptThenReplies(5 * 1048576) + promptThenReplies(200 * 1070, "The prompt in the tail"));
  // The second part is 214,000 bytes, which puts its prompt well inside the tail but still behind
  // more than 120 replies. It is cut off by the limit and then put back in front.
  items = readTranscript(later, 120, false);
  ASSERT_EQ(items.size(), 121);
  EXPECT_EQ(items[0].text, "The prompt in the tail");
  const QString three = writeFile(dir, "three.jsonl", promptThenReplies(3 * 1048576));
  items = readTranscript(three, 120, false);
  // The whole file fits into the tail here. Its prompt falls outside the last 120 items and is not
  // put in front, so the list stays at 120 and begins with a reply.
  EXPECT_EQ(items.size(), 120);
  EXPECT_EQ(items[0].role, Role::assistant);
  // Stamps: empty without a file, changed by a write.
  EXPECT_EQ(transcriptStamp(std::nullopt), "");
  EXPECT_EQ(transcriptStamp(dir.filePath("none")), "");
  // The stamp ends in the file's size in bytes, so appending changes it whatever the part before
  // the bar holds.
  EXPECT_TRUE(transcriptStamp(three).endsWith("|" + QString::number(QFileInfo(three).size())));
}

// Real-shaped turns: the prompt, then thousands of tool results (each a
// "type":"user" line the backward search must pass over) and long lines.
// A result line is made to begin at every offset from 0 to 24 bytes after
// the start of the search's first window, where a marker's length reaches
// back past the window start; each read ends and finds the prompt.
TEST(TranscriptReader, RealShapedTurnsFindTheirPromptWhereverAWindowStarts) {
  QTemporaryDir dir;
  // Twenty-five files of about 10 MiB, one for each offset, tried one after another because a
  // marker split by the window start fails only at certain offsets.
  for (qint64 offset = 0; offset <= 24; ++offset) {
    SCOPED_TRACE(offset);
    const QString path = writeFile(dir, QString("aligned-%1.jsonl").arg(offset),
                                   testing::realShapedAligned(10 * 1048576, 2 * kTranscriptTail, offset));
    // The search's first window lies directly before the tail, so it starts twice the tail's
    // length from the end of the file. That is why the helper is given 2 * kTranscriptTail as the
    // place to align.
    const QList<AgentTranscriptItem> items = readTranscript(path, 120, false);
    ASSERT_EQ(items.size(), 121);
    EXPECT_EQ(items[0].role, Role::user);
    EXPECT_EQ(items[0].text, "Refactor the week view");
    // Removed right after its check, so only one of these files is on disk at a time.
    QFile::remove(path);
  }
}

// 64 MiB: the prompt on the first line is found through fifteen windows;
// 70 MiB puts it past the 64 MiB the search may look back, so none is.
TEST(TranscriptReader, RealShapedTurnsOf64MiBAndPastTheSearchLimit) {
  QTemporaryDir dir;
  const QString within =
      writeFile(dir, "within.jsonl", testing::realShapedAligned(64 * 1048576, 2 * kTranscriptTail, 7));
  // The tail covers the last 4 MiB, and the remaining 60 MiB are fifteen windows of 4 MiB, so the
  // prompt turns up in the last window allowed.
  QList<AgentTranscriptItem> items = readTranscript(within, 120, false);
  ASSERT_EQ(items.size(), 121);
  EXPECT_EQ(items[0].text, "Refactor the week view");
  QFile::remove(within);
  const QString beyond = writeFile(dir, "beyond.jsonl", testing::realShapedTurn(70 * 1048576).bytes);
  // Running into the limit is no error: the read returns the plain 120 items with no prompt in
  // front.
  items = readTranscript(beyond, 120, false);
  ASSERT_EQ(items.size(), 120);
  EXPECT_EQ(items[0].role, Role::assistant);
}

// The lookup answers from `sessions` with a copy at each request, so a test can change or add a
// session between two calls and the bridge sees it the next time. `scripts` records what would
// have been sent to a terminal.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bridge's caches outlive a test, so routes and transcripts from one test would otherwise
    // leak into the next.
    resetAgentBridgeCaches();
    tools.home = dir.path();
    // Stands in for running a script. It records the arguments joined by bars and answers "ok"; a
    // test replaces it with one that returns nullopt to play a failed run.
    tools.runScript = [this](const QString&, const QStringList& args, int) -> std::optional<QString> {
      scripts.append(args.join("|"));
      return QString("ok");
    };
    AgentSession terminal = sessionOf("term", AgentStatus::working, at(0));
    terminal.terminal = "Apple_Terminal";
    terminal.tty = "/dev/ttys004";
    terminal.title = "Parser work";
    terminal.transcript = writeFile(dir, "t.jsonl", lines({claudeUser("Fix it"), claudeAssistant("On it.")}));
    sessions["term"] = terminal;
    // A full copy, tty and transcript path included, that differs only in id and host. Whatever
    // the bridge refuses for it is therefore due to the host alone.
    AgentSession remote = terminal;
    remote.id = "remote";
    remote.host = "box";
    sessions["remote"] = remote;
    lookup = [this](const QString& id) -> std::optional<AgentSession> {
      auto found = sessions.find(id);
      if (found == sessions.end()) return std::nullopt;
      return found->second;
    };
  }
  Json ask(Json request) { return islandAgentSession(request, lookup, tools); }
  QTemporaryDir dir;
  InputRouteTools tools;
  QStringList scripts;
  std::map<QString, AgentSession> sessions;
  AgentSessionLookup lookup;
};

TEST_F(BridgeTest, EveryReplyShape) {
  EXPECT_EQ(ask({{"command", "read"}}), (Json{{"error", "missing session"}}));
  // A request that is not an object is answered like one without a session.
  EXPECT_EQ(ask(Json::array()), (Json{{"error", "missing session"}}));
  // An unknown id gets its own reply shape and not an error text, so a caller can tell a vanished
  // session from a bad request.
  EXPECT_EQ(ask({{"session", "nope"}, {"command", "read"}}), (Json{{"missing", true}}));
  EXPECT_EQ(ask({{"session", "term"}, {"command", "pause"}}), (Json{{"error", "unknown command"}}));

  const Json first = ask({{"session", "term"}, {"command", "read"}});
  EXPECT_EQ(first["status"], "working");
  EXPECT_EQ(first["source"], "Claude Code");
  EXPECT_EQ(first["title"], "Parser work");
  EXPECT_EQ(first["route"], (Json{{"available", true}, {"canStop", false}}));
  EXPECT_EQ(first["items"], (Json::array({{{"id", 0}, {"role", "user"}, {"text", "Fix it"}},
                                          {{"id", 1}, {"role", "assistant"}, {"text", "On it."}}})));
  EXPECT_EQ(first["thinking"], (Json{{"text", "Thinking"}, {"detail", ""}}));  // working, no turn start
  // Sending back the stamp of the last reply saves the items: with no change in between, the reply
  // says unchanged and has no items key at all.
  const Json again = ask({{"session", "term"}, {"command", "read"}, {"stamp", first["stamp"]}});
  EXPECT_EQ(again["unchanged"], true);
  EXPECT_FALSE(again.contains("items"));

  const Json remote = ask({{"session", "remote"}, {"command", "read"}});
  // The copied transcript path exists on this machine, yet no items and no stamp are returned,
  // because the session belongs to another host.
  EXPECT_EQ(remote["items"], Json::array());
  EXPECT_EQ(remote["stamp"], "");
  EXPECT_EQ(remote["route"]["available"], false);
  EXPECT_EQ(remote["route"]["hint"], "Remote sessions (box) can only be answered on that machine for now");

  EXPECT_EQ(ask({{"session", "term"}, {"command", "send"}, {"text", "  "}}), (Json{{"error", "Nothing to send"}}));
  // Blank text alone is refused, but an image is enough to send, and the blank text is then left
  // out of the script's arguments.
  EXPECT_EQ(ask({{"session", "term"}, {"command", "send"}, {"text", "  "}, {"images", Json::array({"/run/p/a.png"})}}),
            (Json{{"ok", true}}));
  // One entry in all: neither the reads nor the refused blank message ran a script.
  EXPECT_EQ(scripts, QStringList{"/dev/ttys004|/run/p/a.png"});
  // Matches the canStop false that the read reported for this route.
  EXPECT_EQ(ask({{"session", "term"}, {"command", "stop"}}),
            (Json{{"error", "This session can't be stopped from here"}}));
  EXPECT_EQ(ask({{"session", "remote"}, {"command", "send"}, {"text", "hi"}}),
            (Json{{"error", "Remote sessions (box) can only be answered on that machine for now"}}));
  // A text of 8193 bytes gets an empty object, with no error field to look for.
  EXPECT_EQ(ask({{"session", "term"}, {"command", "image"}, {"text", std::string(8193, 'x')}}), Json::object());

  // A failed send forgets the route: the next one resolves it again.
  tools.runScript = [](const QString&, const QStringList&, int) -> std::optional<QString> { return std::nullopt; };
  EXPECT_EQ(ask({{"session", "term"}, {"command", "send"}, {"text", "hi"}})["error"],
            terminalSendFailedText().toStdString());
  // Changing the terminal has an effect here only because the failed send dropped the remembered
  // route. Had it been kept, the second send would fail with the same text as the first.
  sessions["term"].terminal = "xterm";
  EXPECT_EQ(ask({{"session", "term"}, {"command", "send"}, {"text", "hi"}})["error"],
            "Input from the island reaches only sessions in tmux, kitty or WezTerm; click the session above to reply "
            "in its terminal");
}

TEST(ThinkingLine, ByStatus) {
  AgentSession session = sessionOf("s", AgentStatus::runningTool, at(0));
  session.turnStarted = at(5);
  session.tool = "Bash";
  session.detail = "npm test";
  EXPECT_EQ(thinkingLine(session, false), (AgentThinkingLine{"Bash", "npm test", at(5)}));
  session.tool.clear();
  // The detail is still "npm test" at this point, but without a tool name it is not shown.
  EXPECT_EQ(thinkingLine(session, false), (AgentThinkingLine{"Thinking", "", at(5)}));
  session.status = AgentStatus::compacting;
  EXPECT_EQ(thinkingLine(session, false)->text, "Compacting");
  // These three statuses give no line even when the second argument is true.
  for (AgentStatus quiet : {AgentStatus::waiting, AgentStatus::question, AgentStatus::ended}) {
    session.status = quiet;
    EXPECT_EQ(thinkingLine(session, true), std::nullopt);
  }
  session.status = AgentStatus::idle;
  EXPECT_EQ(thinkingLine(session, false), std::nullopt);
  // For an idle session the second argument alone decides. The line then has no start time,
  // although turnStarted is still set from the beginning of the test.
  EXPECT_EQ(thinkingLine(session, true), (AgentThinkingLine{"Thinking", "", std::nullopt}));
}

// All these sessions share one transcript file, so it is the number of different ids that would
// make the cache grow.
TEST_F(BridgeTest, TheTranscriptCacheIsBounded) {
  for (int i = 0; i < 100; ++i) {
    AgentSession session = sessions["term"];
    session.id = QString("s%1").arg(i);
    sessions[session.id] = session;
    ask({{"session", session.id.toStdString()}, {"command", "read"}});
    // One entry above the constant is tolerated, since the check runs after each read. With 100
    // sessions it can fail only while the constant is below 99, so raising it that far needs a
    // longer loop.
    EXPECT_LE(agentBridgeTranscriptCacheSize(), kBridgeTranscriptCacheSessions + 1);
  }
}

}  // namespace
}  // namespace zarp::native_island
