// The reminders' records, the scheduler's diff against the last list and the
// clicks, over a recording notifier; the desktop's own service is in
// notice_daemon_test.cpp.
#include <gtest/gtest.h>

#include "zarp/base/crypto.h"
#include "zarp/notify/notice_clicks.h"
#include "zarp/notify/notice_scheduler.h"
#include "zarp/notify/notice_service.h"

namespace zarp::notify {
namespace {

// The local flag decides which view a click asks for: "tray-edit" when true, "tray-open" when
// false.
tray::TrayEvent event(const std::string& id, bool local, std::optional<std::string> link = std::nullopt) {
  tray::TrayEvent e;
  e.id = id;
  e.title = "Standup";
  e.date = "2026-12-18";
  e.start_min = 840;
  e.end_min = 870;
  e.local = local;
  e.link = std::move(link);
  return e;
}

TEST(ScheduledNotice, ReadsObjectOrFiveValuesAndRefusesTheRest) {
  // The unknown member "extra" is ignored and the missing event is no error.
  auto object = scheduled_notice_from_json(Json::parse(R"({"key":"k","title":"t","body":"b","at":5,"extra":1})"));
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->event, std::nullopt);
  // The array form has to spell out the missing event as null.
  auto array = scheduled_notice_from_json(Json::parse(R"(["k","t","b",5,null])"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array.value(), object.value());

  // In order: an array without its fifth value, a fractional time, no time at all, an event with
  // members missing, and a bare string.
  for (const char* bad : {R"(["k","t","b",5])", R"({"key":"k","title":"t","body":"b","at":5.5})",
                          R"({"key":"k","title":"t","body":"b"})", R"({"key":"k","title":"t","body":"b","at":1,
                            "event":{"id":"e","title":"x","date":"d","startMin":1,"endMin":2}})",
                          R"("k")"})
    EXPECT_FALSE(scheduled_notice_from_json(Json::parse(bad)).ok()) << bad;
}

TEST(ScheduledNotice, LimitsAcceptTheMostAndRefuseOneMore) {
  // The 64 notices share one key, which shows that the limit counts entries before the scheduler
  // merges duplicates.
  std::vector<ScheduledNotice> most(64, ScheduledNotice{"k", "t", "b", 1, {}});
  EXPECT_TRUE(check_notice_limits(most, std::string(80, 'x')).ok());
  // 80 characters of three bytes each are still 80 characters.
  std::string chinese;
  // That makes 240 bytes, which a limit in bytes would refuse.
  for (int i = 0; i < 80; ++i) chinese += "会";
  EXPECT_TRUE(check_notice_limits({}, chinese).ok());

  auto too_many = most;
  too_many.push_back(most[0]);
  struct Case {
    std::vector<ScheduledNotice> notices;
    std::optional<std::string> label;
  };
  // Each case is one past a single limit and within the others: 65 notices, a key of 2049 bytes, a
  // title of 4097, a body of 8193 and a label of 81 characters. A refusal therefore points at one
  // check.
  const std::vector<Case> refused = {
      {too_many, std::nullopt},
      {{{std::string(2049, 'k'), "t", "b", 1, {}}}, std::nullopt},
      {{{"k", std::string(4097, 't'), "b", 1, {}}}, std::nullopt},
      {{{"k", "t", std::string(8193, 'b'), 1, {}}}, std::nullopt},
      {{}, chinese + "会"},
  };
  for (const auto& c : refused) {
    auto status = check_notice_limits(c.notices, c.label);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), texts::kTooLarge);
  }
}

TEST(ScheduledNotice, TheDesktopNoticeCarriesTheEventAndAJoinButtonOnlyForAMeeting) {
  EXPECT_EQ(notice_identifier("abc"), "calendar-" + sha256_hex("abc"));

  // The address sits inside a sentence and is followed by a comma, which must not become part of
  // the link.
  ScheduledNotice with_meeting{"k", "Standup", "Starts", 1,
                               event("e1", false, "Call at https://meet.google.com/abc-defg-hij, thanks")};
  auto notice = desktop_notice(with_meeting, "Join");
  EXPECT_EQ(notice.identifier, notice_identifier("k"));
  EXPECT_EQ(notice.user_info.at("link"), "https://meet.google.com/abc-defg-hij");
  // Compared as parsed JSON, so the layout of the written text does not matter.
  EXPECT_EQ(parse_json(notice.user_info.at("event")).value(), tray::tray_event_write(*with_meeting.event));
  EXPECT_EQ(notice.actions, (std::vector<notifications::NoticeAction>{{"join-meet", "Join"}}));

  // A web address that is no meeting: the event is kept, but there is neither a stored link nor a
  // button.
  ScheduledNotice plain{"k", "Standup", "Starts", 1, event("e1", false, "https://example.com/x")};
  notice = desktop_notice(plain, "Join");
  EXPECT_EQ(notice.user_info.at("link"), "");
  EXPECT_TRUE(notice.actions.empty());
  notice = desktop_notice({"k", "t", "b", 1, {}}, "Join");
  EXPECT_EQ(notice.user_info.at("event"), "");
}

