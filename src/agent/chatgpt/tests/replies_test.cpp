/*
 * Checks how reply text is taken from two kinds of model output and how failing HTTP replies are
 * turned into errors. The first two tests are tables: a case pairs an input with a Result holding
 * either the expected text or the expected error, and the loop compares whichever side applies.
 * Streamed input goes through responses_final_text as raw event text, while provider replies are
 * parsed to JSON first and then given to byok_reply_text. The last test covers error wording,
 * removal of the key and the size caps, with replies built in memory.
 */
#include <gtest/gtest.h>

#include "zarp/agent/chatgpt/replies.h"

namespace zarp::agent::chatgpt {
namespace {

// Wraps a JSON array in one finished event. The two newlines matter: the second is the blank line
// that closes the event, and the "no closing blank line" case cuts off just that character.
std::string completed(const std::string& output) {
  return R"(data: {"type":"response.completed","response":{"status":"completed","output":)" + output + "}}\n\n";
}

// The reasoning item adds nothing to the text, and the two parts "Hel" and "lo" are joined without
// a separator, which gives "Hello".
const std::string kAnswer =
    R"([{"type":"reasoning"},{"type":"message","role":"assistant","status":"completed","content":[{"type":"output_text","text":"Hel"},{"type":"output_text","text":"lo"}]}])";

TEST(ResponsesFinalText, ReadsTheCompletedEventAndRefusesWhatMayNotFollow) {
  struct Case {
    const char* what;
    std::string stream;
    Result<std::string> want;
  };
  // Order decides the error: [DONE] ahead of the completed event reads as incomplete, while a
  // delta or a second [DONE] after it makes the reply invalid. A message with only commentary is a
  // success with empty text, not a failure.
  const std::vector<Case> cases = {
      {"reasoning then two parts", "event: x\n" + completed(kAnswer) + "data: [DONE]\n\n", std::string("Hello")},
      {"CRLF and no space", "data:{\"type\":\"response.created\"}\r\n\r\n" + completed(kAnswer), std::string("Hello")},
      {"bare CR", "data: {\"type\":\"x\"}\r\r" + completed(kAnswer), std::string("Hello")},
      {"commentary only",
       completed(R"([{"type":"message","role":"assistant","status":"completed","phase":"commentary","content":[]}])"),
       std::string("")},
      {"DONE first", "data: [DONE]\n\n" + completed(kAnswer), fail(errors::kIncompleteReply)},
      {"delta after completion", completed(kAnswer) + "data: {\"type\":\"response.output_text.delta\"}\n\n",
       fail(errors::kInvalidReply)},
      {"two DONE", completed(kAnswer) + "data: [DONE]\n\ndata: [DONE]\n\n", fail(errors::kInvalidReply)},
      {"no closing blank line", completed(kAnswer).substr(0, completed(kAnswer).size() - 1),
       fail(errors::kIncompleteReply)},
      {"usage limit",
       "data: {\"type\":\"error\",\"error\":{\"code\":\"subscription_sharing_usage_limit_exceeded\"}}\n\n",
       fail(errors::kUsageLimit)},
      {"other error", "data: {\"type\":\"error\",\"code\":\"x\"}\n\n", fail(errors::kNoResult)},
      {"incomplete", "data: {\"type\":\"response.incomplete\"}\n\n", fail(errors::kIncompleteReply)},
      {"not JSON", "data: nope\n\n", fail(errors::kInvalidReply)},
      {"nothing", "", fail(errors::kIncompleteReply)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = responses_final_text(c.stream);
    // Stops the case when success and failure differ, because the lines below read the value or
    // the error of both sides.
    ASSERT_EQ(got.ok(), c.want.ok()) << (got.ok() ? *got : got.error());
    if (got.ok()) EXPECT_EQ(*got, *c.want);
    else EXPECT_EQ(got.error(), c.want.error());
  }
}

TEST(ByokReplyText, ChatCompletionsAndMessagesRules) {
  struct Case {
    const char* what;
    const char* provider;
    const char* reply;
    Result<std::string> want;
  };
  // Surrounding blanks are trimmed, so " ok " gives "ok" and a reply of two spaces counts as
  // unusable. An empty tool_calls array is accepted, but one entry in it makes the reply invalid.
  const std::vector<Case> cases = {
      {"openai", "openai",
       R"({"choices":[{"finish_reason":"stop","message":{"role":"assistant","content":" ok ","tool_calls":[]}}]})",
       std::string("ok")},
      {"length", "openai", R"({"choices":[{"finish_reason":"length","message":{"role":"assistant","content":"x"}}]})",
       fail(errors::kIncompleteReply)},
      {"two choices", "openai", R"({"choices":[{},{}]})", fail(errors::kInvalidReply)},
      {"tool call", "openai",
       R"({"choices":[{"finish_reason":"stop","message":{"role":"assistant","content":"x","tool_calls":[{}]}}]})",
       fail(errors::kInvalidReply)},
      {"anthropic thinking", "anthropic",
       R"({"type":"message","role":"assistant","stop_reason":"end_turn","content":[{"type":"thinking","thinking":"h"},{"type":"text","text":"yes"}]})",
       std::string("yes")},
      {"max tokens", "anthropic", R"({"type":"message","role":"assistant","stop_reason":"max_tokens","content":[]})",
       fail(errors::kIncompleteReply)},
      {"anthropic string", "anthropic",
       R"({"type":"message","role":"assistant","stop_reason":"end_turn","content":"x"})", fail(errors::kInvalidReply)},
      {"empty", "openai", R"({"choices":[{"finish_reason":"stop","message":{"role":"assistant","content":"  "}}]})",
       fail(errors::kNoUsableReply)},
      {"error member", "openai", R"({"error":{}})", fail(errors::kInvalidReply)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parse result is dereferenced unchecked, so a reply added to the table must be valid
    // JSON. The limit of 4000 is far above these texts and plays no part here.
    auto got = byok_reply_text(*parse_json(c.reply), c.provider, 4000);
    ASSERT_EQ(got.ok(), c.want.ok()) << (got.ok() ? *got : got.error());
    if (got.ok()) EXPECT_EQ(*got, *c.want);
    else EXPECT_EQ(got.error(), c.want.error());
  }
  // The length limit counts characters: exactly the limit passes.
  const Json four = {
      {"choices", {{{"finish_reason", "stop"}, {"message", {{"role", "assistant"}, {"content", "日日日日"}}}}}}};
  // The text is four characters but twelve bytes in UTF-8, so a byte count would already fail at
  // 4.
  EXPECT_TRUE(byok_reply_text(four, "openai", 4).ok());
  EXPECT_EQ(byok_reply_text(four, "openai", 3).error(), errors::kNoUsableReply);
}

TEST(ByokHttpErrorText, RedactsTheKeyAndCapsTheSizes) {
  EXPECT_EQ(byok_http_error_text(401, R"({"error":{"message":"bad key sk-123 given"}})", "sk-123"),
            "接口返回 401：bad key [redacted] given");
  EXPECT_EQ(byok_http_error_text(502, "", "sk-123"), "接口返回 502");
  // An empty secret must leave the text as it is.
  EXPECT_EQ(redact_secret("aXa", ""), "aXa");

  net::Reply big;
  big.status = 500;
  big.body.assign(70000, 'x');
  EXPECT_EQ(read_capped_reply(big).error(), errors::kInvalidReply);
  net::Reply declared;
  declared.status = 200;
  // The body stays empty, so the refusal rests on the declared length alone: 2097153 is 2 * 1024 *
  // 1024 + 1.
  declared.headers = {{"Content-Length", "2097153"}};
  EXPECT_EQ(read_capped_reply(declared).error(), errors::kInvalidReply);
}

}  // namespace
}  // namespace zarp::agent::chatgpt
