/*
 * Runs durable_model_request against the fake server of ModelFakes and compares two sides: the
 * events the caller received and the requests the server saw. Events records what one run sends
 * and can react to it, which is how an abort is fired in mid-stream. The answers are scripted as
 * frames with pauses, so that a split character or an abort falls between two frames. Each test
 * has its own request table, whose state between runs is part of what is checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "model_fakes.h"
#include "zarp/durable_model/durable_model.h"

namespace zarp::durable_model {
namespace {

using namespace std::chrono_literals;
using agent::models::testing::FakeRequest;
using agent::models::testing::FakeResponse;
using agent::models::testing::kKey;
using agent::models::testing::ModelFakes;

// The events a request sent, parsed.
struct Events {
  // Guards seen only while the sink adds to it. The readers below take no lock, so call them after
  // the request has returned.
  std::mutex mutex;
  std::vector<Json> seen;
  std::function<void(const Json&)> on_event;
  // The sink points at this object, which must therefore outlive the request.
  EventSink sink() {
    return [this](const std::string& text) -> Status {
      auto event = parse_json(text);
      if (!event) return fail("bad event");
      {
        std::lock_guard lock(mutex);
        seen.push_back(*event);
      }
      if (on_event) on_event(*event);
      return ok();
    };
  }
  std::vector<std::string> types() {
    std::vector<std::string> out;
    for (const Json& e : seen) out.push_back(e["type"].get<std::string>());
    return out;
  }
  std::string data() {
    std::string out;
    for (const Json& e : seen)
      if (e["type"] == "chunk") out += e["data"].get<std::string>();
    return out;
  }
  std::string all_text() {
    std::string out;
    for (const Json& e : seen) out += dump_json(e);
    return out;
  }
};

// The default body names model "x", which no configuration here uses, so a test can see that it
// was replaced.
DurableModelRequest request(std::string id, std::string url, std::string body = R"({"model":"x","stream":true})") {
  DurableModelRequest r;
  r.id = std::move(id);
  r.url = std::move(url);
  r.body = std::move(body);
  return r;
}

TEST(DurableModelRequest, ThreeProvidersStreamWithTheCredentialOnlyOnTheWire) {
  const std::string sse = "data: {\"a\":1}\n\ndata: [DONE]\n\n";
  // The first frame ends after "data: {", inside a line, to show that the text passes without
  // regard to event lines. The set-cookie header is there to be left out of the head.
  ModelFakes fakes([&](const FakeRequest&) {
    return FakeResponse{200,   {{"content-type", "text/event-stream"}, {"x-request-id", "r1"}, {"set-cookie", "k=v"}},
                        "",    0ms,
                        false, false,
                        false, {sse.substr(0, 7), sse.substr(7)},
                        20ms};
  });
  fakes.sign_in(true);
  struct Case {
    const char* what;
    std::function<void()> set_up;
    std::string url;
    std::optional<agent::byok::ByokEndpoint> expected;
    const char* credential_header;
    std::string credential;
  };
  // The cases run in order on one ModelFakes, so what one saves is still there for the next: the
  // hosted case relies on the earlier sign-in and is reached although an own key is saved.
  const std::vector<Case> cases = {
      {"chat completions", [&] { fakes.save_key("openai"); }, fakes.own_key_url("/v1/chat/completions"),
       agent::byok::ByokEndpoint{fakes.own_key_url("/v1/"), "test-model"}, "authorization",
       std::string("Bearer ") + kKey},
      {"messages", [&] { fakes.save_key("anthropic", ""); }, fakes.own_key_url("/v1/messages?beta=true"), std::nullopt,
       "x-api-key", kKey},
      {"responses", [] {}, fakes.server->url("/v1/responses"), agent::byok::ByokEndpoint{"chatgpt://plan", "gpt-h"},
       "authorization", "Bearer hosted-token-SECRET"},
  };
  DurableModelRequests table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set_up();
    Events events;
    // The id is the same each time, which works only because a finished request leaves the table.
    DurableModelRequest r = request("id-1", c.url);
    r.expected = c.expected;
    // The capitals test the name comparison; this header may arrive only in the messages case, and
    // x-other in none.
    r.headers = {{"Anthropic-Beta", "tools-1"}, {"x-other", "no"}};
    auto status = durable_model_request(fakes.places(), table, r, events.sink());
    ASSERT_TRUE(status.ok()) << status.error();
    ASSERT_GE(events.seen.size(), 3u);
    EXPECT_EQ(events.types().front(), "head");
    EXPECT_EQ(events.types().back(), "end");
    EXPECT_EQ(dump_json(events.seen.front()),
              R"({"type":"head","status":200,"headers":{"content-type":"text/event-stream","x-request-id":"r1"}})");
    EXPECT_EQ(events.data(), sse);
    EXPECT_EQ(events.all_text().find("SECRET"), std::string::npos);

    const auto sent = fakes.server->requests().back();
    EXPECT_EQ(sent.header(c.credential_header), c.credential);
    EXPECT_EQ(sent.header("accept"), "text/event-stream, application/json");
    EXPECT_FALSE(sent.header("x-other").has_value());
    EXPECT_EQ(sent.header("anthropic-beta").has_value(), std::string(c.what) == "messages");
    auto body = parse_json(sent.body);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ((*body)["model"], c.expected && c.expected->model == "gpt-h" ? "gpt-h" : "test-model");
  }
  EXPECT_TRUE(fakes.server->requests()[1].target.ends_with("?beta=true"));
  EXPECT_TRUE(table.active.empty());
}

TEST(DurableModelRequest, CharactersSplitAcrossFramesArriveWhole) {
  // "日" is E6 97 A5: the first frame ends after two of its bytes.
  ModelFakes fakes([](const FakeRequest&) {
    // The second frame is written as two literals because \xA5b would be read as one longer hex
    // escape. The pauses matter: frames arriving together would make one chunk.
    return FakeResponse{200,
                        {},
                        "",
                        0ms,
                        false,
                        false,
                        false,
                        {"a\xE6\x97",
                         "\xA5"
                         "b",
                         "x\xFFy"},
                        30ms};
  });
  fakes.save_key("openai");
  Events events;
  DurableModelRequests table;
  ASSERT_TRUE(durable_model_request(fakes.places(), table, request("split", fakes.own_key_url("/v1/chat/completions")),
                                    events.sink())
                  .ok());
  std::vector<std::string> chunks;
  for (const Json& e : events.seen)
    if (e["type"] == "chunk") chunks.push_back(e["data"].get<std::string>());
  // "a" goes out while E6 97 waits for A5, which opens the second chunk. FF starts no character
  // and becomes U+FFFD (EF BF BD) at once.
  EXPECT_EQ(chunks, (std::vector<std::string>{"a", "日b", "x\xEF\xBF\xBDy"}));

  EXPECT_EQ(utf8_incomplete_tail("ab\xF0\x9F\x98"), 3u);
  EXPECT_EQ(utf8_incomplete_tail("ab\xE0\x80"), 0u);  // an overlong start is not waited for
  EXPECT_EQ(utf8_incomplete_tail("abc"), 0u);
}

TEST(DurableModelRequest, AbortsEndTheStreamWithoutEnd) {
  ModelFakes fakes([](const FakeRequest&) {
    return FakeResponse{200, {}, "", 0ms, false, false, false, {"one", "two", "three", "four"}, 400ms};
  });
  fakes.save_key("openai");
  DurableModelRequests table;
  const std::string url = fakes.own_key_url("/v1/chat/completions");

  // During the stream: head and the first chunk, then nothing.
  Events events;
  // The abort is called from within the sink and locks the table's mutex, so this could hang if
  // the request held it while streaming.
  events.on_event = [&](const Json& e) {
    if (e["type"] == "chunk") durable_model_abort(table, "live");
  };
  const auto start = std::chrono::steady_clock::now();
  auto aborted = durable_model_request(fakes.places(), table, request("live", url), events.sink());
  ASSERT_FALSE(aborted.ok());
  EXPECT_EQ(aborted.error(), errors::kCancelled);
  EXPECT_EQ(events.types(), (std::vector<std::string>{"head", "chunk"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_TRUE(table.active.empty());

  // Before it arrived: refused without an event, once; then the id runs.
  durable_model_abort(table, "early");
  Events none;
  EXPECT_EQ(durable_model_request(fakes.places(), table, request("early", url), none.sink()).error(),
            errors::kCancelled);
  EXPECT_TRUE(none.seen.empty());
  fakes.server->set_handler([](const FakeRequest&) { return FakeResponse{200, {}, "done"}; });
  // The early abort was used up by the refusal, so the same id now runs.
  EXPECT_TRUE(durable_model_request(fakes.places(), table, request("early", url), none.sink()).ok());

  // Ids of 129 bytes: refused, and their abort is ignored.
  const std::string long_id(129, 'i');
  durable_model_abort(table, long_id);
  EXPECT_EQ(durable_model_request(fakes.places(), table, request(long_id, url), none.sink()).error(), errors::kBadId);
  // Also shows that "early" was taken out and that the abort of the running "live" was not
  // recorded.
  EXPECT_TRUE(table.cancelled.recorded.empty());

  // The whole-request limit.
  fakes.server->set_handler([](const FakeRequest&) {
    return FakeResponse{200, {}, "", 0ms, false, false, false, {"a", "b", "c"}, 400ms};
  });
  // The limit falls between frames 400 ms apart, so it normally ends the transfer after the reply
  // has begun; the result must be kTimedOut and not kInterrupted.
  StreamLimits short_limits;
  short_limits.whole = 500ms;
  Events slow;
  EXPECT_EQ(durable_model_request(fakes.places(), table, request("slow", url), slow.sink(), short_limits).error(),
            errors::kTimedOut);
  // Under load the limit may fire before the head: no event at all is fine,
  // an "end" never is.
  const auto slow_types = slow.types();
  EXPECT_EQ(std::find(slow_types.begin(), slow_types.end(), "end"), slow_types.end());
}

TEST(DurableModelRequest, RefusalsAndErrorReplies) {
  // The word in the body selects the answer, which works because the note field passes through
  // prepared_body. The huge reply declares 16,777,217 bytes, one over the limit, but has a body of
  // one: the header alone must refuse it.
  ModelFakes fakes([](const FakeRequest& q) {
    if (q.body.find("redirect") != std::string::npos) return FakeResponse{302, {{"Location", "https://x.test/"}}, ""};
    if (q.body.find("huge") != std::string::npos)
      return FakeResponse{200, {{"Content-Length", "16777217"}}, "x", 0ms, false, false, true};
    return FakeResponse{429, {{"retry-after", "7"}}, std::string(R"({"error":"slow down, key )") + kKey + R"("})"};
  });
  fakes.save_key("openai");
  DurableModelRequests table;
  const std::string url = fakes.own_key_url("/v1/chat/completions");

  Events limited;
  // An error reply counts as a success of the command: it is streamed, with the key cut out.
  ASSERT_TRUE(durable_model_request(fakes.places(), table, request("e", url), limited.sink()).ok());
  EXPECT_EQ(limited.types(), (std::vector<std::string>{"head", "chunk", "end"}));
  EXPECT_EQ(dump_json(limited.seen[0]), R"({"type":"head","status":429,"headers":{"retry-after":"7"}})");
  EXPECT_EQ(limited.data(), R"({"error":"slow down, key [redacted]"})");

  struct Case {
    const char* what;
    std::string url, body;
    const char* error;
  };
  // The last case has a valid body and fails on its address; the two before it fail while the body
  // is prepared, before anything is sent.
  const std::vector<Case> cases = {
      {"redirect", url, R"({"note":"redirect"})", agent::models::errors::kRedirected},
      {"declared too long", url, R"({"note":"huge"})", errors::kInvalidReply},
      {"not JSON", url, "{", errors::kNotJson},
      {"not an object", url, "[1]", errors::kNotObject},
      {"another address", fakes.own_key_url("/v1/other"), "{}", agent::models::errors::kByokUrlMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Events events;
    auto status = durable_model_request(fakes.places(), table, request("r", c.url, c.body), events.sink());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
    EXPECT_TRUE(events.seen.empty());
  }

  // One private address among the answers is enough to refuse, as the second list shows, and the
  // count must not move: nothing may reach the server.
  const size_t reached = fakes.server->requests().size();
  for (const auto& answers :
       {std::vector<std::string>{"10.0.0.5"}, std::vector<std::string>{"203.0.113.7", "10.0.0.5"}}) {
    fakes.resolve_to(answers);
    Events events;
    auto status = durable_model_request(fakes.places(), table, request("r", url), events.sink());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "这个地址解析到了内网或本地网络");
    EXPECT_TRUE(events.seen.empty());
  }
  EXPECT_EQ(fakes.server->requests().size(), reached);

  // A configuration changed since the request was composed.
  fakes.resolve_to({agent::models::testing::kPublicAnswer});
  DurableModelRequest stale = request("r", url);
  stale.expected = agent::byok::ByokEndpoint{fakes.own_key_url("/v1"), "other-model"};
  Events events;
  EXPECT_EQ(durable_model_request(fakes.places(), table, stale, events.sink()).error(),
            "API 配置已变化，请重新发送消息");
}

}  // namespace
}  // namespace zarp::durable_model