// A scheduler on an injected clock that records what it posts and arms.
struct Harness {
  std::int64_t now = 1'000'000;
  std::vector<notifications::Notice> posted;
  // Holds the last value armed. nullopt means either that nothing was armed yet or that nothing is
  // pending.
  std::optional<std::int64_t> armed;
  // Read at each post, so a test can switch between failure and success as it goes.
  Status next_outcome = ok();
  NoticeScheduler scheduler{SchedulerHooks{[this] { return now; },
                                           [this](notifications::Notice n, std::function<void(Status)> done) {
                                             // Recorded before the outcome is reported, so failed
                                             // posts are counted too. The callback runs inside the
                                             // hook, which works because post_due() has released
                                             // its lock by then.
                                             posted.push_back(std::move(n));
                                             done(next_outcome);
                                           },
                                           [this](std::optional<std::int64_t> at) { armed = at; }}};
};

TEST(NoticeScheduler, KeepsThePendingSetInStepWithTheList) {
  Harness h;
  const ScheduledNotice a{"a", "A", "first", h.now + 60'000, {}}, b{"b", "B", "second", h.now + 120'000, {}};
  // One exactly at the present time and one a millisecond past: neither may become pending.
  const ScheduledNotice due_now{"c", "C", "now", h.now, {}}, old{"d", "D", "old", h.now - 1, {}};
  h.scheduler.apply({b, a, due_now, old});
  // The list named b first; the keys come back in order of time.
  EXPECT_EQ(h.scheduler.pending_keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(h.armed, a.at);

  // The later of two notices with one key wins.
  ScheduledNotice a_moved = a;
  a_moved.at = h.now + 180'000;
  // The key a occurs twice, at 60 and at 180 seconds. The last entry wins, which moves a behind b
  // at 120 seconds.
  h.scheduler.apply({a, b, a_moved});
  EXPECT_EQ(h.scheduler.pending_keys(), (std::vector<std::string>{"b", "a"}));

  // Both are due at this point. post_due() walks pending_ without sorting by time, so a is posted
  // first although b was due earlier.
  h.now = a_moved.at;
  h.scheduler.post_due();
  ASSERT_EQ(h.posted.size(), 2u);
  EXPECT_EQ(h.posted[0].body, "first");
  EXPECT_EQ(h.armed, std::nullopt);

  // An empty list withdraws everything still pending.
  h.now = 2'000'000;
  // The fresh notice x replaces a list whose notices were already posted, and the empty list then
  // takes x away.
  h.scheduler.apply({{"x", "X", "x", h.now + 1000, {}}});
  h.scheduler.apply({});
  EXPECT_TRUE(h.scheduler.pending_keys().empty());
  // Past x's time, so the count of two would grow if x were still pending.
  h.now += 5000;
  h.scheduler.post_due();
  EXPECT_EQ(h.posted.size(), 2u);
}

TEST(NoticeScheduler, AFailedPostIsPlacedAgainByTheNextList) {
  Harness h;
  const ScheduledNotice a{"a", "A", "first", h.now + 60'000, {}};
  h.scheduler.apply({a});
  h.now = a.at;
  h.next_outcome = fail("bus gone");
  // The failed outcome makes the callback remove a from registry_, so the next list treats it as
  // new.
  h.scheduler.post_due();
  h.now = a.at - 10'000;  // the clock went back: the notice is due again
  // Without the step back in time this list would drop a as already due, and the test could not
  // see it placed again.
  h.scheduler.apply({a});
  EXPECT_EQ(h.scheduler.pending_keys(), std::vector<std::string>{"a"});

  // A posted one that did not fail stays known: the same list adds nothing.
  h.next_outcome = ok();
  h.now = a.at;
  h.scheduler.post_due();
  h.now = a.at - 10'000;
  // This time registry_ still holds an equal a, so apply() sees no difference and leaves pending_
  // empty.
  h.scheduler.apply({a});
  EXPECT_TRUE(h.scheduler.pending_keys().empty());
}

TEST(NoticeService, DevelopmentRunsScheduleNothingAndLimitsComeFirst) {
  Harness h;
  // A null notifier makes this a development run on the same scheduler.
  NoticeService none(nullptr, h.scheduler);
  EXPECT_EQ(none.authorization(), "development");
  EXPECT_TRUE(none.schedule({{"a", "A", "a", h.now + 1000, {}}}, "Join").ok());
  EXPECT_TRUE(h.scheduler.pending_keys().empty());
  // The label was stored although the list was not.
  EXPECT_EQ(h.scheduler.meet_label(), "Join");
  EXPECT_EQ(none.test(std::nullopt, std::nullopt).error(), texts::kNotAllowed);
  // The same service would refuse for lack of permission as well; the size error has to win.
  EXPECT_EQ(none.test(std::string(4097, 't'), std::nullopt).error(), texts::kTooLarge);

  // One character over the limit. The call fails before the label is set, so "Join" remains.
  EXPECT_FALSE(none.schedule({}, std::string(81, 'x')).ok());
  EXPECT_EQ(h.scheduler.meet_label(), "Join");
  EXPECT_TRUE(none.schedule({}, "   ").ok());
  EXPECT_EQ(h.scheduler.meet_label(), "Join");
  // Both conditions count: a missing identifier or a development build is enough to turn
  // notifications off.
  EXPECT_FALSE(notifications_supported("", false));
  EXPECT_FALSE(notifications_supported("app.zarp.calendar", true));
  EXPECT_TRUE(notifications_supported("app.zarp.calendar", false));

  notifications::FakeNotifier fake;
  NoticeService service(&fake, h.scheduler);
  // A title of white space is treated like a missing one, so both default texts are used.
  ASSERT_TRUE(service.test(std::string(" \t"), std::nullopt).ok());
  EXPECT_EQ(fake.posted.at(0).title, texts::kTestTitle);
  EXPECT_EQ(fake.posted.at(0).body, texts::kTestBody);
  // The key is fixed, so repeated test notices share one identifier.
  EXPECT_EQ(fake.posted.at(0).identifier, notice_identifier("test"));
  // The fake now reports "denied", which test() must turn into the not-allowed error.
  fake.authorized = false;
  EXPECT_EQ(service.authorization(), "denied");
  EXPECT_EQ(service.test(std::nullopt, std::nullopt).error(), texts::kNotAllowed);
}

TEST(NoticeClicks, EachKindOfNoticeAndButtonDoesItsOneThing) {
  notifications::FakeNotifier fake;
  std::vector<std::string> seen;
  NoticeClickServices services{
      [&] { seen.push_back("present"); },
      [&](const std::string& name, Json payload) {
        // Some messages carry no object as payload, such as "island-settings"; for those the name
        // alone is recorded.
        seen.push_back(payload.is_object() ? name + " " + payload["id"].get<std::string>() : name);
      },
      [&](const std::string& url) { seen.push_back("open " + url); },
      [&](const std::string& session) { seen.push_back("agent " + session); }};
  const std::string meet = "https://zoom.us/j/123";
  // Built by desktop_notice() and then clicked, so what it writes into user_info is checked
  // against what the click handler reads.
  ASSERT_TRUE(fake.post(desktop_notice({"block", "t", "b", 1, event("blk", true, "join " + meet)}, "Join")).ok());
  ASSERT_TRUE(fake.post(desktop_notice({"event", "t", "b", 1, event("evt", false)}, "Join")).ok());
  ASSERT_TRUE(fake.post(desktop_notice({"test", "t", "b", 1, {}}, "Join")).ok());
  // Notices from other sources are written out by hand. They have no event, and their own
  // user_info entry decides what a click does.
  ASSERT_TRUE(fake.post({"agent-1", "t", "b", true, {{"agentSession", "s-1"}}, {}}).ok());
  // With an empty session there is nothing to go to, so the click is expected to do nothing at
  // all.
  ASSERT_TRUE(fake.post({"agent-2", "t", "b", true, {{"agentSession", ""}}, {}}).ok());
  ASSERT_TRUE(fake.post({"island-hot-key", "t", "b", false, {{kIslandSettingsKey, "island"}}, {}}).ok());
  ASSERT_TRUE(
      fake.post({"odd", "t", "b", true, {{"event", "{not json"}, {"link", "https://evil.example/x"}}, {}}).ok());

  struct Case {
    std::string identifier, action;
    std::vector<std::string> expected;
  };
  // The join action is also tried on notices without a meeting and on an identifier that was never
  // posted; none of these may open anything.
  const std::vector<Case> cases = {
      {notice_identifier("block"), "default", {"present", "tray-edit blk"}},
      {notice_identifier("block"), "join-meet", {"open " + meet}},
      {notice_identifier("event"), "default", {"present", "tray-open evt"}},
      {notice_identifier("event"), "join-meet", {}},
      {notice_identifier("test"), "default", {"present"}},
      {"agent-1", "default", {"agent s-1"}},
      {"agent-2", "default", {}},
      {"island-hot-key", "default", {"present", "island-settings"}},
      {"odd", "default", {"present"}},
      {"odd", "join-meet", {}},
      {"unknown", "join-meet", {}},
  };
  for (const auto& c : cases) {
    // The services append to one shared list, so it is emptied before each click.
    seen.clear();
    handle_notice_click(fake, services, c.identifier, c.action);
    EXPECT_EQ(seen, c.expected) << c.identifier << " " << c.action;
  }
}

}  // namespace
}  // namespace zarp::notify
