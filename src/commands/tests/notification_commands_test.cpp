// The notification commands through the dispatcher, over a recording notifier
// and a scheduler on an injected clock: arguments and limits, the read-only
// request, the test notice and a dying worker's own answer.
#include <gtest/gtest.h>

#include "command_harness.h"
#include "zarp/commands/notification_commands.h"

namespace zarp::dispatch::testing {
namespace {

// The constructor swaps the harness's registry for one holding just these commands. Its factory
// reads the fixture's fields when a command runs, so a test can change `notifier` or
// `throw_in_service` between two calls and the next answer follows.
struct NotificationCommands : ::testing::Test {
  CommandHarness harness;
  notifications::FakeNotifier fake;
  notifications::Notifier* notifier = &fake;
  std::int64_t now = 1'000'000;
  bool throw_in_service = false;
  // Its hooks capture `this`: time comes from `now`, a due notice goes to `fake`, and the wake-up
  // hook does nothing, so no timer delivers anything during a test.
  notify::NoticeScheduler scheduler{notify::SchedulerHooks{
      [this] { return now; }, [this](notifications::Notice n, std::function<void(Status)> done) { done(fake.post(n)); },
      [](std::optional<std::int64_t>) {}}};

  NotificationCommands() {
    harness.registry = CommandRegistry();
    commands::register_notification_commands(harness.registry, [this] {
      if (throw_in_service) throw std::runtime_error("bus library broke");
      return notify::NoticeService(notifier, scheduler);
    });
  }
  // The answer as JSON text, or the failure text.
  std::string outcome(const std::string& command, std::string_view body = "{}") {
    auto responder = harness.call_text(command, body);
    return responder->resolved ? dump_json(responder->value) : responder->value.get<std::string>();
  }
};

TEST_F(NotificationCommands, StatusAndRequestOnlyRead) {
  EXPECT_EQ(outcome("notification_status"), "\"authorized\"");
  fake.authorized = false;
  EXPECT_EQ(outcome("notification_request"), "\"denied\"");
  // With no notifier both commands answer "development", whatever the fake's `authorized` says.
  notifier = nullptr;
  EXPECT_EQ(outcome("notification_status"), "\"development\"");
  EXPECT_EQ(outcome("notification_request"), "\"development\"");
  EXPECT_TRUE(fake.posted.empty());
  throw_in_service = true;
  EXPECT_EQ(outcome("notification_status"), "通知权限检查失败");
  EXPECT_EQ(outcome("notification_test"), "发送通知失败");
}

TEST_F(NotificationCommands, ScheduleReadsTheListAndKeepsItsLimits) {
  // One list mixes both accepted shapes of a notice: an object with named fields, and an array in
  // field order. Both times lie ahead of the clock at 1,000,000, so both keys stay pending.
  const std::string list = R"({"notices":[{"key":"a","title":"A","body":"b","at":1060000},
                                          ["b","B","b",1120000,null]],"meetLabel":"Join"})";
  EXPECT_EQ(outcome("notification_schedule", list), "null");
  EXPECT_EQ(scheduler.pending_keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scheduler.meet_label(), "Join");

  std::string many = R"({"notices":[)";
  for (int i = 0; i < 65; ++i)
    many +=
        std::string(i ? "," : "") + R"({"key":"k)" + std::to_string(i) + R"(","title":"t","body":"b","at":2000000})";
  many += "]}";
  // 65 entries are refused as a whole; the two notices scheduled earlier must survive the refusal.
  EXPECT_EQ(outcome("notification_schedule", many), "通知内容超过限制");
  EXPECT_EQ(scheduler.pending_keys().size(), 2u);  // unchanged
  EXPECT_EQ(outcome("notification_schedule", R"({"notices":[["a","A","b",1.5,null]]})"),
            "invalid args `notices` for command `notification_schedule`: invalid type: floating point `1.5`, "
            "expected i64");
  // A schedule call replaces the earlier list instead of adding to it, so an empty list clears "a"
  // and "b".
  EXPECT_EQ(outcome("notification_schedule", R"({"notices":[]})"), "null");
  EXPECT_TRUE(scheduler.pending_keys().empty());

  // The given title is kept, while an empty body is replaced by the default text.
  EXPECT_EQ(outcome("notification_test", R"({"title":"Hello","body":""})"), "null");
  ASSERT_EQ(fake.posted.size(), 1u);
  EXPECT_EQ(fake.posted[0].title, "Hello");
  EXPECT_EQ(fake.posted[0].body, notify::texts::kTestBody);
}

}  // namespace
}  // namespace zarp::dispatch::testing
