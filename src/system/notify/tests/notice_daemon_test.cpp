// The reminders against a notification daemon on a private bus
// (platform/notifications/tests/with_notification_daemon.sh): what reaches
// the daemon is read from the calls it records, the clock is injected, and
// clicks come from the daemon's own signals.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "zarp/notify/notice_clicks.h"
#include "zarp/notify/notice_scheduler.h"
#include "zarp/notify/notice_service.h"

namespace zarp::notify {
namespace {

// Calls the mock's own control interface, not the notification one. The caller owns the reply and
// must unref it; a failed call marks the test failed and returns null, so callers check for that
// before reading.
GVariant* call_mock(const char* method, GVariant* args) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                "org.freedesktop.DBus.Mock", method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return reply;
}

struct NotifyCall {
  // The id of the shown notice that this call replaces; 0 asks for a new one.
  std::uint32_t replaces = 0;
  std::string title, body;
  std::vector<std::string> actions;
};

// The Notify calls the daemon received since the last clear.
std::vector<NotifyCall> notify_calls() {
  std::vector<NotifyCall> out;
  // The reply is a tuple holding one array, and each entry of that array pairs a timestamp with
  // the call's arguments, hence child 0 here and child 1 below.
  GVariant* calls = call_mock("GetMethodCalls", g_variant_new("(s)", "Notify"));
  if (calls == nullptr) return out;
  GVariant* list = g_variant_get_child_value(calls, 0);
  for (gsize i = 0; i < g_variant_n_children(list); ++i) {
    GVariant* call = g_variant_get_child_value(list, i);
    GVariant* args = g_variant_get_child_value(call, 1);
    // Each argument comes boxed in a variant. This unboxes the nth one and returns a reference
    // that the caller must drop. In Notify, position 1 is the replaced id, 3 the title, 4 the body
    // and 5 the actions.
    auto arg = [&](gsize n) {
      GVariant* boxed = g_variant_get_child_value(args, n);
      GVariant* value = g_variant_get_variant(boxed);
      g_variant_unref(boxed);
      return value;
    };
    NotifyCall c;
    GVariant* v = arg(1);
    c.replaces = g_variant_get_uint32(v);
    g_variant_unref(v);
    v = arg(3);
    c.title = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    v = arg(4);
    c.body = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    // Actions are a flat list that alternates id and label, so one button gives two strings.
    v = arg(5);
    for (gsize k = 0; k < g_variant_n_children(v); ++k) {
      GVariant* s = g_variant_get_child_value(v, k);
      c.actions.emplace_back(g_variant_get_string(s, nullptr));
      g_variant_unref(s);
    }
    g_variant_unref(v);
    out.push_back(std::move(c));
    g_variant_unref(args);
    g_variant_unref(call);
  }
  g_variant_unref(list);
  g_variant_unref(calls);
  return out;
}

// Counts calls to any method and not just Notify, so a zero shows that the daemon was left alone
// altogether.
std::size_t all_calls() {
  GVariant* calls = call_mock("GetCalls", nullptr);
  if (calls == nullptr) return 0;
  GVariant* list = g_variant_get_child_value(calls, 0);
  const std::size_t n = g_variant_n_children(list);
  g_variant_unref(list);
  g_variant_unref(calls);
  return n;
}

// The number the daemon gives the next new notice: it counts up over the
// whole run, so ask it with a notice of our own.
std::uint32_t next_daemon_id() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // The probe uses up an id itself, hence the + 1 at the end: if it gets 7, the next new notice
  // gets 8. It is also recorded as a Notify call, so a test must clear the calls afterwards or
  // count it.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "probe", 0u, "", "probe", "", nullptr, nullptr, -1), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  std::uint32_t id = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
  }
  return id + 1;
}

void clear_calls() {
  if (GVariant* r = call_mock("ClearCalls", nullptr)) g_variant_unref(r);
}

// Makes the daemon send a signal with two arguments. The mock wants them boxed in an array of
// variants, with the real types named in signature. Freshly made values are floating, so adding
// them to the builder takes them over and the caller has nothing to free.
void emit(const char* signal, const char* signature, GVariant* first, GVariant* second) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&args, "v", first);
  g_variant_builder_add(&args, "v", second);
  if (GVariant* r =
          call_mock("EmitSignal", g_variant_new("(sssav)", "org.freedesktop.Notifications", signal, signature, &args)))
    g_variant_unref(r);
}

