// The plugin bridge over the scripted engine: the caller's origin (with the
// bounded URL query), the lifecycle requests and their process checks, and
// the generic path's size, rate, repeat and sequence rules and methods.
#include <gtest/gtest.h>

#include <thread>

#include "fake_engine.h"
#include "zarp/plugin_webview/plugin_bridge.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;

// permissions is pasted as a JSON array and should agree with the permissions given at
// registration.
DevPackage bridge_package(std::string permissions = R"(["storage","ui.island"])") {
  return read_package(
             R"({"manifest":{"id":"dev.b","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
             R"("permissions":)" +
             permissions + R"(,"commands":["go"]},"files":{"a.js":""}})")
      .value();
}

class Bridge : public ::testing::Test {
 protected:
  // The handler has to be in place before start_runtime, which navigates and succeeds only once
  // the page's "runtime.ready" is accepted. "runtime.started" is sent afterwards, so the start
  // does not wait for it.
  void SetUp() override {
    // The page sends "runtime.ready" itself once it has loaded.
    fake.world->on_navigate = [this](const std::string& label) { ready_answer = call(label, 0, "runtime.ready"); };
    key = register_runtime_entry(*fake.host, bridge_package(), {"storage", "ui.island"}, 1)->id;
    ASSERT_TRUE(start_runtime(*fake.host, key).ok());
    ASSERT_TRUE(call(label(), 0, "runtime.started").ok());
  }
  // Looked up on each call, because the label belongs to the window while the key stays with the
  // runtime.
  std::string label() { return fake.label_of(key); }
  // Takes the caller explicitly, for requests from a window that is not the plugin's; the overload
  // below speaks as the plugin itself.
  Result<Json> call(const std::string& caller, std::uint64_t sequence, std::string method,
                    Json params = Json::object()) {
    return plugin_bridge(*fake.host, caller, BridgeRequest{sequence, std::move(method), std::move(params)});
  }
  Result<Json> call(std::uint64_t sequence, std::string method, Json params = Json::object()) {
    return call(label(), sequence, std::move(method), std::move(params));
  }
  // revision is the one the writer believes to be current; a write based on an older one is
  // refused.
  Result<Json> write(std::uint64_t sequence, std::string key, Json value, std::uint64_t revision) {
    return call(sequence, "storage.write", Json{{"key", key}, {"value", value}, {"revision", revision}});
  }

  FakeHost fake;
  std::string key;
  Result<Json> ready_answer = Json(nullptr);
};

TEST_F(Bridge, Lifecycle) {
  ASSERT_TRUE(ready_answer.ok()) << ready_answer.error();
  EXPECT_TRUE(fake.entry(key).ready);
  // The page already said it was ready during the start, and a second time is denied, whereas a
  // repeated "runtime.started" is harmless.
  EXPECT_EQ(call(0, "runtime.ready").error(), errors::kReadyDenied);
  EXPECT_TRUE(call(0, "runtime.started").ok()) << "a second started changes nothing";
  EXPECT_EQ(call("plugin-dev-stranger", 0, "runtime.ping").error(), errors::kOriginDenied);
}

TEST_F(Bridge, ReadyChecksTheProcess) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeWorld&)> arrange;
    std::string_view code;
  };
  const std::vector<Case> cases = {
      {"shares main's process", [](testing::FakeWorld& w) { w.next_pid = 100; }, errors::kProcessSharedDenied},
      {"another window's sample fails", [](testing::FakeWorld& w) { w.windows["main"].sample_fails = true; },
       errors::kProcessUnavailable},
  };
  for (const Case& c : cases) {
    FakeHost f;
    // Starts out as a success, so the failure asserted below also proves that the handler ran.
    Result<Json> answer = Json(nullptr);
    f.world->on_navigate = [&](const std::string& l) {
      answer = plugin_bridge(*f.host, l, BridgeRequest{0, "runtime.ready", Json::object()});
    };
    // Has to come after the host is made and before the start, since the processes are compared
    // while "runtime.ready" is handled.
    c.arrange(*f.world);
    const std::string k = register_runtime_entry(*f.host, bridge_package(), {"storage", "ui.island"}, 1)->id;
    EXPECT_FALSE(start_runtime(*f.host, k).ok()) << c.name;
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.code) << c.name;
  }
  // Before "runtime.ready": generic requests and "runtime.started" are refused.
  FakeHost f;
  // This page never becomes ready, so the start cannot succeed and its result is ignored; the
  // checks run inside the handler.
  f.world->on_navigate = [&](const std::string& l) {
    EXPECT_EQ(plugin_bridge(*f.host, l, BridgeRequest{1, "runtime.ping", Json::object()}).error(),
              errors::kSessionClosed);
    EXPECT_EQ(plugin_bridge(*f.host, l, BridgeRequest{0, "runtime.started", Json::object()}).error(),
              errors::kStartedDenied);
  };
  const std::string k = register_runtime_entry(*f.host, bridge_package(), {"storage", "ui.island"}, 1)->id;
  (void)start_runtime(*f.host, k);
}

