// The run events' JSON payloads as the front end reads them, and the events
// that the line readers' updates become.
#include "zarp/agent/stream/agent_event.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stream_helpers.h"

namespace zarp::agent {
namespace {

// Compares whole payload texts, so the order of the members and the writing of absent values as
// null are both pinned. A new event kind needs a row here.
TEST(AgentEventJson, MembersInTheirOrder) {
  // Neither level is in alphabetical order, which makes the sorting visible: the outer keys must
  // come out as context, fast, reasoning, while z stays before a inside `context`.
  Result<Json> options = parse_json(R"({"reasoning":"high","fast":true,"context":{"z":1,"a":2}})");
  ASSERT_TRUE(options);
  // One option is an object and the other, in the row below, a bare text: the options must pass
  // through as whatever JSON they are.
  Result<Json> choice = parse_json(R"({"optionId":"allow","name":"允许","kind":"allow_once"})");
  ASSERT_TRUE(choice);
  struct Row {
    AgentEvent event;
    const char* json;
  };
  const std::vector<Row> rows = {
      {TextEvent{"r1", "你好\n\"quoted\""}, R"({"kind":"text","runId":"r1","text":"你好\n\"quoted\""})"},
      {ThoughtEvent{"r1", "thinking"}, R"({"kind":"thought","runId":"r1","text":"thinking"})"},
      {ToolCallEvent{"r1", "t1", "Read", R"({"path":"a"})"},
       R"({"kind":"toolCall","runId":"r1","id":"t1","name":"Read","input":"{\"path\":\"a\"}"})"},
      {ToolResultEvent{"r1", "t1", "ok"}, R"({"kind":"toolResult","runId":"r1","id":"t1","output":"ok"})"},
      {ApprovalRequestEvent{
           "r1", "q1", "写入日程", "mcp__zarpcalendar__propose_blocks", "{}", {*choice, Json("b")}, true},
       R"({"kind":"approvalRequest","runId":"r1","requestId":"q1","title":"写入日程","toolName":"mcp__zarpcalendar__propose_blocks","input":"{}","options":[{"optionId":"allow","name":"允许","kind":"allow_once"},"b"],"multiple":true})"},
      {ApprovalRequestEvent{"r1", "q2", "", "", "", {}, false},
       R"({"kind":"approvalRequest","runId":"r1","requestId":"q2","title":"","toolName":"","input":"","options":[],"multiple":false})"},
      {ApprovalExpiredEvent{"r1", "q1"}, R"({"kind":"approvalExpired","runId":"r1","requestId":"q1"})"},
      {UsageEvent{"r1", "turn", std::nullopt, std::nullopt, 15, 3},
       R"({"kind":"usage","runId":"r1","metric":"turn","used":null,"size":null,"input":15,"output":3})"},
      {UsageEvent{"r1", "context", 1200, 200000, std::nullopt, std::nullopt},
       R"({"kind":"usage","runId":"r1","metric":"context","used":1200,"size":200000,"input":null,"output":null})"},
      {SessionEvent{"r1", "s1"}, R"({"kind":"session","runId":"r1","sessionId":"s1"})"},
      // Top-level option keys sorted; the values stay as they are.
      {ModelChangedEvent{"r1", "gpt-5-codex", *options},
       R"({"kind":"modelChanged","runId":"r1","model":"gpt-5-codex","options":{"context":{"z":1,"a":2},"fast":true,"reasoning":"high"}})"},
      {ModelChangedEvent{"r1", "m", Json::object()},
       R"({"kind":"modelChanged","runId":"r1","model":"m","options":{}})"},
      {ErrorEvent{"r1", "已停止"}, R"({"kind":"error","runId":"r1","message":"已停止"})"},
  };
  // The message of a failed comparison shows both payloads, which is enough to find the row.
  for (const Row& row : rows) EXPECT_EQ(agent_event_json(row.event), row.json);
}

// Every payload must read back as JSON, whatever bytes the agent printed.
TEST(AgentEventJson, ControlCharactersAndBrokenUtf8StayValidJson) {
  // Covers the run id as well as the text, because both are written into the payload.
  const std::string payload = agent_event_json(TextEvent{"r\x01", std::string("a\x1f\tb\xff")});
  Result<Json> back = parse_json(payload);
  ASSERT_TRUE(back) << payload;
  EXPECT_EQ((*back)["runId"], "r\x01");
  // The control characters come back unchanged through their escapes. The byte 0xff cannot occur
  // in UTF-8 and comes back as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ((*back)["text"], "a\x1f\tb\xEF\xBF\xBD");
}

// Fills every list of a proposal and leaves some optional members empty, so that each written form
// shows how it treats absence. Three tests below compare against these values, so a change here
// has to be carried into their expected texts.
AgentProposal full_proposal() {
  AgentProposal p;
  p.sequence = 2;
  p.summary = "调整明天";
  // The first block has no repeat rule and the second has one. A missing rule leaves the key out
  // in the event form too, whereas the null inside the rule is part of its value and stays.
  p.blocks = {ProposedBlock{"写周报", "2026-12-18", 540, 600, "work", std::nullopt},
              ProposedBlock{"晨跑", "2026-12-19", 420, 450, "health", *parse_json(R"({"freq":"daily","until":null})")}};
  // Only the date, the start and the category are changed. The event form writes null for the
  // other members, the line form drops them.
  p.updates = {ProposedBlockUpdate{"b1", std::nullopt, std::nullopt, "2026-12-20", 600, std::nullopt, "focus"}};
  p.deletes = {"b2", "b3"};
  p.recurring_deletes = {ProposedRecurringDelete{"s1", "following"}};
  p.tasks = {ProposedTask{"买票", std::nullopt, 1.5, "todo"}};
  // JSON has no NaN, so these hours must be treated as absent: null in the event form, left out in
  // the line form.
  p.task_updates = {ProposedTaskUpdate{"t1", std::nullopt, "p1", std::nan(""), std::nullopt, true}};
  p.projects = {ProposedProject{"搬家", "2027-01-10", 4.0}};
  // False is a value and not an absence, so both forms must write `archived`.
  p.project_updates = {ProposedProjectUpdate{"p2", std::nullopt, std::nullopt, std::nullopt, false}};
  p.notes = {ProposedNote{"清单", "- 纸箱"}};
  // `append` is set and `body` is not, which keeps the two apart in the output; the leading line
  // feed must come out escaped.
  p.note_updates = {ProposedNoteUpdate{"n1", std::nullopt, "\n- 胶带", std::nullopt, "- 纸箱"}};
  return p;
}

// The lists about blocks stand at the top level of the event, and those about tasks, projects and
// notes inside `workspace`.
TEST(AgentEventJson, ProposalEventCarriesItsWorkspaceObject) {
  EXPECT_EQ(
      agent_event_json(ProposalEvent{"r1", full_proposal()}),
      R"({"kind":"proposal","runId":"r1","sequence":2,"summary":"调整明天",)"
      R"("blocks":[{"title":"写周报","date":"2026-12-18","startMin":540,"endMin":600,"category":"work"},)"
      R"({"title":"晨跑","date":"2026-12-19","startMin":420,"endMin":450,"category":"health","repeat":{"freq":"daily","until":null}}],)"
      R"("updates":[{"id":"b1","endDate":null,"title":null,"date":"2026-12-20","startMin":600,"endMin":null,"category":"focus"}],)"
      R"("deletes":["b2","b3"],"recurringDeletes":[{"id":"s1","scope":"following"}],)"
      R"("workspace":{"tasks":[{"title":"买票","projectId":null,"hours":1.5,"stage":"todo"}],)"
      R"("taskUpdates":[{"id":"t1","title":null,"projectId":"p1","hours":null,"stage":null,"done":true}],)"
      R"("projects":[{"name":"搬家","due":"2027-01-10","weeklyGoalHours":4.0}],)"
      R"("projectUpdates":[{"id":"p2","name":null,"due":null,"weeklyGoalHours":null,"archived":false}],)"
      R"("notes":[{"title":"清单","body":"- 纸箱"}],)"
      R"("noteUpdates":[{"id":"n1","title":null,"append":"\n- 胶带","body":null,"expectedBody":"- 纸箱"}]}})");

  // With nothing filled in, the four block lists are still written as empty arrays and `workspace`
  // as an empty object, so a reader finds these members in either case.
  AgentProposal bare;
  bare.sequence = 1;
  bare.summary = "s";
  EXPECT_EQ(agent_event_json(ProposalEvent{"r1", bare}),
            R"({"kind":"proposal","runId":"r1","sequence":1,"summary":"s","blocks":[],"updates":[],"deletes":[],)"
            R"("recurringDeletes":[],"workspace":{}})");

  // One filled list brings only its own key into `workspace`; the five empty ones stay out.
  AgentProposal some = bare;
  some.notes = {ProposedNote{"t", "b"}};
  EXPECT_EQ(agent_event_json(ProposalEvent{"r1", some}),
            R"({"kind":"proposal","runId":"r1","sequence":1,"summary":"s","blocks":[],"updates":[],"deletes":[],)"
            R"("recurringDeletes":[],"workspace":{"notes":[{"title":"t","body":"b"}]}})");
}

// In the done event a proposal has no `workspace`: its lists stand beside `blocks`. An empty
// `recurringDeletes` is left out here, though the proposal event writes it.
TEST(AgentEventJson, DoneEventSpreadsEachProposal) {
  AgentProposal tasks_only;
  tasks_only.sequence = 1;
  tasks_only.summary = "加任务";
  tasks_only.tasks = {ProposedTask{"买票", "p1", std::nullopt, std::nullopt}};
  AgentProposal bare;
  bare.sequence = 2;
  bare.summary = "";
  // A run without a session gives null for `sessionId`, and the task's missing hours and stage are
  // null as well. The second proposal shows that an empty summary is still written.
  EXPECT_EQ(agent_event_json(DoneEvent{"r1", std::nullopt, "好了", {tasks_only, bare}}),
            R"({"kind":"done","runId":"r1","sessionId":null,"message":"好了","proposals":[)"
            R"({"sequence":1,"summary":"加任务","blocks":[],"updates":[],"deletes":[],)"
            R"("tasks":[{"title":"买票","projectId":"p1","hours":null,"stage":null}]},)"
            R"({"sequence":2,"summary":"","blocks":[],"updates":[],"deletes":[]}]})");

  // The full proposal is checked by its key order and its values, not as one long text.
  const std::string full = agent_event_json(DoneEvent{"r1", "s9", "ok", {full_proposal()}});
  Result<Json> back = parse_json(full);
  ASSERT_TRUE(back) << full;
  const Json& element = (*back)["proposals"][0];
  std::vector<std::string> keys;
  // Walking the object gives the keys as they were written, because Json keeps that order; the
  // expected list is not alphabetical, so a sorting container would fail here.
  for (auto it = element.begin(); it != element.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"sequence", "summary", "blocks", "updates", "deletes", "recurringDeletes",
                                      "tasks", "taskUpdates", "projects", "projectUpdates", "notes", "noteUpdates"}));
  EXPECT_EQ((*back)["sessionId"], "s9");
  // The same proposal in its other form, read back so that the lists can be compared as values
  // whatever their place in the payload.
  Result<Json> event_form = parse_json(agent_event_json(ProposalEvent{"r1", full_proposal()}));
  ASSERT_TRUE(event_form);
  // The same lists as the "proposal" event's workspace object, value for value.
  for (const char* list : {"tasks", "taskUpdates", "projects", "projectUpdates", "notes", "noteUpdates"})
    EXPECT_TRUE(json_equal(element[list], (*event_form)["workspace"][list])) << list;
}

