// The screen assistant's commands through the dispatcher: the argument
// checks' texts, the status they answer and what reaches the float box.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>

#include "command_harness.h"
#include "fake_app.h"
#include "zarp/commands/screen_cat_commands.h"

namespace zarp::dispatch::testing {
namespace {

// `lock` and `sent` are declared before `box` because its callback uses them: members are
// destroyed in reverse order, so both outlive it.
struct ScreenCatCommands : ::testing::Test {
  CommandHarness harness;
  std::mutex lock;
  std::vector<std::string> sent;
  floatbox::FloatBox box{floatbox::FloatBoxServices{[this](const std::string& text) {
                                                      std::lock_guard guard(lock);
                                                      sent.push_back(text);
                                                    },
                                                    {},
                                                    {},
                                                    [](std::function<void()> work) -> Status {
                                                      // Work handed over by the float box runs at once on
                                                      // the calling thread, so its effects are in place
                                                      // when the command returns. The two services above
                                                      // it are left empty.
                                                      work();
                                                      return ok();
                                                    }}};
  std::filesystem::path data;
  zarp::testing::FakeApp app;

  ScreenCatCommands() {
    char pattern[] = "/tmp/zarp-screen-cat-cmd-XXXXXX";
    // `mkdtemp` creates the folder and fills in the name in place; the destructor removes it with
    // all that the box stored there.
    data = mkdtemp(pattern);
    harness.registry = CommandRegistry();
    commands::register_screen_cat_commands(harness.registry, box);
  }
  ~ScreenCatCommands() override { std::filesystem::remove_all(data); }

  std::string outcome(const std::string& command, std::string_view body = "{}") {
    auto responder = harness.call_text(command, body);
    return responder->resolved ? dump_json(responder->value) : responder->value.get<std::string>();
  }
};

TEST_F(ScreenCatCommands, StatusConfigureAndAckAnswerAndReachTheFloatBox) {
  // Status can be answered before the box is installed, with everything switched off.
  EXPECT_EQ(outcome("screen_cat_status"),
            R"({"supported":true,"enabled":false,"preferences":{"allowed":false},"active":false})");
  EXPECT_EQ(outcome("screen_cat_configure", R"({"config":{}})"),
            "invalid args `config` for command `screen_cat_configure`: missing field `enabled`");
  // The same configuration is sent before and after `install`. Before it there is nothing to
  // switch on and the command fails with a code; afterwards it answers the new status, which the
  // next status call repeats.
  EXPECT_EQ(outcome("screen_cat_configure", R"({"config":{"enabled":true,"allowed":true}})"), "screen_cat_unavailable");
  box.install(app, data);
  EXPECT_EQ(outcome("screen_cat_configure", R"({"config":{"enabled":true,"allowed":true}})"),
            R"({"supported":true,"enabled":true,"preferences":{"allowed":true},"active":true})");
  EXPECT_EQ(outcome("screen_cat_status"),
            R"({"supported":true,"enabled":true,"preferences":{"allowed":true},"active":true})");
  // Only `requestId` is required. The `error` and `ids` left out here are sent on as null and an
  // empty list.
  EXPECT_EQ(outcome("screen_cat_ack", R"({"ack":{"requestId":"r1"}})"), "null");
  EXPECT_EQ(outcome("screen_cat_ack", R"({"ack":{}})"),
            "invalid args `ack` for command `screen_cat_ack`: missing field `requestId`");
  // Exactly two messages went out, in call order. The refused configurations and the
  // acknowledgement without an id sent nothing, and neither did the status calls.
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"type":"enabled","value":true})",
                                            R"({"type":"written","id":"r1","error":null,"ids":[]})"}));
}

}  // namespace
}  // namespace zarp::dispatch::testing
