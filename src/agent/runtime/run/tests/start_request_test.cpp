// The checks that refuse a turn before any of its run exists, and the
// approval mode a turn really gets.
#include <gtest/gtest.h>

#include "zarp/agent/run/start_request.h"
#include "zarp/base/encoding.h"

namespace zarp::agent::run {
namespace {

// This baseline passes the check unchanged, so a case built from it fails only through what that
// case alters.
StartRequest valid() {
  StartRequest r;
  r.agent_id = "claude";
  r.message = "Plan my Friday";
  r.schedule_json = R"({"days":[]})";
  return r;
}

// Each row changes one valid request and names the exact error expected. Several rows share an
// error text, so the row name given to SCOPED_TRACE is what tells them apart in a failure.
TEST(StartRequestChecks, TheFirstFailingCheckDecides) {
  // 5,242,880 bytes leave a remainder of 2 when divided by 3, so the text is 1,747,627 groups of 4
  // characters, 6,990,508 in all, with one '=' at the end.
  const std::string image_5mb = base64_encode(std::string(5'242'880, 'x'));
  ASSERT_EQ(image_5mb.size(), 6'990'508u);
  const AgentImage png{"image/png", base64_encode("png")};
  struct Case {
    const char* name;
    std::function<void(StartRequest&)> change;
    std::string error;  // empty: passes
  };
  const std::vector<Case> cases{
      {"a valid turn", [](StartRequest&) {}, ""},
      {"only spaces and line feeds", [](StartRequest& r) { r.message = " \n\u3000 "; }, "没有要发送的内容"},
      {"a schedule too large as sent", [](StartRequest& r) { r.schedule_json = std::string(64'000'001, ' '); },
       "日程太长，无法放进这次请求"},
      {"a large note library is not shown to the model",
       [](StartRequest& r) { r.schedule_json = R"({"noteLibrary":")" + std::string(300'000, 'n') + R"("})"; }, ""},
      {"too large for the model",
       [](StartRequest& r) { r.schedule_json = R"({"days":")" + std::string(200'000, 'd') + R"("})"; },
       "日程太长，无法放进这次请求"},
      {"five valid images", [&](StartRequest& r) { r.images.assign(5, png); }, "一次最多附带 4 张图片"},
      {"an image of exactly 5 MB",
       [&](StartRequest& r) {
         r.images = {{"image/jpeg", image_5mb}};
       },
       ""},
      {"an image one byte larger",
       [](StartRequest& r) {
         // 5,242,881 is divisible by 3, so this encodes to 6,990,508 characters as well, only
         // without padding. The length of the text alone cannot separate it from the accepted
         // image; the padding or the decoded size must count.
         r.images = {{"image/jpeg", base64_encode(std::string(5'242'881, 'x'))}};
       },
       "单张图片不能超过 5 MB"},
      {"an empty image",
       [](StartRequest& r) {
         r.images = {{"image/gif", ""}};
       },
       "单张图片不能超过 5 MB"},
      {"a type in capitals",
       [](StartRequest& r) {
         // The media type is compared with case, so "image/PNG" is refused although its data is
         // valid base64.
         r.images = {{"image/PNG", base64_encode("x")}};
       },
       "只支持 PNG、JPEG、WebP 或 GIF 图片"},
      {"data that is not base64",
       [](StartRequest& r) {
         r.images = {{"image/webp", "***"}};
       },
       "图片数据无效"},
      {"1000 turns with 24000 characters",
       [](StartRequest& r) {
         // 1000 × 24 = 24,000 characters: this sits on both limits at once, the number of turns
         // and their total text.
         r.history.assign(1000, {"user", std::string(24, 'h')});
       },
       ""},
      {"one character more",
       [](StartRequest& r) {
         r.history.assign(1000, {"assistant", std::string(24, 'h')});
         // Only the last turn grows, giving 24,001 characters in 1000 turns, so the total alone
         // causes the refusal.
         r.history.back().text += "!";
       },
       "对话历史太长或格式不正确"},
      {"1001 turns",
       [](StartRequest& r) {
         // Just 1001 characters in total, so here it is the number of turns that fails.
         r.history.assign(1001, {"user", "h"});
       },
       "对话历史太长或格式不正确"},
      {"a system turn",
       [](StartRequest& r) {
         r.history = {{"system", "x"}};
       },
       "对话历史太长或格式不正确"},
      {"a summary of 6001 characters", [](StartRequest& r) { r.memory_summary = std::string(6001, 's'); },
       "对话摘要太长"},
      {"an unknown chat mode", [](StartRequest& r) { r.mode = "chat"; }, "无效的聊天模式"},
      {"an unknown approval mode", [](StartRequest& r) { r.approval_mode = "never"; }, "无效的权限模式"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRequest request = valid();
    c.change(request);
    Status checked = start_request_check(request);
    // An empty string stands for success on both sides, and error() is read only when the check
    // failed.
    EXPECT_EQ(checked.ok() ? std::string() : checked.error(), c.error);
  }
}

// A "full" request is lowered to "auto" instead of being refused, either because the mode is not
// "agent" or because the agent does not have full access. A "request" mode passes through
// unchanged.
TEST(StartRequestChecks, FullAccessOnlyForAgentTurnsOfTheAgentsThatHaveIt) {
  EXPECT_EQ(effective_approval_mode("claude", "agent", "full"), "full");
  EXPECT_EQ(effective_approval_mode("claude", "plan", "full"), "auto");
  EXPECT_EQ(effective_approval_mode("qwen", "agent", "full"), "auto");
  EXPECT_EQ(effective_approval_mode("qwen", "ask", "request"), "request");
}

TEST(StartRequestChecks, TheFrontEndsJsonFormIsRead) {
  Result<Json> json = parse_json(R"({"agentId":"codex","message":"hi","scheduleJson":"{}","mode":"plan",
    "history":[{"role":"user","text":"before"}],"resume":"s1","modelOptions":{"effort":"high"},
    "images":[{"mimeType":"image/png","data":"eA=="}]})");
  ASSERT_TRUE(json.ok());
  Result<StartRequest> request = start_request_read(*json);
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->agent_id, "codex");
  EXPECT_EQ(request->mode, "plan");
  ASSERT_EQ(request->history.size(), 1u);
  EXPECT_EQ(request->history[0].text, "before");
  EXPECT_EQ(request->resume, "s1");
  EXPECT_EQ((*request->model_options)["effort"], "high");
  ASSERT_EQ(request->images.size(), 1u);
  EXPECT_EQ(request->images[0].media_type, "image/png");
  // An object with nothing but an agent id is refused while reading, before start_request_check
  // could see it.
  EXPECT_FALSE(start_request_read(*parse_json(R"({"agentId":"codex"})")).ok());
}

}  // namespace
}  // namespace zarp::agent::run