// The line form leaves out what is absent instead of writing null, and has no
// sequence: the checks read it back, where a null member is a present one.
TEST(ProposalLine, WritesOnlyWhatIsPresent) {
  // Compared with the event form, the block update loses its null `endDate`, `title` and `endMin`,
  // and the task update loses the hours that were NaN. The null inside the repeat rule stays, as
  // it belongs to the rule's own value.
  EXPECT_EQ(proposal_json_write(full_proposal()),
            R"({"summary":"调整明天","blocks":[{"title":"写周报","date":"2026-12-18","startMin":540,"endMin":600,)"
            R"("category":"work"},{"title":"晨跑","date":"2026-12-19","startMin":420,"endMin":450,"category":"health",)"
            R"("repeat":{"freq":"daily","until":null}}],"updates":[{"id":"b1","date":"2026-12-20","startMin":600,)"
            R"("category":"focus"}],"deletes":["b2","b3"],"recurringDeletes":[{"id":"s1","scope":"following"}],)"
            R"("tasks":[{"title":"买票","hours":1.5,"stage":"todo"}],"taskUpdates":[{"id":"t1","projectId":"p1",)"
            R"("done":true}],"projects":[{"name":"搬家","due":"2027-01-10","weeklyGoalHours":4.0}],)"
            R"("projectUpdates":[{"id":"p2","archived":false}],"notes":[{"title":"清单","body":"- 纸箱"}],)"
            R"("noteUpdates":[{"id":"n1","append":"\n- 胶带","expectedBody":"- 纸箱"}]})");
  // The sequence is set to 3 to show that it is not written. `blocks`, `updates` and `deletes`
  // appear even when empty, the other lists only when filled.
  AgentProposal bare;
  bare.sequence = 3;
  EXPECT_EQ(proposal_json_write(bare), R"({"summary":"","blocks":[],"updates":[],"deletes":[]})");
}

