// `chat_speech` through the dispatcher against the native stand-in: refused
// requests never reach the module; accepted ones answer its status as it came.
#include <gtest/gtest.h>

#include "command_harness.h"
#include "zarp/island/fake_native.h"

namespace zarp::dispatch::testing {
namespace {

TEST(SpeechCommands, RefusedBeforeTheModuleOrAnsweredByIt) {
  native_fake::reset();
  CommandHarness harness;
  auto refused = harness.call("chat_speech", {{"action", "pause"}, {"session", "s"}, {"locale", ""}});
  EXPECT_FALSE(refused->resolved);
  EXPECT_EQ(refused->value, "Invalid speech request");
  auto missing = harness.call("chat_speech", {{"action", "start"}, {"session", "s"}});
  EXPECT_FALSE(missing->resolved);
  // Covers both calls above, the unknown action and the missing locale.
  EXPECT_TRUE(native_fake::texts_of("zarp_chat_speech").empty());

  // An error state is still an answer from the module, so the command resolves and the caller
  // reads the error from the value.
  native_fake::set_chat_speech_reply(R"({"session":"s","state":"error","text":"","error":"unavailable","level":0})");
  auto started = harness.call("chat_speech", {{"action", "start"}, {"session", "s"}, {"locale", "zh-CN"}});
  ASSERT_TRUE(started->resolved);
  EXPECT_EQ(started->value["state"], "error");
  EXPECT_EQ(started->value["error"], "unavailable");
  // The request's action reaches the module under the name command.
  EXPECT_EQ(native_fake::texts_of("zarp_chat_speech").at(0), R"({"command":"start","session":"s","locale":"zh-CN"})");

  // Without a reply there is no status to pass on, so the call is rejected.
  native_fake::set_chat_speech_reply(std::nullopt);
  auto silent = harness.call("chat_speech", {{"action", "status"}, {"session", "s"}, {"locale", ""}});
  EXPECT_FALSE(silent->resolved);
  EXPECT_EQ(silent->value, "Speech response unavailable");
  native_fake::reset();
}

}  // namespace
}  // namespace zarp::dispatch::testing