TEST_F(Bridge, OriginIsTheExactPageAddress) {
  // The label is right and only a query is added, which is enough to have both generic and
  // lifecycle requests refused.
  fake.world->windows.at(label()).address = "zarp-plugin://" + label() + "/index.html?x=1";
  EXPECT_EQ(call(1, "runtime.ping").error(), errors::kOriginDenied);
  EXPECT_EQ(call(0, "runtime.started").error(), errors::kOriginDenied);
}

TEST_F(Bridge, UnansweredUrlQueryIsBounded) {
  fake.world->windows.at(label()).url_hangs = true;
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(call(1, "runtime.ping").error(), errors::kOriginDenied);
  const auto waited = std::chrono::steady_clock::now() - begun;
  // The lower bound shows that the query was really waited for, the upper one that the wait ends.
  // This is real time, unlike the advance used for rate windows, so three seconds are left for a
  // slow machine.
  EXPECT_GE(waited, kUrlQueryLimit);
  EXPECT_LT(waited, kUrlQueryLimit + 3s);
}

TEST_F(Bridge, SequenceRepeatsAndConflicts) {
  auto first = write(1, "n", 1, 0);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ((*first)["revision"], 1);
  // The same request again (members in another order): the first answer, no second write.
  auto again = call(1, "storage.write", Json{{"revision", 0}, {"value", 1}, {"key", "n"}});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ((*again)["revision"], 1);
  // Still 1 and not 2: the repeat was answered from memory without writing again.
  EXPECT_EQ(fake.entry(key).storage_revision, 1u);
  // The number 1 again but with another value, so it is no repeat and the remembered answer does
  // not apply.
  EXPECT_EQ(write(1, "n", 2, 0).error(), errors::kRequestConflict);
  // The store is at revision 1 by now, so a write based on 0 is out of date.
  EXPECT_EQ(write(2, "n", 2, 0).error(), errors::kStateConflict);
  EXPECT_EQ(write(2, "n", 2, 1).error(), errors::kStaleRequest) << "a failed request used up its number";
  EXPECT_EQ(call(0, "runtime.ping").error(), errors::kStaleRequest);
  // 2^53 - 1 is the highest number accepted. The next one is higher than any used so far, so it is
  // refused for its size and not for its age.
  EXPECT_TRUE(call(9'007'199'254'740'991, "runtime.ping").ok());
  EXPECT_EQ(call(9'007'199'254'740'992, "runtime.ping").error(), errors::kStaleRequest);
}

TEST_F(Bridge, RecentAnswersKeep128) {
  // The 129 answers are one more than are kept, so the first drops out: number 1 is now stale,
  // while number 2 is still answered as a repeat.
  for (std::uint64_t s = 1; s <= 129; ++s) ASSERT_TRUE(call(s, "runtime.ping").ok());
  fake.advance(2s);  // a fresh rate window
  EXPECT_EQ(call(1, "runtime.ping").error(), errors::kStaleRequest);
  EXPECT_TRUE(call(2, "runtime.ping").ok());
}

TEST_F(Bridge, RateWindow) {
  // The window holds 256 requests, so number 257 is refused; once a second has passed, 258 goes
  // through.
  for (std::uint64_t s = 1; s <= 256; ++s) ASSERT_TRUE(call(s, "runtime.ping").ok()) << s;
  EXPECT_EQ(call(257, "runtime.ping").error(), errors::kRateLimit);
  fake.advance(1s);
  EXPECT_TRUE(call(258, "runtime.ping").ok());
}

TEST_F(Bridge, MessageSize) {
  // Measures the request with an empty message. Each 'x' then adds one byte, so exact brings the
  // whole request to 32,768 bytes. Sequence numbers 1 and 2 are both one digit long, so the same
  // sum holds for the second call.
  const std::string base = bridge_request_text(BridgeRequest{1, "runtime.log", Json{{"message", ""}}});
  const std::string exact(32'768 - base.size(), 'x');
  // Too long for a log line, but the size check comes first.
  EXPECT_EQ(call(1, "runtime.log", Json{{"message", exact}}).error(), errors::kLogTooLarge);
  EXPECT_EQ(call(2, "runtime.log", Json{{"message", exact + "x"}}).error(), errors::kMessageTooLarge);
}

TEST_F(Bridge, Methods) {
  struct Case {
    const char* name;
    std::string method;
    Json params;
    std::string_view code;  // empty: answered
  };
  // The surface name is judged before the permission: "page" is an invalid projection, while
  // "tray" is a real surface that was not granted. A bad key gets a different code from a read
  // than from a write.
  const std::vector<Case> cases = {
      {"unknown method", "fs.read", Json::object(), errors::kMethodDenied},
      {"log of 1,000 bytes", "runtime.log", Json{{"message", std::string(1000, 'l')}}, ""},
      {"log of 1,001 bytes", "runtime.log", Json{{"message", std::string(1001, 'l')}}, errors::kLogTooLarge},
      {"log with an extra member", "runtime.log", Json{{"message", "m"}, {"level", 1}}, errors::kInvalidRequest},
      {"read of an invalid key", "storage.read", Json{{"key", "a b"}}, errors::kInvalidKey},
      {"write of an invalid key", "storage.write", Json{{"key", "a b"}, {"value", 1}, {"revision", 0}},
       errors::kStateConflict},
      {"present on page", "ui.present", Json{{"surface", "page"}, {"title", ""}, {"text", ""}},
       errors::kInvalidProjection},
      {"present without surface", "ui.present", Json{{"title", ""}, {"text", ""}}, errors::kInvalidProjection},
      {"present on tray, not granted", "ui.present", Json{{"surface", "tray"}, {"title", ""}, {"text", ""}},
       errors::kPermissionDenied},
      {"present on island", "ui.present", Json{{"surface", "island"}, {"title", "T"}, {"text", ""}}, ""},
  };
  std::uint64_t sequence = 0;
  for (const Case& c : cases) {
    // Raised for every case, because a refused request uses up its number too.
    auto answer = call(++sequence, c.method, c.params);
    if (c.code.empty()) {
      EXPECT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    } else {
      ASSERT_FALSE(answer.ok()) << c.name;
      EXPECT_EQ(answer.error(), c.code) << c.name;
    }
  }
  auto read = call(++sequence, "storage.read", Json{{"key", "absent"}});
  // The write in the table was refused, so the store is still at revision 0.
  EXPECT_EQ(*read, (Json{{"revision", 0}, {"value", nullptr}}));
  ASSERT_TRUE(write(++sequence, "k", nullptr, 0).ok());
  EXPECT_EQ((*call(++sequence, "storage.read", Json{{"key", "k"}}))["value"], nullptr);
  // Reading a stored null looks the same as reading an absent key, so the entry itself has to be
  // checked.
  EXPECT_TRUE(fake.entry(key).storage.contains("k")) << "null is stored, not removed";
  // With the 1,000-byte line logged above this makes 51 lines. The log keeps 50, so the oldest
  // falls out and "0" comes first.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(call(++sequence, "runtime.log", Json{{"message", std::to_string(i)}}).ok());
  EXPECT_EQ(fake.entry(key).log.size(), 50u);
  EXPECT_EQ(fake.entry(key).log.front(), "0");
  EXPECT_NE(fake.world->card_lists.back().find("\"island\""), std::string::npos) << "a present republishes";
}

TEST_F(Bridge, StorageLimits) {
  std::uint64_t sequence = 0;
  std::uint64_t revision = 0;
  for (int i = 0; i < 64; ++i) {
    auto w = write(++sequence, "k" + std::to_string(i), i, revision);
    ASSERT_TRUE(w.ok()) << w.error();
    // Each write must name the revision the last one returned, so it is carried through the loop.
    revision = (*w)["revision"];
    if (i % 200 == 199) fake.advance(1s);
  }
  // A refused write leaves the revision as it was, so the next call can use the same one.
  EXPECT_EQ(write(++sequence, "k64", 1, revision).error(), errors::kStorageLimit);
  EXPECT_TRUE(write(++sequence, "k0", "over", revision).ok()) << "overwriting one of 64 keys";
  // The overwrite before it raised the revision by one. "k1" already exists, so it is the value's
  // size that is refused and not the number of keys.
  EXPECT_EQ(write(++sequence, "k1", std::string(16'384, 'x'), revision + 1).error(), errors::kStorageLimit);
  EXPECT_EQ(call(++sequence, "storage.read", Json{{"key", "k0"}})->at("value"), "over");
}

TEST_F(Bridge, PermissionOfStorage) {
  FakeHost f;
  f.world->on_navigate = [&](const std::string& l) {
    (void)plugin_bridge(*f.host, l, BridgeRequest{0, "runtime.ready", Json::object()});
  };
  // Storage is left out of both the manifest and the grant, so the read must fail on the
  // permission although its key is valid.
  const std::string k = register_runtime_entry(*f.host, bridge_package(R"(["ui.island"])"), {"ui.island"}, 1)->id;
  ASSERT_TRUE(start_runtime(*f.host, k).ok());
  // "runtime.started" is never sent here; "runtime.ready" alone lets a generic request get as far
  // as the permission check.
  EXPECT_EQ(plugin_bridge(*f.host, f.label_of(k), BridgeRequest{1, "storage.read", Json{{"key", "a"}}}).error(),
            errors::kPermissionDenied);
}

}  // namespace
}  // namespace zarp::plugin_webview
