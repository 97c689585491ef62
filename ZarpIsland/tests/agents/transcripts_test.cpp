// The transcript readers over small fixtures in both formats: prompts and
// replies, tool calls and their results, Codex turns and questions, time
// stamps, the blanking of pasted images, titles and models, and the
// synthetic events that bring a Codex session up to its rollout.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "agents/transcripts/transcript_tail.h"
#include "agents/transcripts/transcript_title.h"
#include "agents_test_support.h"

namespace zarp::native_island {
namespace {

// Ends each record with a newline, the last one included, so the parser sees whole lines as in a
// file still being appended to.
QByteArray lines(std::initializer_list<const char*> records) {
  QByteArray out;
  for (const char* record : records) out += QByteArray(record) + "\n";
  return out;
}

// Writes to the same name each time and truncates it, so a second call with the same dir replaces
// the first fixture. The QFile closes and flushes when the function returns, before the caller
// reads the path, and the path is good only as long as dir lives.
QString writeFile(QTemporaryDir& dir, const QByteArray& bytes) {
  const QString path = dir.filePath("t.jsonl");
  QFile file(path);
  // EXPECT and not ASSERT: a fatal assertion returns without a value and so does not compile in a
  // function that returns a QString.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// Runs one conversation through the parser with records that must not count mixed in. The line
// that is no JSON comes last and must cost nothing read before it.
TEST(ClaudeTranscriptTail, PromptsRepliesAndToolCalls) {
  const AgentTranscriptTail tail = parseTranscriptTail(lines({
      R"({"type":"user","message":{"role":"user","content":"Fix the build"},"timestamp":"2026-01-01T10:00:00.250Z"})",
      R"({"type":"assistant","message":{"content":[{"type":"text","text":"  Looking.  "}]}})",
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"make"}}]}})",
      // Meta and sidechain records count for nothing, their stamps neither.
      R"({"type":"user","isMeta":true,"message":{"content":"meta words"},"timestamp":"2026-01-01T11:00:00Z"})",
      R"({"type":"user","isSidechain":true,"message":{"content":"side words"}})",
      // Only a command element: the previous prompt stays.
      R"({"type":"user","message":{"content":"<command-name>/clear</command-name>"}})",
      R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1"}]},"timestamp":"2026-01-01T10:00:05Z"})",
      "not json at all",
  }));
  // Four later user records could have replaced this prompt: the meta one, the sidechain one, the
  // bare command and the tool result.
  EXPECT_EQ(tail.prompt, "Fix the build");
  EXPECT_EQ(tail.reply, "Looking.");
  // Absent is not the same as false: nothing in these records says whether a turn is running.
  EXPECT_FALSE(tail.working.has_value());
  ASSERT_EQ(tail.toolCalls.size(), 1);
  EXPECT_EQ(tail.toolCalls[0].name, "Bash");
  // The call is done because a later tool_result carries its id, t1, in tool_use_id.
  EXPECT_TRUE(tail.toolCalls[0].done);
  EXPECT_TRUE(json_equal(tail.toolCalls[0].input, Json{{"command", "make"}}));
  ASSERT_TRUE(tail.at.has_value());
  // The tool result's stamp replaces the first record's 10:00:00.250. The meta record's 11:00:00
  // is later still, and would show up here if skipped records left their stamp behind.
  EXPECT_EQ(*tail.at, QDateTime::fromString("2026-01-01T10:00:05Z", Qt::ISODate));
}

TEST(ClaudeTranscriptTail, KeepsTheLastTwentyToolCalls) {
  QByteArray bytes;
  // Makes the calls t0 to t24. With twenty kept, the oldest five go and the list runs from t5 to
  // t24, oldest first.
  for (int i = 0; i < 25; ++i)
    bytes += QString(R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t%1","name":"Read"}]}})")
                 .arg(i)
                 .toUtf8() +
             "\n";
  // A result for a dropped call changes nothing; one for a kept call marks it.
  bytes +=
      R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t2"},{"type":"tool_result","tool_use_id":"t24"}]}})";
  // The last record has no newline after it and still has to be read, or t24 would stay open.
  const AgentTranscriptTail tail = parseTranscriptTail(bytes);
  ASSERT_EQ(tail.toolCalls.size(), 20);
  EXPECT_EQ(tail.toolCalls.first().id, "t5");
  for (const AgentTranscriptToolCall& call : tail.toolCalls)
    EXPECT_EQ(call.done, call.id == "t24") << call.id.toStdString();
}