// `slot` holds the session id last sent, and stream_item_event both compares with it and updates
// it, so the caller must pass the same one for a whole run.
TEST(StreamItemEvent, SameSessionIsSentOnce) {
  std::optional<std::string> slot;
  std::vector<std::string> sent;
  // The second s1 is dropped as a repeat, but the last one is sent again: only the latest id is
  // remembered, not every id seen.
  for (const char* id : {"s1", "s1", "s2", "s1"})
    if (std::optional<AgentEvent> e = stream_item_event("r", slot, SessionUpdate{id}))
      sent.push_back(agent_event_json(*e));
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"kind":"session","runId":"r","sessionId":"s1"})",
                                            R"({"kind":"session","runId":"r","sessionId":"s2"})",
                                            R"({"kind":"session","runId":"r","sessionId":"s1"})"}));
  EXPECT_EQ(slot, "s1");

  // A run that resumes a known session starts with the slot filled, so hearing that same id gives
  // no event even the first time.
  std::optional<std::string> resumed = std::string("s2");
  EXPECT_FALSE(stream_item_event("r", resumed, SessionUpdate{"s2"}));
}

// These updates give no event at all, and they must leave the slot empty, or a later session
// update could be taken for a repeat.
TEST(StreamItemEvent, UpdatesThatAreNotShownLive) {
  std::optional<std::string> slot;
  EXPECT_FALSE(stream_item_event("r", slot, TurnEnd{}));
  EXPECT_FALSE(stream_item_event("r", slot, RateLimitUpdate{Json::object()}));
  EXPECT_FALSE(slot);
}

