// The tray's records in and out of JSON.
#include <gtest/gtest.h>

#include "zarp/tray/records.h"

namespace zarp::tray {
namespace {

// The input has an unknown member "x" and an end of 1500 minutes, past midnight. Both are
// accepted, and "x" is gone from the output, which also shows the fixed member order and the
// defaults for what was not sent.
TEST(TrayRecords, ATrayEventNeedsItsSixMembersAndWritesAllTwelve) {
  auto e = tray_event_from_json(
      parse_json(R"({"id":"a","title":"T","date":"2025-06-02","startMin":600,"endMin":1500,"local":true,"x":1})")
          .value());
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(dump_json(tray_event_write(*e)),
            R"({"id":"a","title":"T","date":"2025-06-02","startMin":600,"endMin":1500,"startInstant":null,)"
            R"("endInstant":null,"link":null,"local":true,"provider":"","category":"","color":null})");
  // One fault in each: no id, a negative minute, a fractional minute, and an optional member of
  // the wrong type. The last shows that optional does not mean ignored when unreadable.
  for (const char* bad : {R"({"title":"T","date":"d","startMin":0,"endMin":1,"local":true})",
                          R"({"id":"a","title":"T","date":"d","startMin":-1,"endMin":1,"local":true})",
                          R"({"id":"a","title":"T","date":"d","startMin":0.5,"endMin":1,"local":true})",
                          R"({"id":"a","title":"T","date":"d","startMin":0,"endMin":1,"local":true,"color":3})"})
    EXPECT_FALSE(tray_event_from_json(parse_json(bad).value()).ok()) << bad;
}

// An empty title is a valid value for a required member; what counts is that it is present. The
// object form may leave out the five optional members, and they come back as null.
TEST(TrayRecords, APluginFocusReadsAsObjectOrArrayAndWritesEveryMember) {
  auto object = plugin_focus_from_json(
      parse_json(R"({"instanceId":"i","title":"","status":"paused","remainingMs":60000})").value());
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(dump_json(plugin_focus_write(*object)),
            R"({"pluginId":null,"contributionId":null,"instanceId":"i","workspaceEpoch":null,"title":"",)"
            R"("status":"paused","deadline":null,"remainingMs":60000})");
  EXPECT_EQ(plugin_focus_key(*object), "i");

  // Values are matched by position here: 4 is the workspace epoch, which then shows up in front of
  // the instance in the key.
  auto array = plugin_focus_from_json(parse_json(R"(["p","c","i",4,"Focus","running",1700000000000,1500])").value());
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->workspace_epoch, 4u);
  EXPECT_EQ(plugin_focus_key(*array), "4:i");

  // The faults are a missing remainingMs, a fractional one, a negative epoch for an unsigned
  // field, and an array of seven elements where eight are needed.
  for (const char* bad : {R"({"title":"","status":"paused"})", R"({"title":"","status":"paused","remainingMs":1.5})",
                          R"({"title":"","status":"paused","remainingMs":1,"workspaceEpoch":-1})",
                          R"(["p","c","i",4,"Focus","running",1])"})
    EXPECT_FALSE(plugin_focus_from_json(parse_json(bad).value()).ok()) << bad;
}

TEST(TrayRecords, TimerRules) {
  struct Case {
    const char* status;
    std::int64_t remaining;
    bool deadline, valid;
  };
  // The pairs sit on the edges of the rules: the same running timer with and without a deadline,
  // and 10'800'000 ms accepted while one millisecond more is refused. "stopped" fails on its
  // status alone, whatever the numbers are.
  const Case cases[] = {
      {"running", 60'000, true, true},     {"running", 60'000, false, false},    {"paused", 60'000, false, true},
      {"paused", 10'800'000, false, true}, {"paused", 10'800'001, false, false}, {"paused", -1, false, false},
      {"stopped", 0, false, false},
  };
  for (const auto& c : cases) {
    PluginFocus f;
    f.status = c.status;
    f.remaining_ms = c.remaining;
    // Any value will do, as the check looks at whether a deadline exists and not at whether it has
    // passed.
    if (c.deadline) f.deadline = 1;
    EXPECT_EQ(plugin_focus_valid(f), c.valid) << c.status << " " << c.remaining;
  }
}

}  // namespace
}  // namespace zarp::tray