// The wrap-up tool's input stands in for reply text. The recap wins over the ask, and the ask
// serves when there is no recap. The tool is recognised both with a server prefix before its name
// and without one.
TEST(ClaudeTranscriptTail, AWrapUpToolGivesTheReply) {
  const AgentTranscriptTail recap = parseTranscriptTail(lines({
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"w","name":"mcp__x__ccd_turn__wrap_up","input":{"recap":" Done it. ","ask":"Ship?"}}]}})",
  }));
  EXPECT_EQ(recap.reply, "Done it.");
  const AgentTranscriptTail ask = parseTranscriptTail(lines({
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"w","name":"ccd_turn__wrap_up","input":{"ask":"Ship\nit?","actions":"[{\"label\":\"Yes\"},{\"label\":\"\"}]"}}]}})",
  }));
  // The line break inside the ask becomes a space, so the reply stays on one line.
  EXPECT_EQ(ask.reply, "Ship it?");
  // The actions are a string that itself holds a JSON array, so they are parsed a second time. A
  // label of nothing but blanks is dropped, which leaves "Yes" alone.
  const Json input = Json::parse(R"({"actions":"[{\"label\":\"Yes\"},{\"label\":\" \"}]"})");
  EXPECT_EQ(turnWrapUpParts(&input).actions, QStringList{"Yes"});
}

// Each case is a short rollout with the state expected after its last record. The working flag
// comes from the task and turn events alone: started sets it, complete or aborted clears it, and a
// rollout without such events leaves it absent.
TEST(CodexRolloutTail, TurnsQuestionsAndReplies) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<bool> working;
    QString prompt, reply;
    bool question;
  };
  // The arguments are JSON text inside JSON. The three questions cover plain string options, a
  // header in place of the question text with mixed options, and a blank question.
  const char* question =
      R"({"type":"response_item","payload":{"type":"function_call","name":"request_user_input","call_id":"c1","arguments":"{\"questions\":[{\"question\":\" Which DB? \",\"options\":[\"sqlite\",\"pg\"]},{\"header\":\"Port\",\"options\":[{\"label\":\"80\",\"description\":\"web\"},{\"label\":\"8080\"},7]},{\"question\":\"  \"}]}"}})";
  // Later records win. The completed turn's last message replaces the earlier "Half", and a user
  // message after a question clears both the question and the reply text made from it.
  const std::vector<Case> cases{
      {"started, not complete",
       lines({R"({"type":"event_msg","payload":{"type":"user_message","message":"Add tests"}})",
              R"({"type":"event_msg","payload":{"type":"task_started"}})"}),
       true, "Add tests", "", false},
      {"aborted",
       lines({R"({"type":"event_msg","payload":{"type":"task_started"}})",
              R"({"type":"event_msg","payload":{"type":"turn_aborted"}})"}),
       false, "", "", false},
      {"complete with its last message",
       lines(
           {R"({"type":"event_msg","payload":{"type":"task_started"}})",
            R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Half"}]}})",
            R"({"type":"event_msg","payload":{"type":"task_complete","last_agent_message":" All done "}})"}),
       false, "", "All done", false},
      {"a user's message in a completed item",
       lines(
           {R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"UserMessage","content":[{"text":"One"},{"text":"Two"}]}}})"}),
       std::nullopt, "One\nTwo", "", false},
      {"a question", lines({question}), std::nullopt, "", "Which DB?\nPort", true},
      {"a question, then the user's answer",
       lines({question, R"({"type":"event_msg","payload":{"type":"user_message","message":"sqlite"}})"}), std::nullopt,
       "sqlite", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AgentTranscriptTail tail = parseTranscriptTail(c.bytes);
    EXPECT_EQ(tail.working, c.working);
    EXPECT_EQ(tail.prompt, c.prompt);
    EXPECT_EQ(tail.reply, c.reply);
    EXPECT_EQ(tail.question.has_value(), c.question);
  }
  // The table checks only that a question is present; its parts are checked here.
  const AgentTranscriptTail asked = parseTranscriptTail(lines({question}));
  ASSERT_TRUE(asked.question);
  EXPECT_EQ(asked.question->id, "c1");
  // Two of three: the last question is blank and has no header to fall back on.
  ASSERT_EQ(asked.question->items.size(), 2);
  // A plain string becomes a label with an empty description.
  EXPECT_EQ(asked.question->items[0].options, (QList<AgentCodexQuestionOption>{{"sqlite", ""}, {"pg", ""}}));
  // The bare number 7 is neither a string nor an object with a label, so it is left out.
  EXPECT_EQ(asked.question->items[1].options, (QList<AgentCodexQuestionOption>{{"80", "web"}, {"8080", ""}}));
}