// A small cleaner with the signature of ErrorTextCleaner: a JSON object with a `message` becomes
// that message, and other text comes back unchanged. The message has to be a text, as get() throws
// for another type.
std::string unwrap_message(std::string_view text) {
  Result<Json> parsed = parse_json(text);
  if (parsed && parsed->is_object() && parsed->contains("message")) return (*parsed)["message"].get<std::string>();
  return std::string(text);
}

TEST(StreamItemEvent, ErrorsAreCleanedWhenACleanerIsGiven) {
  std::optional<std::string> slot;
  const StreamError error{R"({"message":"quota"})"};
  EXPECT_EQ(agent_event_json(*stream_item_event("r", slot, error, &unwrap_message)),
            R"({"kind":"error","runId":"r","message":"quota"})");
  // Without a cleaner the agent's JSON stays the message as it was written, so its quotes are
  // escaped inside the payload.
  EXPECT_EQ(agent_event_json(*stream_item_event("r", slot, error)),
            R"({"kind":"error","runId":"r","message":"{\"message\":\"quota\"}"})");
}

// A recorded Codex run as the front end would see it live.
TEST(StreamItemEvent, RecordedCodexRunAsEvents) {
  // One state and one slot serve the whole run, since repeated messages and sessions can only be
  // noticed across lines.
  AgentStreamState state(kTransportCodexJson);
  std::optional<std::string> slot;
  std::vector<std::string> sent;
  for (const std::string& line : testing::recorded_lines("codex_run.jsonl"))
    for (const AcpUpdate& update : agent_stream_parse(state, line))
      if (std::optional<AgentEvent> e = stream_item_event("run-7", slot, update)) sent.push_back(agent_event_json(*e));
  // The shell command shows its command line as the name and an empty input, having no arguments.
  // The result of the second tool is an object, so it arrives as JSON text inside a string. Usage
  // comes last because the turn end behind it gives no event.
  EXPECT_EQ(
      sent,
      (std::vector<std::string>{
          R"({"kind":"session","runId":"run-7","sessionId":"0199a213-81c0-7800-8aa1-bbab2a035a53"})",
          R"({"kind":"toolCall","runId":"run-7","id":"item_2","name":"bash -lc 'cat snapshot.json'","input":""})",
          R"({"kind":"toolResult","runId":"run-7","id":"item_2","output":"{\"blocks\":[]}\n"})",
          R"({"kind":"toolCall","runId":"run-7","id":"item_3","name":"propose_blocks","input":"{\"summary\":\"明早专注\",\"blocks\":[]}"})",
          R"({"kind":"toolResult","runId":"run-7","id":"item_3","output":"{\"content\":[{\"type\":\"text\",\"text\":\"建议已提交，用户确认前不会写入。\"}],\"structured_content\":null}"})",
          R"({"kind":"text","runId":"run-7","text":"已提出明早的专注时段。"})",
          R"({"kind":"usage","runId":"run-7","metric":"turn","used":null,"size":null,"input":2400,"output":57})",
      }));
}

// Claude repeats its session id on every line; the front end hears it once.
TEST(StreamItemEvent, RecordedClaudeRunSendsTheSessionOnce) {
  AgentStreamState state(kTransportClaudeStreamJson);
  std::optional<std::string> slot;
  // Only the kinds are compared, since the payloads have their own tests above.
  std::vector<std::string> kinds;
  for (const std::string& line : testing::recorded_lines("claude_tool_run.jsonl"))
    for (const AcpUpdate& update : agent_stream_parse(state, line))
      if (std::optional<AgentEvent> e = stream_item_event("r", slot, update))
        kinds.push_back((*parse_json(agent_event_json(*e)))["kind"].get<std::string>());
  // A single "session" at the front shows that the slot held back the repeats. The two texts stand
  // on either side of the tool call, so the order of the lines is kept.
  EXPECT_EQ(kinds, (std::vector<std::string>{"session", "text", "toolCall", "toolResult", "text", "usage"}));
}

}  // namespace
}  // namespace zarp::agent