// Signals are delivered only while the main context runs, so a test must spin before it looks at
// results. Waits about ms in steps of 10: 300 gives 30 rounds, each draining what is ready without
// blocking.
void spin(int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {}
    g_usleep(10'000);
  }
}

// A local event, which is why a click on its reminder leads to "tray-edit" in the click test.
tray::TrayEvent block(std::optional<std::string> link) {
  tray::TrayEvent e;
  e.id = "blk-7";
  e.title = "Write";
  e.date = "2026-12-18";
  e.start_min = 840;
  e.end_min = 900;
  e.local = true;
  e.link = std::move(link);
  return e;
}

// Runs the real desktop notifier under a scheduler whose clock is the member now. Posting is
// synchronous and the arm hook does nothing, so a notice goes out just when a test calls
// advance_to(). The notifier is declared first because the scheduler and the service use it and
// must be destroyed before it.
class NoticeDaemon : public ::testing::Test {
 protected:
  void SetUp() override { clear_calls(); }

  std::unique_ptr<notifications::Notifier> notifier = notifications::make_desktop_notifier("Zarp Calendar");
  std::int64_t now = 1'800'000'000'000;
  NoticeScheduler scheduler{
      SchedulerHooks{[this] { return now; },
                     [this](notifications::Notice n, std::function<void(Status)> done) { done(notifier->post(n)); },
                     [](std::optional<std::int64_t>) {}}};
  NoticeService service{notifier.get(), scheduler};

  // The time is relative to the clock at this call, so a notice built after advance_to() lies
  // later than one built before it with the same in_ms.
  ScheduledNotice notice(const std::string& key, std::int64_t in_ms, std::optional<tray::TrayEvent> e = {}) {
    return {key, "Title " + key, "Body " + key, now + in_ms, std::move(e)};
  }
  // Does the alarm's work: moves the clock, then posts what has become due.
  void advance_to(std::int64_t at) {
    now = at;
    scheduler.post_due();
  }
};

TEST_F(NoticeDaemon, TheSameListTwiceCallsNothingAndEachNoticeShowsOnceAtItsTime) {
  EXPECT_EQ(service.authorization(), "authorized");
  // Drops whatever the authorization question may have sent, so the counts below cover scheduling
  // alone.
  clear_calls();
  const auto list = std::vector{notice("a", 60'000), notice("b", 120'000)};
  ASSERT_TRUE(service.schedule(list, std::nullopt).ok());
  ASSERT_TRUE(service.schedule(list, std::nullopt).ok());
  EXPECT_EQ(all_calls(), 0u);  // nothing is shown before its time

  advance_to(list[0].at);
  auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Title a");
  clear_calls();
  // The clock now equals a's time, so a is no longer accepted from the list, while b is unchanged
  // and stays pending. The next advance must therefore show b alone.
  ASSERT_TRUE(service.schedule(list, std::nullopt).ok());
  advance_to(list[1].at);
  calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Title b");
  EXPECT_EQ(all_calls(), 1u);
}

TEST_F(NoticeDaemon, OneChangedBodyGivesOneNoticeAndAMovedOneReplacesTheShownOne) {
  auto list = std::vector{notice("a", 60'000), notice("b", 120'000)};
  ASSERT_TRUE(service.schedule(list, std::nullopt).ok());
  list[1].body = "Moved room";
  ASSERT_TRUE(service.schedule(list, std::nullopt).ok());
  EXPECT_EQ(all_calls(), 0u);
  // Both notices fall due in the one advance below and a is posted first, so a takes the next id
  // and b the one after: if the next is 4, b gets 5.
  const std::uint32_t shown_b = next_daemon_id() + 1;
  clear_calls();
  advance_to(list[1].at);
  auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].body, "Moved room");

  // The event moved later: its reminder comes again and takes the shown one's place.
  clear_calls();
  // The key is unchanged, so the identifier is too, and the notifier can name the shown notice as
  // the one to replace. The 30 seconds count from b's old time, which is now.
  list = {notice("b", 30'000)};
  list[0].body = "Later";
  ASSERT_TRUE(service.schedule(list, std::nullopt).ok());
  advance_to(list[0].at);
  calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].replaces, shown_b);
  EXPECT_EQ(calls[0].body, "Later");
}

