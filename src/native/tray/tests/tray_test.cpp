// The tray's state, refresh, actions and commands with the native stand-in.
#include <gtest/gtest.h>

#include "fake_app.h"
#include "zarp/island/fake_native.h"
#include "zarp/tray/tray.h"

namespace zarp::tray {
namespace {

namespace tz = calendar::tz;
using testing::FakeApp;

TimePoint at_utc(const char* text) {
  // Only the whole seconds of the parsed instant are used; a fraction in the text would be
  // dropped.
  auto instant = tz::parse_rfc3339(text).value();
  return std::chrono::time_point_cast<std::chrono::milliseconds>(instant.seconds);
}

// Icon calls are logged in the order they arrive, so a test can check the sequence of a refresh
// and not just its result. The flag makes the tooltip call fail before it logs anything.
struct IconLog {
  std::vector<std::string> ops;
  bool fail_tooltip = false;
};

struct TrayFixture : ::testing::Test {
  void SetUp() override { native_fake::reset(); }

  TrayServices services() {
    TrayServices s;
    // The clock is read from the fixture on each call, which lets a test move the time after the
    // Tray has been built.
    s.now = [this] { return now; };
    // With UTC as the zone, minutes in an event equal UTC wall time: 840 is 14:00 UTC.
    s.zone = [] { return tz::find_zone("UTC"); };
    // Three answers are possible: no value when the window does not exist, false when it is
    // hidden, true when it is visible. toggle_window tells the first two apart by creating the
    // window or focusing it.
    s.window_visible = [this](const std::string& label) -> std::optional<bool> {
      if (label != "tray" || !tray_window) return std::nullopt;
      return *tray_window;
    };
    s.show_main = [this](shell::App&) { shown_main++; };
    s.report = [this](const std::string& line) { reports.push_back(line); };
    return s;
  }
  // The callbacks hold a pointer to the fixture, so the log and the failure flag can be changed
  // after the icon has been handed to install.
  TrayIcon icon() {
    return TrayIcon{[this](const std::string& t) -> Status {
                      if (log.fail_tooltip) return fail("no tray host");
                      log.ops.push_back("tooltip " + t);
                      return ok();
                    },
                    [this](const std::string& t) -> Status {
                      log.ops.push_back("title " + t);
                      return ok();
                    },
                    [this](bool v) -> Status {
                      log.ops.push_back(v ? "show" : "hide");
                      return ok();
                    },
                    [this] { log.ops.push_back("layout"); }};
  }
  // The date is fixed to the day of the fixture's clock. An event from 840 to 900 is therefore in
  // progress at the default time of 14:20:30, with 39 whole minutes left.
  static TrayEvent event(const std::string& id, std::uint32_t start, std::uint32_t end) {
    TrayEvent e;
    e.id = id;
    e.title = "Event " + id;
    e.date = "2025-06-02";
    e.start_min = start;
    e.end_min = end;
    return e;
  }
  // Label and payload are joined in one string, so a test can compare or count the events of one
  // name without taking the records apart.
  std::vector<std::string> events_named(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : app.emitted_copy())
      if (e.event == name) out.push_back(e.label + " " + dump_json(e.payload));
    return out;
  }

