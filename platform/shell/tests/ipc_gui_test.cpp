// A page calls commands over the `ipc` scheme and gets the answers.
#include "gui_harness.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdint>
#include <thread>

namespace zarp::shell::testing {
namespace {

TEST(IpcGui, CallsReachHandlersAndAnswersComeBackInOrderOfChecks) {
  Harness h;
  h.config.windows = {Harness::page("main", "calls")};
  h.commands["echo"] = [](Call call) {
    // Answered from another thread: the responder hands it to the main thread.
    std::thread([call] { call.responder->resolve(call.args); }).detach();
  };
  h.commands["drop"] = [](Call) {};  // drops the responder unanswered
  ASSERT_EQ(h.run(), 0);
  ASSERT_EQ(h.reports.size(), 1u);
  const Json& r = h.reports[0];

  EXPECT_EQ(r["echo"], (Json{{"resolved", {{"value", 42}, {"text", "日程"}}}}));
  EXPECT_EQ(r["missing"], (Json{{"rejected", "Command missing not found"}}));
  EXPECT_EQ(r["forbidden"], (Json{{"rejected", "Command forbidden not allowed by ACL"}}));
  EXPECT_EQ(r["version"], (Json{{"resolved", "9.9.9"}}));
  EXPECT_EQ(r["join"], (Json{{"resolved", "/a/c"}}));
  EXPECT_EQ(r["title"], (Json{{"resolved", "window main"}}));
  EXPECT_EQ(r["badArgs"], (Json{{"rejected",
                                 "invalid args `value` for command `plugin:window|set_title`: invalid type: integer "
                                 "`7`, expected a string"}}));
  // An argument given twice fails; other repeats keep their last value.
  EXPECT_EQ(
      r["repeatedArg"],
      (Json{{"rejected", "invalid args `value` for command `plugin:window|set_title`: duplicate field `value`"}}));
  EXPECT_EQ(r["repeatedOther"], (Json{{"resolved", {{"value", 1}, {"x", 3}}}}));
  EXPECT_EQ(r["unknownOp"], (Json{{"rejected", "Command plugin:window|fly not found"}}));
  EXPECT_EQ(r["dropped"], (Json{{"rejected", "Command drop ended without an answer"}}));
  // Closing `main` hides it; its page keeps running and answering.
  EXPECT_EQ(r["close"], (Json{{"resolved", nullptr}}));
  EXPECT_EQ(r["visibleAfterClose"], (Json{{"resolved", false}}));
  EXPECT_EQ(r["keyKept"], true);
  EXPECT_EQ(r["label"], "main");

  // The call carries what the shell knows, not what the page says.
  const Call& echo = h.seen.front();
  EXPECT_EQ(echo.command, "echo");
  EXPECT_EQ(echo.window_label, "main");
  EXPECT_EQ(echo.webview_label, "main");
  EXPECT_EQ(echo.origin, "zarp-app://localhost");
}

TEST(IpcGui, WrongInvokeKeyRunsNothingAndIsNeverAnswered) {
  Harness h;
  h.config.windows = {Harness::page("main", "wrongKey")};
  h.commands["echo"] = [](Call call) { call.responder->resolve(Json()); };
  ASSERT_EQ(h.run(), 0);
  for (const auto& call : h.seen) EXPECT_NE(call.command, "echo");
  // 17 held requests: only the oldest beyond the bound of 16 fails; none resolves.
  const Json& outcomes = h.reports.at(0)["outcomes"];
  ASSERT_EQ(outcomes.size(), 17u);
  int rejected = 0, pending = 0;
  for (const auto& o : outcomes) {
    rejected += o == "rejected";
    pending += o == "pending";
  }
  EXPECT_EQ(rejected, 1);
  EXPECT_EQ(pending, 16);
}

TEST(IpcGui, OnlyPostReachesACommand) {
  Harness h;
  h.config.windows = {Harness::page("main", "methods")};
  h.commands["echo"] = [](Call call) { call.responder->resolve(call.args); };
  ASSERT_EQ(h.run(), 0);
  const Json& r = h.reports.at(0);
  // The methods a page may send without asking first are answered 405; the
  // others stop at the preflight, which allows POST only.
  for (const char* method : {"GET", "HEAD"}) {
    EXPECT_EQ(r["statuses"][method], (Json{{"status", 405}})) << method;
  }
  for (const char* method : {"PUT", "DELETE"}) {
    const Json& outcome = r["statuses"][method];
    EXPECT_TRUE(outcome == "network error" || outcome["status"] == 405) << method << ": " << outcome.dump();
  }
  EXPECT_EQ(r["post"], (Json{{"resolved", {{"value", 2}}}}));
  // Only the POST ran the command.
  std::vector<Json> echoed;
  for (const Call& call : h.seen)
    if (call.command == "echo") echoed.push_back(call.args);
  EXPECT_EQ(echoed, std::vector<Json>{(Json{{"value", 2}})});
}

TEST(IpcGui, RawBodyWithItsHeadersInAndRawBytesOut) {
  Harness h;
  h.config.windows = {Harness::page("main", "rawBody")};
  h.commands["bytes"] = [](Call call) {
    // The body comes as bytes, beside empty arguments; the reply is the body reversed, as bytes.
    ASSERT_TRUE(call.raw_body);
    EXPECT_EQ(call.args, Json::object());
    std::string header_id, header_mime;
    for (const auto& [name, value] : call.headers) {
      if (g_ascii_strcasecmp(name.c_str(), "x-video-id") == 0) header_id = value;
      if (g_ascii_strcasecmp(name.c_str(), "x-video-mime") == 0) header_mime = value;
    }
    EXPECT_EQ(header_id, "clip-1");
    EXPECT_EQ(header_mime, "video/webm");
    std::vector<std::uint8_t> reply(call.raw_body->rbegin(), call.raw_body->rend());
    call.responder->resolve(Json::binary(std::move(reply)));
  };
  ASSERT_EQ(h.run(), 0);
  const Json& r = h.reports.at(0);
  EXPECT_EQ(r["result"], "resolve");
  EXPECT_EQ(r["type"], "application/octet-stream");
  EXPECT_EQ(r["bytes"], (Json{34, 123, 255, 128, 127, 1, 0}));
}

TEST(IpcGui, ChannelMessagesArriveInOrder) {
  Harness h;
  h.config.windows = {Harness::page("main", "channel")};
  h.commands["stream"] = [](Call call) {
    auto channel = call.open_channel(call.args["onData"].get<std::string>());
    ASSERT_TRUE(channel);
    EXPECT_FALSE(call.open_channel("7"));
    int count = call.args["count"].get<int>();
    // Sent from two threads in turn: the order of send() calls is the order seen.
    std::thread([channel, count, responder = call.responder] {
      for (int i = 0; i < count / 2; ++i) channel->send(Json{{"n", i}});
      std::thread([channel, count] {
        for (int i = count / 2; i < count; ++i) channel->send(Json{{"n", i}});
      }).join();
      responder->resolve("sent");
    }).detach();
  };
  ASSERT_EQ(h.run(), 0);
  const Json& r = h.reports.at(0);
  EXPECT_EQ(r["answer"], "sent");
  ASSERT_EQ(r["received"].size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(r["received"][i], (Json{7, i, {{"n", i}}})) << i;
}

TEST(IpcGui, LinkHandlerOpensOnlyExternalLinksWithinTheScope) {
  Harness h;
  h.config.windows = {Harness::page("main", "links")};
  std::vector<std::vector<std::string>> launched;
  h.config.launch = [&](const std::vector<std::string>& argv) -> std::optional<std::string> {
    launched.push_back(argv);
    return std::nullopt;
  };
  h.config.opener_url_check = [](const std::string& url) -> std::optional<std::string> {
    for (const char* prefix : {"http://", "https://", "mailto:", "tel:"})
      if (url.starts_with(prefix)) return std::nullopt;
    return "Not allowed to open url " + url;
  };
  h.done_when = [&] { return !launched.empty(); };
  ASSERT_EQ(h.run(), 0);
  EXPECT_EQ(h.reports.at(0)["ftp"], (Json{{"rejected", "Not allowed to open url ftp://example.com/"}}));
  // Only the plain primary click on the external link: not file:, not with
  // Meta or Alt, not another button, not a click the page cancelled.
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.com/x?y=1"}));
}

}  // namespace
}  // namespace zarp::shell::testing