TEST(TranscriptLines, StampsWithAndWithoutFractionsAndACutFirstLine) {
  const AgentTranscriptTail whole = parseTranscriptTail(lines({R"({"timestamp":"2026-03-01T08:00:00Z","type":"x"})"}));
  EXPECT_EQ(whole.at, QDateTime::fromString("2026-03-01T08:00:00Z", Qt::ISODate));
  const AgentTranscriptTail fraction =
      parseTranscriptTail(lines({R"({"timestamp":"2026-03-01T08:00:00.125Z","type":"x"})"}));
  // The milliseconds have to survive parsing: .125 of a second is 125.
  EXPECT_EQ(fraction.at->toMSecsSinceEpoch() % 1000, 125);
  // The window began inside a record: neither a record nor a stamp.
  const AgentTranscriptTail cut =
      parseTranscriptTail(lines({R"(mp":"2026-03-01T08:00:00Z","type":"user","message":{"content":"x"}})"}));
  EXPECT_FALSE(cut.at.has_value());
  EXPECT_TRUE(cut.prompt.isEmpty());
  // A stamp that is no date leaves `at` absent.
  EXPECT_FALSE(parseTranscriptTail(lines({R"({"timestamp":"yesterday","type":"x"})"})).at.has_value());
}

TEST(TranscriptLines, PastedImagesAreBlankedAndHugeTextSkipped) {
  const QByteArray image = QByteArray(300000, 'A');
  const QByteArray withImage = R"({"type":"user","message":{"content":[{"type":"image","source":{"data":")" + image +
                               R"("}},{"type":"text","text":"look"}]}})";
  // The text beside the image is still found once 300,000 characters of image data are blanked.
  EXPECT_EQ(parseTranscriptTail(withImage + "\n").prompt, "look");
  const QByteArray url = R"({"a":{"image_url":"data:image/png;base64,)" + image + R"(\"x"},"b":1})";
  // The value contains an escaped quote, which must not be taken for its end; otherwise the x
  // after it would be left in the output.
  EXPECT_EQ(blankInlineImageData(url), QByteArray(R"({"a":{"image_url":""},"b":1})"));
  // A value cut off before its closing quote is dropped up to the end of the input, and no quote
  // is added.
  EXPECT_EQ(blankInlineImageData(R"({"data":"abc)"), QByteArray(R"({"data":")"));
  // Ordinary text is not blanked, so these 1,200,000 letters keep the line huge and it is refused
  // whole, without a partial record.
  const QByteArray text = R"({"type":"user","message":{"content":")" + QByteArray(1200000, 'w') + R"("}})";
  EXPECT_FALSE(parseTranscriptLine(text).has_value());
}

TEST(TranscriptTitles, CustomBeforeGeneratedAndOnlyInTheWindows) {
  // The generated title comes later in the data and still does not displace the custom one.
  EXPECT_EQ(titleFromTranscriptData(lines(
                {R"({"type":"custom-title","customTitle":"Mine"})", R"({"type":"ai-title","aiTitle":"Generated"})"})),
            QString("Mine"));
  // A custom title of blanks counts as none, so the generated one is used, its line break turned
  // into a space.
  EXPECT_EQ(titleFromTranscriptData(lines({R"({"type":"custom-title","customTitle":"  "})",
                                           R"({"type":"ai-title","aiTitle":"Generated\nlines"})"})),
            QString("Generated lines"));
  // A title that is not a string is ignored and raises no error.
  EXPECT_FALSE(titleFromTranscriptData(lines({R"({"type":"ai-title","aiTitle":7})"})).has_value());

  QTemporaryDir dir;
  QByteArray filler;
  // One line is 1,041 bytes: 37 before the text, 1,000 of text and 4 after. The loop stops at 289
  // lines, 300,849 bytes, so a single filler is already longer than a window of 262,144 bytes. A
  // title with one filler on each side is therefore out of reach from both ends.
  const QByteArray line = R"({"type":"user","message":{"content":")" + QByteArray(1000, 'x') + "\"}}\n";
  while (filler.size() < 300000) filler += line;
  // In the first 256 KiB: found after the last window misses it.
  EXPECT_EQ(readTranscriptTitle(writeFile(dir, lines({R"({"type":"ai-title","aiTitle":"Early"})"}) + filler + filler)),
            QString("Early"));
  // Beyond both windows: not found.
  EXPECT_FALSE(readTranscriptTitle(writeFile(dir, filler + lines({R"({"type":"ai-title","aiTitle":"Lost"})"}) + filler))
                   .has_value());
  // A missing file gives no title, the same answer as a file without one.
  EXPECT_FALSE(readTranscriptTitle(dir.filePath("missing.jsonl")).has_value());
}

