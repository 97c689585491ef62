// The gate in front of the plugin bridge: what it reads of real JavaScript
// values (WebKit's own engine, as the messages arrive) without writing them
// out, and what it admits by size, rate window and unanswered requests.
#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <string>

#include "zarp/plugin_webview/bridge_gate.h"
#include "zarp/plugin_webview/plugin_bridge.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;

// A message of the bootstrap's form whose request text is exactly `bytes`
// long: {"sequence":1,"method":"runtime.log","params":{"message":"x…"}}.
std::string log_message_of(std::size_t bytes) {
  return "({request: {sequence: 1, method: 'runtime.log', params: {message: 'x'.repeat(" + std::to_string(bytes - 61) +
         ")}}})";
}

TEST(BridgeMessageLook, ReadsSizeAndLifecycleWithoutWritingTheMessageOut) {
  JSCContext* js = jsc_context_new();
  struct Case {
    const char* name;
    std::string script;  // evaluates to the message
    bool too_large;
    bool lifecycle;
  };
  const std::vector<Case> cases{
      {"a ping", "({request: {sequence: 1, method: 'runtime.ping', params: {}}})", false, false},
      {"runtime.ready", "({request: {sequence: 0, method: 'runtime.ready', params: {}}})", false, true},
      {"runtime.started", "({request: {sequence: 0, method: 'runtime.started', params: {}}})", false, true},
      {"a request text of exactly the limit", log_message_of(kMaxRequestBytes), false, false},
      // Between the two the bound is below the text by its separators: the
      // bridge refuses those, measuring the text it writes.
      {"64 bytes more", log_message_of(kMaxRequestBytes + 64), true, false},
      // Three bytes of UTF-8 each, one unit of UTF-16: the bridge measures it exactly.
      {"20,000 CJK characters (60,000 bytes of UTF-8)",
       "({request: {sequence: 1, method: 'runtime.log', params: {message: '\\u65e5'.repeat(20000)}}})", false, false},
      {"a megabyte string", "({request: {sequence: 1, method: 'runtime.log', params: {message: 'x'.repeat(1 << 20)}}})",
       true, false},
      {"a million numbers", "({request: {sequence: 1, method: 'runtime.ping', params: new Array(1e6).fill(7)}})", true,
       false},
      {"a sparse array of a billion holes", "(() => { const a = []; a[1e9] = 1; return {request: {params: a}}; })()",
       true, false},
      {"a typed array of a megabyte",
       "({request: {sequence: 1, method: 'runtime.ping', params: new Uint8Array(1 << 20)}})", true, false},
      {"a boxed string", "({request: {sequence: 1, method: 'runtime.ping', params: new String('x'.repeat(1 << 20))}})",
       true, false},
      {"an object of 100,000 keys",
       "(() => { const o = {}; for (let i = 0; i < 1e5; i++) o['k' + i] = i; return {request: {params: o}}; })()", true,
       false},
      {"a cycle", "(() => { const o = {}; o.self = o; return {request: {sequence: 1, method: 'x', params: o}}; })()",
       true, false},
      {"a shared graph doubling 64 times",
       "(() => { let v = 1; for (let i = 0; i < 64; i++) v = [v, v]; return {request: {params: v}}; })()", true, false},
      {"a lifecycle method with a huge payload",
       "({request: {sequence: 0, method: 'runtime.ready', params: {pad: 'x'.repeat(1 << 20)}}})", true, false},
      {"no request member", "({other: 1})", false, false},
      {"not an object", "'runtime.ready'", false, false},
  };
  for (const Case& c : cases) {
    JSCValue* message = jsc_context_evaluate(js, c.script.c_str(), -1);
    ASSERT_EQ(jsc_context_get_exception(js), nullptr) << c.name;
    const BridgeMessageLook look = look_at_bridge_message(message);
    EXPECT_EQ(look.too_large, c.too_large) << c.name;
    EXPECT_EQ(look.lifecycle, c.lifecycle) << c.name;
    g_object_unref(message);
  }
  g_object_unref(js);
}

TEST(BridgeGate, RefusesBySizeRateAndUnansweredRequests) {
  const BridgeMessageLook generic{};
  const BridgeMessageLook lifecycle{false, true};
  BridgeGate gate;
  const MonoTime start = 10s;
  EXPECT_EQ(gate.admit(BridgeMessageLook{true, false}, start).error(), errors::kMessageTooLarge);
  // 256 requests of one second pass, each answered before the next.
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(gate.admit(generic, start + std::chrono::milliseconds(i)).ok()) << i;
    gate.finished();
  }
  EXPECT_EQ(gate.admit(generic, start + 900ms).error(), errors::kRateLimit) << "the 257th";
  EXPECT_TRUE(gate.admit(lifecycle, start + 900ms).ok()) << "lifecycle requests are not counted";
  gate.finished();
  // A whole second after the window began, it starts again.
  ASSERT_TRUE(gate.admit(generic, start + 1s).ok());
  gate.finished();

  // Unanswered: at most kMaxBridgeJobs at once, lifecycle ones included.
  const MonoTime later = 20s;
  for (std::size_t i = 0; i < kMaxBridgeJobs; ++i) ASSERT_TRUE(gate.admit(i == 0 ? lifecycle : generic, later).ok());
  EXPECT_EQ(gate.unanswered(), kMaxBridgeJobs);
  EXPECT_EQ(gate.admit(generic, later).error(), errors::kRateLimit);
  EXPECT_EQ(gate.admit(lifecycle, later).error(), errors::kRateLimit);
  gate.finished();
  EXPECT_TRUE(gate.admit(generic, later).ok()) << "an answer makes room";
  EXPECT_EQ(gate.unanswered(), kMaxBridgeJobs);
}

}  // namespace
}  // namespace zarp::plugin_webview
