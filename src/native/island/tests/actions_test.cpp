// Messages of the island: which become events for the front end, which the
// core answers itself (stale, busy), and how acknowledgements close requests.
#include <gtest/gtest.h>

#include "fake_app.h"
#include "zarp/island/bridge.h"
#include "zarp/island/errors.h"
#include "zarp/island/fake_native.h"

namespace zarp::island {
namespace {

using testing::FakeApp;

// A bridge wired to a fake app and to services that record what they are given. The bridge is
// declared last, so the recorders its services write to are built before it and destroyed after
// it. The services capture this, so a Relay has to stay where it was built.
struct Relay {
  FakeApp app;
  // Time stands still unless a test moves it, so request ages are exact.
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  bool delivery_fails = false;
  std::vector<std::pair<std::string, Json>> presented;
  std::vector<std::vector<std::string>> notifications;
  std::vector<bool> docks;
  IslandBridge bridge;

  Relay() : bridge(services()) {
    // The fake module's record is shared by all tests in the process, so each Relay starts by
    // clearing it.
    native_fake::reset();
    bridge.install(app);
  }

  IslandServices services() {
    IslandServices s;
    s.now = [this] { return now; };
    s.emit_to_main = [this](shell::App& a, const std::string& event, const Json& payload) -> Status {
      // Stands for a main window that cannot be reached: no event is recorded and the text goes
      // back to the bridge.
      if (delivery_fails) return fail("window main is gone");
      a.emit_to("main", event, payload);
      return ok();
    };
    s.present_main_and_emit = [this](shell::App&, const std::string& event, Json payload) {
      presented.emplace_back(event, std::move(payload));
    };
    s.post_agent_notification = [this](const std::string& t, const std::string& b, const std::string& session) {
      notifications.push_back({t, b, session});
    };
    s.post_hot_key_notice = [this](const std::string& t, const std::string& b) {
      // Both kinds of notice share one list. An agent notification holds title, body and session;
      // a hot key notice has "hot key" in front, so the two can be told apart.
      notifications.push_back({"hot key", t, b});
    };
    s.dock = [this](bool menu_bar) { docks.push_back(menu_bar); };
    return s;
  }

