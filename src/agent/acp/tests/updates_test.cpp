/*
 * Checks the translation of single agent messages into updates with one table of JSON texts and
 * expected summaries. Each row is parsed, passed to acp_parse_update and flattened by describe
 * into a short string, so a row fixes the kind, the number and the fields of the updates at once.
 * An empty expectation means that the message must produce no update at all.
 */
#include "zarp/agent/acp/updates.h"

#include <gtest/gtest.h>

namespace zarp::agent::acp {
namespace {

// Several updates are joined with " | ", so an unexpected second one shows up in the comparison. A
// usage number that is not set prints as "-", which keeps it apart from a reported 0. An
// alternative not handled here prints "?" and fails its row.
std::string describe(const std::vector<AcpUpdate>& updates) {
  std::string out;
  for (const AcpUpdate& u : updates) {
    if (!out.empty()) out += " | ";
    if (auto* t = std::get_if<TextChunk>(&u)) out += "text(" + t->text + ")";
    else if (auto* h = std::get_if<ThoughtChunk>(&u)) out += "thought(" + h->text + ")";
    else if (auto* c = std::get_if<ToolCallUpdate>(&u)) out += "call(" + c->id + "," + c->name + "," + c->input + ")";
    else if (auto* r = std::get_if<ToolResultUpdate>(&u)) out += "result(" + r->id + "," + r->output + ")";
    else if (auto* g = std::get_if<UsageUpdate>(&u))
      out += "usage(" + (g->used ? std::to_string(*g->used) : "-") + "," + (g->size ? std::to_string(*g->size) : "-") +
             "," + g->scope + ")";
    else if (std::holds_alternative<TurnEnd>(u)) out += "done";
    else if (auto* e = std::get_if<StreamError>(&u)) out += "error(" + e->message + ")";
    else out += "?";
  }
  return out;
}

// The body is pasted in as raw JSON and must be a complete value. It need not be an object, which
// lets one row send "[]" as the update.
std::string update(const std::string& body) {
  return R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s","update":)" + body + "}}";
}

TEST(AcpParseUpdate, TableOfMessages) {
  // Rows worth tracing: the content array with "a", "b" and the number 3 gives "ab", since a block
  // needs no type and one without text is skipped. A numeric toolCallId becomes an empty id, and a
  // call without title or input is named "tool". The output list "x", "", "y" loses its empty
  // entry and joins with a newline. A used value of -1 is dropped while the size of 200 beside it
  // is kept.
  const std::vector<std::pair<std::string, std::string>> cases{
      {update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"hi"}})"), "text(hi)"},
      {update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":""}})"), ""},
      {update(R"({"sessionUpdate":"agent_message_chunk","content":[{"type":"text","text":"a"},{"text":"b"},3]})"),
       "text(ab)"},
      {update(R"({"sessionUpdate":"agent_thought_chunk","content":{"type":"text","text":"hmm"}})"), "thought(hmm)"},
      {update(R"({"sessionUpdate":"tool_call","toolCallId":"t1","title":"Read","rawInput":{"path":"a"}})"),
       R"(call(t1,Read,{"path":"a"}))"},
      {update(R"({"sessionUpdate":"tool_call","toolCallId":"t1","rawInput":{"path":"a"}})"),
       R"(call(t1,{"path":"a"},{"path":"a"}))"},
      {update(R"({"sessionUpdate":"tool_call","toolCallId":5})"), "call(,tool,)"},
      {update(R"({"sessionUpdate":"tool_call_update","toolCallId":"t1","status":"in_progress"})"), ""},
      {update(R"({"sessionUpdate":"tool_call_update","toolCallId":"t1","status":"failed","rawOutput":["x","","y"]})"),
       "result(t1,x\ny)"},
      {update(R"({"sessionUpdate":"tool_call_update","toolCallId":"t1","status":"completed","content":{"k":1}})"),
       R"(result(t1,{"k":1}))"},
      {update(R"({"sessionUpdate":"tool_call_update","status":"completed"})"), "result(,)"},
      {update(R"({"sessionUpdate":"usage_update","used":0})"), "usage(0,-,context)"},
      {update(R"({"sessionUpdate":"usage_update","size":0})"), ""},
      {update(R"({"sessionUpdate":"usage_update","used":-1,"size":200})"), "usage(-,200,context)"},
      {update(R"({"sessionUpdate":"config_option_update","configOptions":[]})"), ""},
      {update(R"({"sessionUpdate":"plan","entries":[]})"), ""},
      {update("[]"), ""},
      {R"({"id":3,"error":{"message":["a","b"]}})", "error(a\nb)"},
      {R"({"id":3,"error":"boom"})", "error(ACP 调用失败)"},
      {R"({"id":3,"result":{"stopReason":"end_turn"}})", "done"},
      {R"({"id":3,"result":{"stopReason":""}})", ""},
      {R"({"method":"other","params":{}})", ""},
      {"17", ""},
  };
  for (const auto& [message, expected] : cases) {
    Result<Json> parsed = parse_json(message);
    // A row that is not valid JSON ends the test here, before its missing value could be read. The
    // message text names the row, as the table has no labels.
    ASSERT_TRUE(parsed.ok()) << message;
    EXPECT_EQ(describe(acp_parse_update(*parsed)), expected) << message;
  }
}

}  // namespace
}  // namespace zarp::agent::acp