// Read from the newest record back: the request is no reply, the synthetic model and the sidechain
// are passed over, and claude-main is the first that counts. The older model before it is never
// reached.
TEST(TranscriptModels, TheLatestMainChainReplyNamesTheModel) {
  const QByteArray bytes = lines({
      R"({"type":"assistant","message":{"id":"m1","type":"message","role":"assistant","model":"claude-older"}})",
      R"({"type":"assistant","message":{"model":"claude-main","content":[]}})",
      R"({"type":"assistant","isSidechain":true,"message":{"model":"claude-side"}})",
      R"({"type":"assistant","message":{"model":"<synthetic>"}})",
      R"({"type":"api-request","params":{"model":"not-a-reply"}})",
  });
  EXPECT_EQ(claudeModelFromTranscriptData(bytes), QString("claude-main"));
  // A record without an outer type is accepted too when its message names a model.
  EXPECT_EQ(claudeModelFromTranscriptData(lines({R"({"message":{"id":"a","model":"claude-opus"}})"})),
            QString("claude-opus"));
  // A model that trims to nothing ends the search.
  EXPECT_FALSE(
      claudeModelFromTranscriptData(lines({R"({"message":{"model":"claude-a"}})", R"({"message":{"model":"  "}})"}))
          .has_value());
}

// The session's last event is at 0 and the tail's stamp at 10, so the rollout is ahead and the
// outcome depends on the status and the working flag. The checks after the table then take away
// one condition at a time.
TEST(CodexSyntheticEvents, FollowTheRolloutWhenItMovedOn) {
  AgentSession codex = sessionOf("c", AgentStatus::ready, at(0));
  codex.source = "codex";
  codex.lastMessage = "Old reply";
  AgentTranscriptTail tail;
  tail.at = at(10);
  tail.prompt = "Next";
  tail.reply = "New reply";
  auto names = [](const std::vector<Json>& events) {
    QStringList out;
    for (const Json& e : events) out.append(QString::fromStdString(e["payload"]["hook_event_name"]));
    return out;
  };
  struct Case {
    AgentStatus status;
    std::optional<bool> working;
    QStringList expected;
  };
  // A running turn needs a prompt event only if the session looks ready, and a finished one needs
  // a Stop if the session still looks busy. Ready with a finished turn means a whole turn went by
  // unseen, so both events come, the prompt first. A waiting session is left alone while the turn
  // runs.
  const std::vector<Case> cases{
      {AgentStatus::working, true, {}},
      {AgentStatus::runningTool, false, {"Stop"}},
      {AgentStatus::ready, true, {"UserPromptSubmit"}},
      {AgentStatus::waiting, true, {}},
      {AgentStatus::question, false, {"Stop"}},
      {AgentStatus::idle, false, {"Stop"}},
      {AgentStatus::ready, false, {"UserPromptSubmit", "Stop"}},
      {AgentStatus::ended, std::nullopt, {}},
  };
  // The loop changes the shared codex and tail, so both fields are set again below before the
  // payloads are checked.
  for (const Case& c : cases) {
    codex.status = c.status;
    tail.working = c.working;
    EXPECT_EQ(names(codexSyntheticEvents(tail, codex)), c.expected) << static_cast<int>(c.status);
  }
  tail.working = false;
  codex.status = AgentStatus::ready;
  const std::vector<Json> both = codexSyntheticEvents(tail, codex);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]["payload"]["prompt"], "Next");
  EXPECT_EQ(both[1]["payload"]["last_assistant_message"], "New reply");
  EXPECT_EQ(both[0]["source"], "codex");
  EXPECT_EQ(both[0]["v"], 2);

  // With the same reply on both sides the finished turn is already known, and repeating it would
  // announce it twice.
  codex.lastMessage = "New reply";  // already shown
  EXPECT_TRUE(codexSyntheticEvents(tail, codex).empty());
  // Makes the replies differ again, so that the stamp alone is the reason for the empty result.
  codex.lastMessage = "Old";
  tail.at = at(-1);  // older than the session's last event
  EXPECT_TRUE(codexSyntheticEvents(tail, codex).empty());
  tail.at = at(10);
  // A session with a host set gets no events, even with a newer stamp and a new reply.
  codex.host = "build-box";
  EXPECT_TRUE(codexSyntheticEvents(tail, codex).empty());
  // Clears the host first, so that the source is the only thing left to rule the events out.
  codex.host.reset();
  codex.source = "claude";
  EXPECT_TRUE(codexSyntheticEvents(tail, codex).empty());
}

}  // namespace
}  // namespace zarp::native_island
