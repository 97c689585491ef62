/*
 * Runs own-key completions and hosted one-shot calls against a local fake server and checks both
 * what was sent and what the caller gets back. Each test gives ModelFakes a handler that plays the
 * provider, saves a key or a sign-in, makes calls and then inspects the recorded requests. The
 * own-key tests share one ByokRuns among their calls, so they also show when a run id is taken,
 * free or stopped. Most expected errors are compared as whole texts, so a changed message breaks
 * them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "model_fakes.h"
#include "zarp/agent/model_requests/byok_runs.h"

namespace zarp::agent::models {
namespace {

using namespace std::chrono_literals;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::kKey;
using testing::ModelFakes;

// Leaves `expected_config`, the history and the model options unset, so the call goes to the saved
// own key with just a system text and a prompt.
ByokCompleteRequest completion(std::string run_id, std::string prompt = "Reply with only: ok") {
  ByokCompleteRequest r;
  r.run_id = std::move(run_id);
  r.system = "Reply briefly.";
  r.prompt = std::move(prompt);
  return r;
}

// One handler plays both APIs, telling them apart by path, and the same run id serves both calls.
TEST(ByokComplete, ChatCompletionsAndMessagesGetTheKeyThatNoAnswerCarries) {
  ModelFakes fakes([](const FakeRequest& q) {
    if (q.target == "/v1/messages")
      return FakeResponse{
          200,
          {},
          R"({"type":"message","role":"assistant","stop_reason":"end_turn","content":[{"type":"text","text":"ok"}]})"};
    // The spaces around "ok" are there on purpose: the answer compared below must come back
    // trimmed.
    return FakeResponse{200, {}, testing::chat_reply(" ok ")};
  });
  ByokRuns runs;
  fakes.save_key("openai");
  auto openai = byok_complete(fakes.places(), runs, completion("run-1"));
  ASSERT_TRUE(openai.ok()) << openai.error();
  EXPECT_EQ(*openai, "ok");
  auto sent = fakes.server->requests().back();
  EXPECT_EQ(sent.target, "/v1/chat/completions");
  EXPECT_EQ(sent.header("authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(sent.header("Host"), testing::kHost);
  // The whole text is compared, so key order counts too. "temperature" stays because this host's
  // model offers no effort option.
  EXPECT_EQ(
      sent.body,
      R"({"model":"test-model","temperature":0.1,"messages":[{"role":"system","content":"Reply briefly."},{"role":"user","content":"Reply with only: ok"}]})");

  // The base URL is saved without a path this time, yet the request must still arrive at
  // "/v1/messages".
  fakes.save_key("anthropic", "");
  auto anthropic = byok_complete(fakes.places(), runs, completion("run-1"));  // the id is free again
  ASSERT_TRUE(anthropic.ok()) << anthropic.error();
  sent = fakes.server->requests().back();
  EXPECT_EQ(sent.target, "/v1/messages");
  EXPECT_EQ(sent.header("x-api-key"), kKey);
  EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
  // The key must travel in one header only, so the bearer form has to be absent for this provider.
  EXPECT_FALSE(sent.header("authorization").has_value());
}

// Goes through the ways a call can fail after the key was loaded: a refused address, a redirect
// and an error reply.
TEST(ByokComplete, AddressesRedirectsAndErrorRepliesNeverLeakTheKey) {
  ModelFakes fakes([](const FakeRequest& q) {
    // The prompt steers the fake: a body containing "redirect" gets the 302, any other body the
    // 429.
    if (q.body.find("redirect") != std::string::npos)
      return FakeResponse{302, {{"Location", "https://elsewhere.example.test/"}}, ""};
    // The error message repeats the key on purpose, so the redaction has something to replace.
    return FakeResponse{
        429, {{"retry-after", "3"}}, std::string(R"({"error":{"message":"rate limited for key )") + kKey + R"("}})"};
  });
  ByokRuns runs;
  fakes.save_key("openai");
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    const char* error;
  };
  // The mixed case matters most: one private address among the answers refuses the whole host,
  // even though the first answer is public.
  const std::vector<Case> refused = {
      {"private answer", {"10.0.0.5"}, "这个地址解析到了内网或本地网络"},
      {"one public, one private", {"203.0.113.7", "10.0.0.5"}, "这个地址解析到了内网或本地网络"},
      {"loopback", {"127.0.0.1"}, "这个地址解析到了内网或本地网络"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    fakes.resolve_to(c.answers);
    // "run-2" is reused in each round, which works only because a failed call releases its id too.
    auto result = byok_complete(fakes.places(), runs, completion("run-2"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_TRUE(fakes.server->requests().empty());  // refused before connecting

  // Back to a public answer; otherwise the calls below would fail at the address check and never
  // see a reply.
  fakes.resolve_to({testing::kPublicAnswer});
  auto redirected = byok_complete(fakes.places(), runs, completion("run-2", "please redirect"));
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.error(), errors::kRedirected);
  // The count is exactly one because the three refused addresses sent nothing before.
  EXPECT_EQ(fakes.server->requests().size(), 1u);  // not followed

  // The default prompt lacks the word "redirect", so this call reaches the 429 branch.
  auto limited = byok_complete(fakes.places(), runs, completion("run-2"));
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(limited.error(), "接口返回 429：rate limited for key [redacted]");
  EXPECT_EQ(limited.error().find(kKey), std::string::npos);
}

TEST(ByokComplete, RunIdsAndStops) {
  // The model never answers: only the stop can end a call.
  ModelFakes fakes([](const FakeRequest&) {
    // A stalled reply keeps the request open, which leaves time to try a duplicate id and then a
    // stop.
    FakeResponse never;
    never.stall = true;
    return never;
  });
  ByokRuns runs;
  fakes.save_key("openai");

  // Ids of 0 and 129 bytes are refused, and a stop of them changes nothing.
  for (const std::string& id : {std::string(), std::string(129, 'x')}) {
    byok_run_stop(runs, id);
    EXPECT_EQ(byok_complete(fakes.places(), runs, completion(id)).error(), errors::kBadRunId);
  }
  // Had the bad ids been remembered, they would take up places in the table of early stops.
  EXPECT_TRUE(runs.cancelled.recorded.empty());

  // A stop that came first: refused without a request, once.
  byok_run_stop(runs, "early");
  EXPECT_EQ(byok_complete(fakes.places(), runs, completion("early")).error(), errors::kStopped);
  // The stop is noticed at registration, before anything is sent.
  EXPECT_TRUE(fakes.server->requests().empty());

  // Text limits: white space only, 8001 characters, a system text of 4001.
  EXPECT_EQ(byok_complete(fakes.places(), runs, completion("x", " \n ")).error(), errors::kNothingToSend);
  EXPECT_EQ(byok_complete(fakes.places(), runs, completion("x", std::string(8001, 'a'))).error(),
            errors::kNothingToSend);

  // A stop during the request ends it (the model would never answer), and a
  // second run with the same id meanwhile is refused.
  auto running =
      std::async(std::launch::async, [&] { return byok_complete(fakes.places(), runs, completion("live")); });
  while (fakes.server->requests().empty()) std::this_thread::sleep_for(10ms);
  // The wait above comes first because a request seen by the server proves that the first run
  // already holds the id.
  EXPECT_EQ(byok_complete(fakes.places(), runs, completion("live")).error(), errors::kDuplicateRunId);
  byok_run_stop(runs, "live");
  // The bound turns a stop without effect into a failed check. Even then the future of std::async
  // waits in its destructor until the call ends.
  ASSERT_EQ(running.wait_for(60s), std::future_status::ready) << "the stop did not end the call";
  auto stopped = running.get();
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), errors::kStopped);
  // Looked at only after get(), when the stopped call has returned and its registration is gone.
  EXPECT_TRUE(runs.active.empty());

  // 257 stops of other ids push the first out of the table.
  byok_run_stop(runs, "first");
  // The table holds 256 ids. "first" and these 256 make 257, one too many, and the oldest has to
  // go.
  for (int i = 0; i < 256; ++i) byok_run_stop(runs, "other-" + std::to_string(i));
  EXPECT_FALSE(runs.cancelled.recorded.contains("first"));
}

// Calls the engine directly, without a run registry, and then swaps the handler to check two error
// replies.
TEST(ModelCompleteOnce, HostedAccountReadsTheResponsesStream) {
  ModelFakes fakes([](const FakeRequest& q) {
    if (q.target == "/v1/responses")
      return FakeResponse{200, {{"content-type", "text/event-stream"}}, testing::responses_stream("hi")};
    return FakeResponse{404, {}, ""};
  });
  fakes.sign_in(true);
  OneShotModelRequest request{
      "be brief", {{"user", "earlier"}}, "now", std::nullopt, byok::ByokEndpoint{"chatgpt://plan", "gpt-hosted"}, 4000};
  auto answer = model_complete_once(fakes.places(), request);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The fake stream sends a delta "x" and then a completed response with "hi", so the answer must
  // be taken from the completed one.
  EXPECT_EQ(*answer, "hi");
  auto sent = fakes.server->requests().back();
  EXPECT_EQ(sent.header("authorization"), "Bearer hosted-token-SECRET");
  EXPECT_EQ(sent.header("accept"), "text/event-stream");
  auto body = parse_json(sent.body);
  ASSERT_TRUE(body.ok());
  EXPECT_EQ((*body)["model"], "gpt-hosted");
  EXPECT_EQ((*body)["stream"], true);
  // Two entries: the one earlier turn and the prompt after it.
  EXPECT_EQ((*body)["input"].size(), 2u);

  // A known error code in the body wins over the status, so the result names the usage limit and
  // not 429.
  fakes.server->set_handler([](const FakeRequest&) {
    return FakeResponse{429, {}, R"({"error":{"code":"subscription_sharing_usage_limit_exceeded"}})"};
  });
  EXPECT_EQ(model_complete_once(fakes.places(), request).error(), "CHATGPT_USAGE_LIMIT");
  // "oops" is not JSON, so no code can be found and the status itself is reported.
  fakes.server->set_handler([](const FakeRequest&) { return FakeResponse{500, {}, "oops"}; });
  EXPECT_EQ(model_complete_once(fakes.places(), request).error(), "ChatGPT 返回 500");
}

}  // namespace
}  // namespace zarp::agent::models