  void snapshot(std::uint64_t revision) {
    // A failed ASSERT leaves only this helper, so the test calling it still runs on.
    ASSERT_TRUE(bridge.accept_snapshot(app, Json{{"revision", revision}, {"tasks", Json::array()}}).ok());
  }
  void send(const std::string& text) { bridge.on_message(text); }
  std::vector<Json> acks() {
    std::vector<Json> out;
    for (const auto& text : native_fake::texts_of("zarp_island_ack")) out.push_back(parse_json(text).value());
    return out;
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : app.emitted_copy()) out.push_back(e.event);
    return out;
  }
};

// The revision is pasted in as raw JSON, so a caller can pick its type as well as its value: 3,
// 3.0 or "3" in quotes.
std::string request(const std::string& id, const std::string& revision, const std::string& action = "start") {
  return R"({"action":")" + action + R"(","requestId":")" + id + R"(","revision":)" + revision + "}";
}

// One message against a fresh relay whose last snapshot had revision 3.
TEST(IslandActions, EachRequestMessageHasOneOutcome) {
  struct Case {
    std::string message;
    const char* outcome;  // "event", "stale", "dropped"
  };
  // One id at the longest accepted length and one a character beyond it.
  const std::string id100(100, 'r');
  const std::string id101(101, 'r');
  // A message whose requestId is usable gets a stale answer when its revision or action does not
  // fit. Without a usable id there is nothing to address an answer to, so it is dropped: the
  // 101-character id, the number 7, the array and the text that is not JSON.
  const Case cases[] = {
      {request("a", "3"), "event"},
      {request(id100, "3"), "event"},
      {request(id101, "3"), "dropped"},
      {request("a", "3.0"), "stale"},
      {request("a", R"("3")"), "stale"},
      {request("a", "2"), "stale"},
      {request("a", "-3"), "stale"},
      {R"({"action":"start","requestId":"a"})", "stale"},
      {request("a", "3", "launch-rocket"), "stale"},
      {request("a", "3", "git-commit-message"), "event"},
      {R"({"action":"start","requestId":7,"revision":3})", "dropped"},
      {R"({"requestId":"a","revision":3})", "stale"},
      {R"(["start"])", "dropped"},
      {"not json", "dropped"},
  };
  for (const auto& c : cases) {
    // A new relay for each case, since many cases use the id "a" and would otherwise count as
    // duplicates of each other.
    Relay relay;
    relay.snapshot(3);
    relay.send(c.message);
    // An event decides first, then the code of the first acknowledgement. An acknowledgement
    // without a code would show as "?", which matches no expected outcome and so fails the case.
    const std::string outcome = !relay.events().empty() ? "event"
                                : !relay.acks().empty() ? relay.acks()[0].value("code", std::string("?"))
                                                        : "dropped";
    EXPECT_EQ(outcome, c.outcome) << c.message;
    if (outcome == "stale") {
      EXPECT_EQ(relay.acks()[0]["error"], errors::kStale);
    }
    if (outcome == "event") {
      // The front end gets the whole message unchanged, requestId and revision included.
      EXPECT_EQ(relay.app.emitted_copy()[0].payload, parse_json(c.message).value());
    }
  }
}

// The stored revision starts at 0, so 0 matches without a snapshot while 1 is already stale.
TEST(IslandActions, BeforeAnySnapshotRevisionZeroPasses) {
  Relay relay;
  relay.send(request("a", "0"));
  relay.send(request("b", "1"));
  EXPECT_EQ(relay.events(), std::vector<std::string>{"island-action"});
  ASSERT_EQ(relay.acks().size(), 1u);
  EXPECT_EQ(relay.acks()[0]["requestId"], "b");
  EXPECT_EQ(relay.acks()[0]["code"], "stale");
}

TEST(IslandActions, ASnapshotWithALowerRevisionMakesActionsOfTheHigherOneStale) {
  Relay relay;
  relay.snapshot(9);
  relay.snapshot(5);
  // The stored revision is now 5. An action must match it exactly; being higher, as 9 is here,
  // does not help.
  relay.send(request("a", "9"));
  ASSERT_EQ(relay.acks().size(), 1u);
  EXPECT_EQ(relay.acks()[0]["code"], "stale");
}

TEST(IslandActions, ADuplicateRequestGivesOneEventAndNoAnswer) {
  Relay relay;
  relay.send(request("same", "0"));
  // The action differs from the first one, so it is the id alone that makes this a duplicate.
  relay.send(request("same", "0", "pause"));
  EXPECT_EQ(relay.events(), std::vector<std::string>{"island-action"});
  EXPECT_TRUE(relay.acks().empty());
}

TEST(IslandActions, SixtyFourOpenRequestsMakeTheNextBusyUntilOneIsAcknowledged) {
  Relay relay;
  // Ids r0 to r63 fill all 64 places, so r64 is the first one refused.
  for (int i = 0; i < 64; ++i) relay.send(request("r" + std::to_string(i), "0"));
  relay.send(request("r64", "0"));
  EXPECT_EQ(relay.events().size(), 64u);
  ASSERT_EQ(relay.acks().size(), 1u);
  // A busy answer has just these three members, without the entityId and reply of a normal
  // acknowledgement.
  EXPECT_EQ(relay.acks()[0], (Json{{"requestId", "r64"}, {"error", errors::kBusy}, {"code", "busy"}}));

  ASSERT_TRUE(relay.bridge.acknowledge("r0", std::nullopt, std::nullopt, std::nullopt).ok());
  // The refused r64 was not kept as open. If it had been, this second try would be dropped as a
  // duplicate and no 65th event would come.
  relay.send(request("r64", "0"));
  EXPECT_EQ(relay.events().size(), 65u);
}

TEST(IslandActions, RequestsAreForgottenAtSixtySecondsByTheNextRequest) {
  Relay relay;
  relay.send(request("old", "0"));
  relay.now += std::chrono::seconds(1);
  relay.send(request("younger", "0"));
  relay.now += std::chrono::milliseconds(59'999);  // "old" is 60 s old, "younger" 59 s
  // The clock has moved 1 s + 59.999 s = 60.999 s since "old" was sent. That puts "old" past the
  // sixty seconds, while "younger" is at 59.999 s, one millisecond short. The arrival of this
  // request is what clears out "old".
  relay.send(request("trigger", "0"));

  Status old = relay.bridge.acknowledge("old", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(old.ok());
  EXPECT_EQ(old.error(), errors::kUnknownAcknowledgment);
  EXPECT_TRUE(relay.bridge.acknowledge("younger", std::nullopt, std::nullopt, std::nullopt).ok());
}

TEST(IslandActions, AnOldRequestIsStillAcknowledgedWhileNoNewerRequestArrived) {
  Relay relay;
  relay.send(request("old", "0"));
  // Five minutes is far beyond the sixty seconds, but age is only looked at when a request
  // arrives, so the acknowledgement still finds its request.
  relay.now += std::chrono::minutes(5);
  EXPECT_TRUE(relay.bridge.acknowledge("old", "boom", std::nullopt, std::nullopt).ok());
}

TEST(IslandActions, AFailedEmissionAcknowledgesAtOnceWithTheFailureText) {
  Relay relay;
  relay.delivery_fails = true;
  relay.send(request("a", "0"));
  ASSERT_EQ(relay.acks().size(), 1u);
  // The text from the failed service becomes the error. Unlike stale and busy answers, this one
  // has no code member.
  EXPECT_EQ(relay.acks()[0],
            (Json{{"requestId", "a"}, {"error", "window main is gone"}, {"entityId", nullptr}, {"reply", nullptr}}));
  // The request is no longer open.
  EXPECT_FALSE(relay.bridge.acknowledge("a", std::nullopt, std::nullopt, std::nullopt).ok());
}

TEST(IslandActions, AnAcknowledgementCarriesTheFrontEndsAnswerOrNulls) {
  Relay relay;
  relay.send(request("a", "0"));
  relay.send(request("b", "0", "cat-chat"));
  ASSERT_TRUE(relay.bridge.acknowledge("a", std::nullopt, std::nullopt, std::nullopt).ok());
  ASSERT_TRUE(relay.bridge.acknowledge("b", std::nullopt, "idea-1", "meow").ok());
  const auto acks = relay.acks();
  ASSERT_EQ(acks.size(), 2u);
  // Comparing the text and not the parsed value also fixes the order of the members and shows that
  // absent answers are sent as explicit nulls.
  EXPECT_EQ(dump_json(acks[0]), R"({"requestId":"a","error":null,"entityId":null,"reply":null})");
  EXPECT_EQ(dump_json(acks[1]), R"({"requestId":"b","error":null,"entityId":"idea-1","reply":"meow"})");
  // The first acknowledgement closed the request, so a repeat is refused and nothing more reaches
  // the island; the count below stays at 2.
  Status again = relay.bridge.acknowledge("a", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), errors::kUnknownAcknowledgment);
  EXPECT_EQ(relay.acks().size(), 2u);
}

TEST(IslandActions, MessagesWithoutARequestBecomeTheirEvents) {
  Relay relay;
  relay.send(R"({"action":"open-settings"})");
  relay.send(R"({"action":"preferences-changed"})");
  relay.send(R"({"action":"preferences-changed","preferences":{"sound":false}})");
  relay.send(R"({"action":"agent-state","version":1,"sessions":[]})");
  relay.send(R"({"action":"open-event","event":{"id":"e"}})");
  // Two rules in one message: a session of 300 characters is cut to 200, and a task that is not a
  // text, here 5, becomes null.
  relay.send(R"({"action":"reveal-agent-task","session":")" + std::string(300, 's') + R"(","task":5})");
  relay.send(R"({"action":"reveal-agent-task","session":"s","task":"t"})");
  // The body is cut from 500 to 400 characters, and the missing session arrives as an empty text.
  relay.send(R"({"action":"agent-notify","title":"T","body":")" + std::string(500, 'b') + R"("})");
  relay.send(R"({"action":"hot-key-unavailable","title":"Key","body":"Alt+Space is taken"})");
  // The text "true" is not the boolean true, so this one is recorded as false.
  relay.send(R"({"action":"dock","menuBar":"true"})");
  relay.send(R"({"action":"dock","menuBar":true})");

  // Of the eleven messages three are emitted to the main window, four are presented with it, two
  // become notifications and two set the dock. None carries a requestId, so none is acknowledged.
  const auto emitted = relay.app.emitted_copy();
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_EQ(emitted[0].event, "island-preferences");
  // A preferences message without a preferences member still gives an event, with null as its
  // payload.
  EXPECT_EQ(emitted[0].payload, nullptr);
  EXPECT_EQ(emitted[1].payload, (Json{{"sound", false}}));
  EXPECT_EQ(emitted[2].event, "island-agents");
  EXPECT_EQ(emitted[2].payload["version"], 1);

  ASSERT_EQ(relay.presented.size(), 4u);
  EXPECT_EQ(relay.presented[0], (std::pair<std::string, Json>{"island-settings", nullptr}));
  EXPECT_EQ(relay.presented[1], (std::pair<std::string, Json>{"tray-open", Json{{"id", "e"}}}));
  EXPECT_EQ(relay.presented[2].second, (Json{{"session", std::string(200, 's')}, {"task", nullptr}}));
  EXPECT_EQ(relay.presented[3].second, (Json{{"session", "s"}, {"task", "t"}}));

  ASSERT_EQ(relay.notifications.size(), 2u);
  EXPECT_EQ(relay.notifications[0], (std::vector<std::string>{"T", std::string(400, 'b'), ""}));
  EXPECT_EQ(relay.notifications[1], (std::vector<std::string>{"hot key", "Key", "Alt+Space is taken"}));
  EXPECT_EQ(relay.docks, (std::vector<bool>{false, true}));
  EXPECT_TRUE(relay.acks().empty());
}

TEST(IslandActions, InvalidUtf8IsReadWithReplacementCharacters) {
  Relay relay;
  // The byte FF can never occur in UTF-8. It is replaced by U+FFFD, the bytes EF BF BD, and the
  // message is handled rather than dropped. An ordinary literal is used because a raw one would
  // not turn \xff into that byte.
  relay.send("{\"action\":\"start\",\"requestId\":\"a\xff\",\"revision\":0}");
  ASSERT_EQ(relay.app.emitted_copy().size(), 1u);
  EXPECT_EQ(relay.app.emitted_copy()[0].payload["requestId"], "a\xEF\xBF\xBD");
}

// Uses the one bridge of the whole program, since the plain function island_callback has no object
// of its own to reach. Such a bridge keeps the first app installed on it, so another test in this
// process could not give it a different one.
TEST(IslandActions, TheCallbackReachesTheProgramsBridgeOnlyAfterSetUp) {
  native_fake::reset();
  FakeApp app;
  // Sent before the bridge has an app: it is lost, not kept for later, so "late" is the only event
  // at the end.
  island_callback(request("early", "0").c_str());
  EXPECT_TRUE(app.emitted_copy().empty());
  island_bridge().install(app);
  EXPECT_EQ(native_fake::island_callback(), nullptr);  // the island starts later
  island_bridge().start_island();
  ZarpHostCallback installed = native_fake::island_callback();
  ASSERT_EQ(installed, &island_callback);
  installed(request("late", "0").c_str());
  // A null message is ignored; the count below stays at 1.
  installed(nullptr);
  ASSERT_EQ(app.emitted_copy().size(), 1u);
  EXPECT_EQ(app.emitted_copy()[0].label, "main");
  EXPECT_EQ(app.emitted_copy()[0].payload["requestId"], "late");
}

}  // namespace
}  // namespace zarp::island
