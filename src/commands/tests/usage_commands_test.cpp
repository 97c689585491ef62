// The usage commands through the dispatcher over a tracker of their own and a
// real store: unavailable before a scope, then configure, read and clear.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "command_harness.h"
#include "zarp/commands/usage_commands.h"
#include "zarp/usage/usage_preferences.h"

namespace zarp::dispatch::testing {
namespace {

// Gives each test a tracker and a temporary folder of its own, so usage recorded by one is not
// seen by another.
struct UsageCommands : ::testing::Test {
  CommandHarness harness;
  usage::Tracker tracker;
  std::filesystem::path root;

  UsageCommands() {
    // A writable array and not a literal, because mkdtemp replaces the X characters in place with
    // the name it chose.
    char pattern[] = "/tmp/zarp-usage-cmd-XXXXXX";
    root = mkdtemp(pattern);
    harness.registry = CommandRegistry();
    // The tracker is handed over as the fixture's own, which lets a test set its folder after
    // registration. The function supplies the user whose scope key the status must show.
    commands::register_usage_commands(harness.registry, tracker,
                                      [] { return Result<std::string>(std::string("user-9")); });
  }
  ~UsageCommands() override { std::filesystem::remove_all(root); }

  std::string outcome(const std::string& command, std::string_view body = "{}") {
    auto responder = harness.call_text(command, body);
    return responder->resolved ? dump_json(responder->value) : responder->value.get<std::string>();
  }
};

TEST_F(UsageCommands, UnavailableUntilAScopeThenReadsAndClearsIt) {
  for (const char* command : {"usage_summary", "usage_timeline"})
    EXPECT_EQ(outcome(command, R"({"start":0,"end":10})"), "usage_unavailable") << command;
  EXPECT_EQ(outcome("usage_clear"), "usage_unavailable");
  EXPECT_EQ(outcome("usage_configure", R"({"config":{"enabled":true}})"), "usage_unavailable");

  // With a folder set, configure can open the scope, and the same commands that were unavailable
  // above now answer.
  tracker.state.usage_folder = root / "usage";
  const std::string status = outcome("usage_configure", R"({"config":{"enabled":true,"allowed":true}})");
  EXPECT_NE(status.find(R"("allowed":true)"), std::string::npos) << status;
  EXPECT_NE(status.find(R"("scope":")" + usage::scope_key("user-9") + "\""), std::string::npos) << status;

  auto folder = usage::usage_store_folder(tracker).value();
  {
    // The event is written straight into the store, and the block closes this handle before the
    // commands read it.
    auto store = usage::open_activity_store(folder);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store->execute("INSERT INTO window_events (start_ms, end_ms, app) VALUES (0, 7200000, 'Editor')").ok());
  }
  // The event runs from 0 to 7200000 but the range starts at 3600000, so it comes back cut to the
  // part inside.
  EXPECT_EQ(outcome("usage_timeline", R"({"start":3600000,"end":36000000})"),
            R"({"window":[{"start":3600000,"end":7200000,"app":"Editor","bundle":"","title":"","site":""}],"afk":[]})");
  EXPECT_NE(outcome("usage_summary", R"({"start":0,"end":36000000})").find(R"("ms":3600000)"), std::string::npos);
  // Clear answers null, and the same store then reads as empty but still available.
  EXPECT_EQ(outcome("usage_clear"), "null");
  EXPECT_EQ(outcome("usage_timeline", R"({"start":0,"end":36000000})"), R"({"window":[],"afk":[]})");
  // Times are whole milliseconds, so a fraction is refused and not rounded.
  EXPECT_EQ(outcome("usage_summary", R"({"start":1.5,"end":2})"),
            "invalid args `start` for command `usage_summary`: invalid type: floating point `1.5`, expected i64");
}

}  // namespace
}  // namespace zarp::dispatch::testing