TEST_F(NoticeDaemon, AListWithdrawsWhatItNoLongerHolds) {
  // c is due at this very moment, which is already too late to be scheduled.
  ASSERT_TRUE(service.schedule({notice("a", 60'000), notice("b", 90'000), notice("c", 0)}, std::nullopt).ok());
  ASSERT_TRUE(service.schedule({notice("b", 90'000)}, std::nullopt).ok());
  // This passes the times of both a and b, so a stays away because it was withdrawn and not
  // because it is early.
  advance_to(now + 100'000);
  auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Title b");
  clear_calls();
  ASSERT_TRUE(service.schedule({notice("d", 60'000)}, std::nullopt).ok());
  // The empty list withdraws d before its time comes.
  ASSERT_TRUE(service.schedule({}, std::nullopt).ok());
  advance_to(now + 100'000);
  EXPECT_EQ(all_calls(), 0u);
}

TEST_F(NoticeDaemon, TheJoinButtonCarriesTheLatestLabel) {
  const std::string meet = "https://meet.google.com/abc-defg-hij";
  // The label changes while m stays the same. It is kept in the scheduler and not in the notice,
  // so the second label reaches the pending m, and the blank third one leaves it in place.
  ASSERT_TRUE(service.schedule({notice("m", 60'000, block(meet))}, std::string("Join call")).ok());
  ASSERT_TRUE(service
                  .schedule({notice("m", 60'000, block(meet)), notice("plain", 60'000, block(std::nullopt))},
                            std::string("进入会议"))
                  .ok());
  ASSERT_TRUE(service
                  .schedule({notice("m", 60'000, block(meet)), notice("plain", 60'000, block(std::nullopt))},
                            std::string("   "))
                  .ok());
  advance_to(now + 60'000);
  auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 2u);
  // Both notices share one time, so they are told apart by title and not by order.
  for (const auto& call : calls) {
    if (call.title == "Title m")
      EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "Open", "join-meet", "进入会议"}));
    else EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "Open"}));
  }
}

TEST_F(NoticeDaemon, ClicksFromTheDaemonOpenTheEditorOrTheMeetingAndACloseDoesNothing) {
  // The services just write down what they were asked to do, so the order of the steps is tested
  // as well.
  std::vector<std::string> seen;
  NoticeClickServices services{
      [&] { seen.push_back("present"); },
      [&](const std::string& name, Json payload) { seen.push_back(name + " " + payload["id"].get<std::string>()); },
      [&](const std::string& url) { seen.push_back("open " + url); }, [&](const std::string&) {}};
  notifier->set_activation_handler([&](const std::string& identifier, const std::string& action) {
    handle_notice_click(*notifier, services, identifier, action);
  });
  const std::string meet = "https://meet.google.com/abc-defg-hij";
  // Asked before posting, so that the signals below can name the reminder by its id.
  const std::uint32_t id = next_daemon_id();
  ASSERT_TRUE(service.schedule({notice("m", 1000, block("Room 4, " + meet))}, std::nullopt).ok());
  advance_to(now + 1000);
  ASSERT_EQ(notify_calls().size(), 2u);  // the probe and the reminder

  // The link text was "Room 4, " and the address; just the address may be opened.
  emit("ActionInvoked", "us", g_variant_new_uint32(id), g_variant_new_string("join-meet"));
  spin(300);
  EXPECT_EQ(seen, std::vector<std::string>{"open " + meet});
  seen.clear();
  // The window has to be presented before the editor is asked for.
  emit("ActionInvoked", "us", g_variant_new_uint32(id), g_variant_new_string("default"));
  spin(300);
  EXPECT_EQ(seen, (std::vector<std::string>{"present", "tray-edit blk-7"}));
  seen.clear();
  // A close is not a click. Spinning first gives the signal time to arrive, so the empty list
  // means it was ignored.
  emit("NotificationClosed", "uu", g_variant_new_uint32(id), g_variant_new_uint32(2));
  spin(300);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace zarp::notify