  FakeApp app;
  TimePoint now = at_utc("2025-06-02T14:20:30Z");
  std::optional<bool> tray_window;
  int shown_main = 0;
  std::vector<std::string> reports;
  IconLog log;
};

// Before install, set_upcoming succeeds without any native call, while the preferences and the
// plugin timer are refused with kNotInstalled.
TEST_F(TrayFixture, BeforeSetUpTheSnapshotIsEmptyAndTheCommandsSaySo) {
  Tray tray(services());
  EXPECT_EQ(dump_json(tray.snapshot()), R"({"focus":null,"upcoming":[],"pluginFocus":null})");
  EXPECT_EQ(tray.set_preferences(true, true, std::nullopt, std::nullopt).error(), errors::kNotInstalled);
  EXPECT_EQ(tray.set_plugin_focus(std::nullopt).error(), errors::kNotInstalled);
  EXPECT_TRUE(tray.set_upcoming(event("a", 0, 60), {}).ok());
  EXPECT_TRUE(native_fake::calls().empty());
}

TEST_F(TrayFixture, TheSameAgendaTwiceSendsNothingTheSecondTime) {
  Tray tray(services());
  tray.install(app, icon());
  // Snapshots are sent to the tray window just while it is visible, so without this line the event
  // counts below would stay at zero.
  tray_window = true;
  ASSERT_TRUE(tray.set_upcoming(event("a", 840, 900), {event("b", 900, 960)}).ok());
  EXPECT_EQ(native_fake::texts_of("zarp_tray_update").size(), 1u);
  EXPECT_EQ(events_named("tray-snapshot").size(), 1u);
  // The count of icon calls is kept to show that the second, equal agenda does not even touch the
  // icon.
  const auto ops = log.ops.size();

  ASSERT_TRUE(tray.set_upcoming(event("a", 840, 900), {event("b", 900, 960)}).ok());
  EXPECT_EQ(native_fake::texts_of("zarp_tray_update").size(), 1u);
  EXPECT_EQ(events_named("tray-snapshot").size(), 1u);
  EXPECT_EQ(log.ops.size(), ops);

  // The same events in another order are a change.
  ASSERT_TRUE(tray.set_upcoming(event("a", 840, 900), {event("c", 960, 990), event("b", 900, 960)}).ok());
  ASSERT_TRUE(tray.set_upcoming(event("a", 840, 900), {event("b", 900, 960), event("c", 960, 990)}).ok());
  // One update from the first agenda and one for each of the two changed lists; the repeated
  // agenda added none.
  EXPECT_EQ(native_fake::texts_of("zarp_tray_update").size(), 3u);
  // A hidden tray window gets no snapshot.
  tray_window = false;
  ASSERT_TRUE(tray.set_upcoming(std::nullopt, {}).ok());
  // The three snapshots belong to the three changes made while the window was visible; clearing
  // the agenda while it is hidden adds no fourth.
  EXPECT_EQ(events_named("tray-snapshot").size(), 3u);
}

// A plain web address is replaced by null. A meeting address is picked out of the text around it,
// and the comma that follows is not taken as part of it.
TEST_F(TrayFixture, OnlyMeetingLinksAreKept) {
  Tray tray(services());
  tray.install(app, icon());
  TrayEvent web = event("a", 840, 900);
  web.link = "https://example.com/agenda";
  TrayEvent meet = event("b", 900, 960);
  meet.link = "notes https://meet.google.com/abc-defg-hij, see you";
  ASSERT_TRUE(tray.set_upcoming(web, {meet}).ok());
  const Json snapshot = tray.snapshot();
  EXPECT_EQ(snapshot["focus"]["link"], nullptr);
  EXPECT_EQ(snapshot["upcoming"][0]["link"], "https://meet.google.com/abc-defg-hij");
}

// The log must match exactly, so install itself makes no icon calls; the eight entries are two
// refreshes of four, one for each setter.
TEST_F(TrayFixture, TheRefreshSendsThePanelDataAndSetsTheTitle) {
  Tray tray(services());
  tray.install(app, icon());
  ASSERT_TRUE(tray.set_preferences(true, true, "time", "en").ok());
  ASSERT_TRUE(tray.set_upcoming(event("a", 840, 900), {event("b", 900, 960)}).ok());
  const Json data = parse_json(native_fake::texts_of("zarp_tray_update").back()).value();
  EXPECT_EQ(data["locale"], "en");
  // The panel gets a computed instant besides the event: 840 minutes on the date, in UTC, is
  // 14:00.
  EXPECT_EQ(data["focus"]["startMs"], at_utc("2025-06-02T14:00:00Z").time_since_epoch().count());
  EXPECT_EQ(data["upcoming"][0]["id"], "b");
  EXPECT_EQ(data["pluginFocus"], nullptr);
  // With no event the title is empty and the tooltip falls back to the program's name. After the
  // agenda arrives both carry the same countdown.
  EXPECT_EQ(log.ops, (std::vector<std::string>{"tooltip Zarp Calendar", "title ", "show", "layout", "tooltip 39m left",
                                               "title 39m left", "show", "layout"}));

  // An ended focus is cleared by the next refresh; the title falls back.
  now = at_utc("2025-06-02T15:00:00Z");
  log.ops.clear();
  tray.refresh();
  EXPECT_EQ(tray.snapshot()["focus"], nullptr);
  EXPECT_EQ(log.ops.front(), "tooltip Zarp Calendar");
}

// Docking also hides a visible tray window, not just the icon. After undocking the last entry is
// "layout", the final step of a full refresh.
TEST_F(TrayFixture, DockingHidesTheIconAndPreferencesCanHideIt) {
  Tray tray(services());
  tray.install(app, icon());
  tray_window = true;
  tray.set_island_docked(true);
  EXPECT_EQ(log.ops.back(), "hide");
  EXPECT_EQ(app.window_ops, std::vector<std::string>{"hide tray"});
  tray.set_island_docked(false);
  EXPECT_EQ(log.ops.back(), "layout");

  ASSERT_TRUE(tray.set_preferences(false, true, std::nullopt, std::nullopt).ok());
  EXPECT_EQ(log.ops.back(), "hide");
  EXPECT_EQ(native_fake::texts_of("zarp_tray_hide").size(), 1u);
}

TEST_F(TrayFixture, PreferenceWordsAreMatchedExactly) {
  Tray tray(services());
  tray.install(app, icon());
  ASSERT_TRUE(tray.set_upcoming(event("a", 840, 900), {}).ok());
  // Neither word is recognised: "Full" differs in case and "en-US" is not "en". The call still
  // succeeds, with the time style and Chinese in their place.
  ASSERT_TRUE(tray.set_preferences(true, true, "Full", "en-US").ok());  // style time, Chinese
  // A refresh ends with title, show and layout, so the title is the third entry from the end.
  EXPECT_EQ(log.ops[log.ops.size() - 3], "title 剩 39m");
  EXPECT_EQ(parse_json(native_fake::texts_of("zarp_tray_update").back()).value()["locale"], "zh");
  ASSERT_TRUE(tray.set_preferences(true, true, "full", "en").ok());
  EXPECT_EQ(log.ops[log.ops.size() - 3], "title Event a · 39 min left");
}

// A missing status item is a normal state and not a failure: the agenda is accepted, nothing goes
// to the panel and nothing is reported.
TEST_F(TrayFixture, WithoutAStatusItemTheRefreshSendsNothing) {
  Tray tray(services());
  tray.install(app, std::nullopt);
  ASSERT_TRUE(tray.set_upcoming(event("a", 840, 900), {}).ok());
  EXPECT_TRUE(native_fake::texts_of("zarp_tray_update").empty());
  EXPECT_TRUE(reports.empty());
}

// The tooltip is the first of the icon calls, so when it fails the log stays empty: title, show
// and layout are not tried.
TEST_F(TrayFixture, AFailedIconOperationIsReportedAndEndsTheRefresh) {
  Tray tray(services());
  tray.install(app, icon());
  log.fail_tooltip = true;
  tray.refresh();
  EXPECT_EQ(reports, std::vector<std::string>{"无法更新菜单栏: no tray host"});
  EXPECT_TRUE(log.ops.empty());
}

TEST_F(TrayFixture, PanelActionsBecomeEvents) {
  Tray tray(services());
  tray.install(app, icon());
  TrayEvent both = event("x", 840, 900);
  // The copy has the same id but another title, so the payload reveals which of the two lists was
  // searched first.
  TrayEvent later = both;
  later.title = "later copy";
  ASSERT_TRUE(tray.set_upcoming(both, {later}).ok());
  PluginFocus timer;
  timer.plugin_id = "zarp.pomodoro";
  timer.contribution_id = "tray";
  timer.instance_id = "t1";
  timer.title = "";
  timer.status = "paused";
  timer.remaining_ms = 60'000;
  // Stored without a workspace epoch, so the key that messages must name is plain "t1".
  ASSERT_TRUE(tray.set_plugin_focus(timer).ok());

  tray_callback(R"({"action":"open-event","eventId":"x"})");  // before set-up of the program's tray: nothing
  EXPECT_TRUE(app.emitted_copy().empty());

  // Ten messages lead to five events. The missing event id only brings up the main window, and the
  // last four, from plugin-finish on, are dropped: a key for another epoch, a plugin action
  // without a key, an unknown action, and JSON that is not an object.
  tray.on_message(R"({"action":"open-event","eventId":"x"})");
  tray.on_message(R"({"action":"focus","eventId":"missing"})");
  tray.on_message(R"({"action":"capture"})");
  tray.on_message(R"({"action":"settings"})");
  tray.on_message(R"({"action":"pomodoro-pause"})");
  tray.on_message(R"({"action":"plugin-pause","text":"t1"})");
  tray.on_message(R"({"action":"plugin-finish","text":"3:t1"})");
  tray.on_message(R"({"action":"plugin-stop"})");
  tray.on_message(R"({"action":"unknown"})");
  tray.on_message(R"(["open"])");

  const auto emitted = app.emitted_copy();
  ASSERT_EQ(emitted.size(), 5u);
  EXPECT_EQ(emitted[0].event, "tray-open");
  EXPECT_EQ(emitted[0].payload["title"], "Event x");  // the stored focus, not the upcoming copy
  EXPECT_EQ(emitted[1].event, "tray-capture");
  EXPECT_EQ(emitted[1].payload, "");
  EXPECT_EQ(emitted[2].event, "tray-settings");
  const char* pause =
      R"({"pluginId":"zarp.pomodoro","contributionId":"tray","instanceId":"t1","workspaceEpoch":null,"command":"pause"})";
  EXPECT_EQ(emitted[3].label, "main");
  // The built-in pomodoro action needs no key and gives the same payload as the plugin action that
  // names "t1".
  EXPECT_EQ(dump_json(emitted[3].payload), pause);
  EXPECT_EQ(dump_json(emitted[4].payload), pause);
  EXPECT_EQ(shown_main, 3);  // open-event, the focus without an event, settings

  // Quit asks for exit code 0, and the event id sent with it makes no difference.
  tray.on_message(R"({"action":"quit","eventId":"x"})");
  EXPECT_EQ(app.exit_requests_copy(), std::vector<int>{0});
}

// Toggling covers the window's states in turn: missing, it is created; hidden, it is focused. In
// between, tray_action hides the visible window even though its action name is unknown.
TEST_F(TrayFixture, TheWebPagesActionHidesTheTrayWindowAndTheStatusItemTogglesIt) {
  Tray tray(services());
  tray.install(app, icon());
  tray.toggle_window();
  EXPECT_EQ(app.window_ops, std::vector<std::string>{"create tray"});
  tray_window = true;
  tray.tray_action("no-such-action", std::nullopt, std::nullopt);
  EXPECT_EQ(app.window_ops.back(), "hide tray");
  tray_window = false;
  tray.toggle_window();
  EXPECT_EQ(app.window_ops.back(), "focus tray");
}

// With the native surfaces on, a click on the status item toggles the native
// panel at the icon's place and opens no window; with them off, the web page
// stands in.
TEST_F(TrayFixture, TheStatusItemTogglesTheNativePanelAtItsPlaceOrTheWebPageWithoutIt) {
  TrayServices with_panel = services();
  with_panel.native_panel = true;
  Tray tray(std::move(with_panel));
  tray.install(app, icon());
  // The icon's rectangle goes to the native side as JSON, which is how the panel learns where to
  // open.
  tray.status_item_clicked(ZarpScreenRect{1800, 0, 24, 32});
  EXPECT_EQ(native_fake::texts_of("zarp_tray_toggle"),
            std::vector<std::string>{R"({"x":1800,"y":0,"width":24,"height":32})"});
  EXPECT_TRUE(app.window_ops.empty());

  Tray web(services());
  web.install(app, icon());
  web.status_item_clicked(ZarpScreenRect{1800, 0, 24, 32});
  // The native call log is shared by both trays, so a count still at one shows that the second
  // tray made no such call.
  EXPECT_EQ(native_fake::texts_of("zarp_tray_toggle").size(), 1u);
  EXPECT_EQ(app.window_ops, std::vector<std::string>{"create tray"});
}

// Unlike the agenda, a timer equal to the stored one still causes an update.
TEST_F(TrayFixture, APluginTimerIsStoredEvenUnchangedAndNullClearsIt) {
  Tray tray(services());
  tray.install(app, icon());
  PluginFocus timer;
  timer.title = "Write";
  timer.status = "running";
  timer.remaining_ms = 60'000;
  // A running timer without a deadline does not pass plugin_focus_valid. It sends no update, which
  // is why the count further down is two and not three.
  EXPECT_EQ(tray.set_plugin_focus(timer).error(), errors::kInvalidTimer);
  timer.deadline = now.time_since_epoch().count() + 60'000;
  ASSERT_TRUE(tray.set_plugin_focus(timer).ok());
  ASSERT_TRUE(tray.set_plugin_focus(timer).ok());
  EXPECT_EQ(native_fake::texts_of("zarp_tray_update").size(), 2u);
  // Entry 1 is the title from the first accepted timer. No language was set, so it is in Chinese,
  // and 60'000 ms make exactly one minute.
  EXPECT_EQ(log.ops[1], "title 剩 1m");
  ASSERT_TRUE(tray.set_plugin_focus(std::nullopt).ok());
  EXPECT_EQ(tray.snapshot()["pluginFocus"], nullptr);
}

}  // namespace
}  // namespace zarp::tray
