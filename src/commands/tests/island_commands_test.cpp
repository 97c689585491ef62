// The island commands through the dispatcher, with the native stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "command_harness.h"
#include "zarp/island/errors.h"
#include "zarp/island/fake_native.h"

namespace zarp::dispatch {
namespace {

using Harness = testing::CommandHarness;

TEST(IslandCommands, PreferencesAnswerWithTheIslandsReplyOrItsAbsence) {
  native_fake::reset();
  Harness h;
  auto unavailable = h.call("island_preferences", Json::object());
  EXPECT_FALSE(unavailable->resolved);
  // No reply has been set, so the command fails. The request was still sent, and the text checked
  // next shows the values filled in for everything the page left out.
  EXPECT_EQ(unavailable->value, island::errors::kPreferencesUnavailable);
  EXPECT_EQ(native_fake::texts_of("zarp_island_preferences").at(0),
            R"({"preferences":{},"reset":false,"previewSound":false,"agentHooks":null,"command":null})");

  native_fake::set_preferences_reply(R"({"available":true,"enabled":false})");
  // The same setting is given twice with opposite values. The one at the top level wins: the
  // island receives `enabled` as false inside `preferences`.
  auto answer = h.call("island_preferences", Json{{"enabled", false}, {"preferences", {{"enabled", true}}}});
  ASSERT_TRUE(answer->resolved) << answer->value;
  EXPECT_EQ(answer->value, (Json{{"available", true}, {"enabled", false}}));
  EXPECT_EQ(parse_json(native_fake::texts_of("zarp_island_preferences").at(1)).value()["preferences"],
            (Json{{"enabled", false}}));

  auto refused = h.call("island_preferences", Json{{"preferences", "sound"}});
  EXPECT_EQ(refused->value, island::errors::kInvalidPreferences);
  // The count is still two, so preferences that are not an object were refused before the island
  // was called.
  EXPECT_EQ(native_fake::texts_of("zarp_island_preferences").size(), 2u);
}

TEST(IslandCommands, OpenAgentCountsBytes) {
  native_fake::reset();
  Harness h;
  std::string chinese;
  // Each character takes three bytes in UTF-8, so 67 of them make 201 bytes. A limit that counted
  // characters would let this session through.
  for (int i = 0; i < 67; ++i) chinese += "\xE4\xB8\xAD";
  for (const std::string& session : {std::string(), std::string(201, 's'), chinese}) {
    auto r = h.call("island_open_agent", Json{{"session", session}});
    EXPECT_EQ(r->value, island::errors::kInvalidAgentSession) << session.size();
  }
  // Exactly 200 bytes is the longest session accepted; the loop above covers the empty one and
  // 201.
  auto ok = h.call("island_open_agent", Json{{"session", std::string(200, 's')}});
  EXPECT_TRUE(ok->resolved);
  EXPECT_EQ(ok->value, nullptr);
}

TEST(IslandCommands, AnAcknowledgementOfNoOpenRequestFails) {
  Harness h;
  auto r = h.call("island_ack", Json{{"requestId", "never-sent"}});
  EXPECT_FALSE(r->resolved);
  EXPECT_EQ(r->value, island::errors::kUnknownAcknowledgment);
}

// Snapshots sent in quick succession reach the island in the order they
// were sent, whatever the workers do.
TEST(IslandCommands, SnapshotsReachTheIslandInTheOrderTheyArrived) {
  native_fake::reset();
  Harness h;
  std::vector<std::shared_ptr<testing::RecordingResponder>> answers;
  // The calls are started without waiting in between, so up to forty are open together and workers
  // could overtake each other if nothing kept the order.
  for (int revision = 1; revision <= 40; ++revision) {
    auto responder = std::make_shared<testing::RecordingResponder>();
    shell::Call c;
    c.command = "island_snapshot";
    c.args = Json{{"snapshot", {{"revision", revision}, {"tasks", Json::array()}}}};
    c.window_label = c.webview_label = "main";
    c.responder = responder;
    ASSERT_TRUE(invoke_dispatch(h.registry, h.runtime, h.app, std::move(c)));
    answers.push_back(responder);
  }
  // Every call must be answered before the recorded updates are read, or the list could still be
  // growing.
  for (auto& a : answers) ASSERT_TRUE(a->wait_for_answer());
  const auto updates = native_fake::texts_of("zarp_island_update");
  // The full count shows that no snapshot was dropped or merged with a later one, and it guards
  // the indexing below.
  ASSERT_EQ(updates.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(parse_json(updates[i]).value()["revision"], i + 1);
}

TEST(IslandCommands, AgentSessionChecksItsRequestBeforeAnyFileIsWritten) {
  native_fake::reset();
  Harness h;
  // A `list` request that carries images is refused for its form, although no island is available
  // either. The check of the request therefore comes first.
  auto r = h.call("island_agent_session", Json{{"command", "list"}, {"session", "s"}, {"images", {"data:x"}}});
  EXPECT_EQ(r->value, island::errors::kInvalidSessionRequest);
  // This request is well formed, passes that check and only then fails for want of an island.
  auto unavailable = h.call("island_agent_session", Json{{"command", "read"}, {"session", "s"}});
  EXPECT_EQ(unavailable->value, island::errors::kIslandUnavailable);
}

}  // namespace
}  // namespace zarp::dispatch
