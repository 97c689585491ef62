// The activity watcher over a stand-in clock, desktop and page reader, on
// real store files: adjoining rows, ongoing rows written every 30 s, away
// periods cut back to the last input, gaps, pausing, clearing, the browser
// rules for titles and sites, and the thread's start and stop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <thread>

#include "zarp/base/wall_clock.h"
#include "zarp/usage/activity_store.h"
#include "zarp/usage/usage_watcher.h"

namespace zarp::usage {
namespace {

using namespace std::chrono_literals;
using Front = activity::FrontApplication;

struct Desk {
  std::int64_t now = 1'000'000'000;
  std::int64_t idle = 0;
  std::optional<Front> front;
  WatcherWorld world() {
    WatcherWorld w;
    w.now_ms = [this] { return now; };
    w.probe.idle_ms = [this] { return std::optional<std::int64_t>(idle); };
    w.probe.front = [this] { return front; };
    return w;
  }
};

struct RecordingReader {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> sent;
  PageReaderStart start() {
    return [this]() -> Result<PageReader> {
      PageReader reader;
      reader.send = [this](const std::string& line) -> Status {
        sent.push_back(line);
        return ok();
      };
      reader.receive = [this](std::chrono::milliseconds) -> std::optional<std::string> {
        if (answers.empty()) return std::nullopt;
        auto next = answers.front();
        answers.pop_front();
        return next;
      };
      reader.stop = [] {};
      return reader;
    };
  }
};

class Watcher : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarp-watcher-XXXXXX";
    root = mkdtemp(pattern);
    folder = root / "usage" / "0123456789abcdef";
    tracker.state.store_folder = folder;
    tracker.state.enabled = true;
    tracker.state.preferences.allowed = true;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // `count` ticks 2 s apart, the first at the current time.
  void ticks(UsageWatcher& watcher, int count) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) desk.now += 2'000;
      watcher.tick();
    }
  }
  ActivityRange stored() {
    auto range = read_activity_range(folder, 0, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(range.ok()) << range.error();
    return range.ok() ? *range : ActivityRange{};
  }

  std::filesystem::path root, folder;
  Tracker tracker;
  Desk desk;
  RecordingReader reader;
};

TEST_F(Watcher, SwitchesAdjoinOngoingRowsAreWrittenEveryThirtySecondsAndAwayTimeIsCutBack) {
  UsageWatcher watcher(tracker, desk.world(), reader.start());
  const std::int64_t t0 = desk.now;
  desk.front = Front{"Editor", "Gedit", "notes.txt", 10};
  ticks(watcher, 2);
  desk.now += 2'000;
  desk.front = Front{"Terminal", "XTerm", "bash", 11};
  watcher.tick();
  auto rows = stored().window;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (WindowInterval{t0, t0 + 2'000, "Editor", "Gedit", "", ""})) << "titles are off";
  EXPECT_EQ(rows[1].start, t0 + 2'000) << "the second row starts where the first ended";

  // An ongoing row: its end reaches the store at most every 30 s.
  ticks(watcher, 1 + 10);
  EXPECT_EQ(stored().window[1].end, t0 + 4'000);
  ticks(watcher, 1 + 5);  // t0 + 34 s: 30 s after the insert
  EXPECT_EQ(stored().window[1].end, t0 + 34'000);

  // Three minutes without input: the terminal row ends at the last input and
  // an away row begins there.
  while (desk.now < t0 + 298'000) ticks(watcher, 2);
  desk.now = t0 + 300'000;
  desk.idle = 200'000;
  watcher.tick();
  ActivityRange range = stored();
  EXPECT_EQ(range.window[1].end, t0 + 100'000);
  ASSERT_EQ(range.away.size(), 1u);
  EXPECT_EQ(range.away[0], (AwayInterval{t0 + 100'000, t0 + 300'000}));
  EXPECT_TRUE(tracker.state.recording);
  EXPECT_FALSE(tracker.state.current.has_value()) << "away: recording, but no application";

  // Input again: the away row ends now and a new window row begins now.
  desk.now += 2'000;
  desk.idle = 0;
  desk.front = Front{"Editor", "Gedit", "notes.txt", 10};
  watcher.tick();
  range = stored();
  EXPECT_EQ(range.away[0].end, t0 + 302'000);
  ASSERT_EQ(range.window.size(), 3u);
  EXPECT_EQ(range.window[2].start, t0 + 302'000);
  EXPECT_EQ(tracker.state.current, "Editor");

  // A later away period whose last input lies inside the previous one starts
  // where that one ended.
  desk.now += 2'000;
  desk.idle = 250'000;
  watcher.tick();
  range = stored();
  ASSERT_EQ(range.away.size(), 2u);
  EXPECT_EQ(range.away[1].start, t0 + 302'000);
  EXPECT_EQ(range.window[2].end, t0 + 302'000) << "cut back, never before its own start";
}

TEST_F(Watcher, AGapBetweenTicksIsNotCounted) {
  UsageWatcher watcher(tracker, desk.world(), reader.start());
  const std::int64_t t0 = desk.now;
  desk.front = Front{"Editor", "Gedit", "", 10};
  ticks(watcher, 3);
  desk.now += 3'600'000;  // the computer slept for an hour
  watcher.tick();
  desk.now += 2'000;
  watcher.tick();
  const auto rows = stored().window;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].end, t0 + 4'000) << "closed at its last end";
  EXPECT_EQ(rows[1].start, t0 + 4'000 + 3'600'000);

  // A clock set back is a gap too.
  desk.now -= 60'000;
  watcher.tick();
  EXPECT_EQ(stored().window.size(), 3u);
}

TEST_F(Watcher, PausingEndsTheRowsAndAClearedStoreGetsNewRows) {
  UsageWatcher watcher(tracker, desk.world(), reader.start());
  const std::int64_t t0 = desk.now;
  desk.front = Front{"Editor", "Gedit", "", 10};
  ticks(watcher, 3);
  tracker.state.preferences.paused = true;
  desk.now += 2'000;
  watcher.tick();
  EXPECT_FALSE(watcher.interval_open());
  EXPECT_FALSE(tracker.state.recording);
  EXPECT_FALSE(tracker.state.current.has_value());
  ASSERT_EQ(stored().window.size(), 1u);
  EXPECT_EQ(stored().window[0].end, t0 + 4'000) << "ends at the last tick";

  tracker.state.preferences.paused = false;
  desk.now += 2'000;
  watcher.tick();
  ASSERT_EQ(stored().window.size(), 2u);
  EXPECT_EQ(stored().window[1].start, t0 + 8'000);

  // Cleared while a row is open: the next tick starts a new row instead of
  // extending the deleted one.
  ASSERT_TRUE(clear_activity(folder, tracker).ok());
  ticks(watcher, 1 + 20);
  watcher.finish();
  const auto rows = stored().window;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].start, t0 + 8'000);
  EXPECT_EQ(rows[0].end, t0 + 48'000);

  // Nothing is recorded without agreement or without a scope.
  tracker.state.preferences.allowed = false;
  desk.now += 2'000;
  watcher.tick();
  EXPECT_FALSE(watcher.interval_open());
  tracker.state.preferences.allowed = true;
  tracker.state.store_folder.reset();
  desk.now += 2'000;
  watcher.tick();
  EXPECT_FALSE(watcher.interval_open());
  EXPECT_EQ(stored().window.size(), 1u);
}

TEST_F(Watcher, BrowserTitlesAndSitesFollowTheirFamilies) {
  struct Case {
    const char* name;
    Front front;
    UsagePreferences preferences;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> sent;
    std::string title, site;
  };
  const Front chrome{"Google Chrome", "Google-chrome", "Docs - Google Chrome", 20};
  const Front firefox{"Firefox ESR", "firefox-esr", "Docs — Mozilla Firefox", 21};
  const Front editor{"Editor", "Gedit", "notes.txt", 22};
  const std::vector<Case> cases = {
      {"chromium, titles alone: still asked, to tell private windows",
       chrome,
       {true, false, true, false},
       {"https://docs.example.org/a"},
       {"chromium Google-chrome"},
       "Docs - Google Chrome",
       ""},
      {"chromium, both",
       chrome,
       {true, false, true, true},
       {"https://www.example.org/a"},
       {"chromium Google-chrome"},
       "Docs - Google Chrome",
       "example.org"},
      {"chromium, private window",
       chrome,
       {true, false, true, true},
       {"<private>"},
       {"chromium Google-chrome"},
       "",
       ""},
      {"chromium, no answer: the title goes too",
       chrome,
       {true, false, true, true},
       {std::nullopt},
       {"chromium Google-chrome"},
       "",
       ""},
      {"chromium, a file page",
       chrome,
       {true, false, true, true},
       {"file:///tmp/a.html"},
       {"chromium Google-chrome"},
       "Docs - Google Chrome",
       ""},
      {"other browser: never asked, never kept", firefox, {true, false, true, true}, {}, {}, "", ""},
      {"plain application, titles on", editor, {true, false, true, true}, {}, {}, "notes.txt", ""},
      {"plain application, titles off", editor, {true, false, false, true}, {}, {}, "", ""},
      {"chromium, neither", chrome, {true, false, false, false}, {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    RecordingReader pages;
    pages.answers.assign(c.answers.begin(), c.answers.end());
    desk.front = c.front;
    UsageWatcher watcher(tracker, desk.world(), pages.start());
    const Sample sample = watcher.take_sample(c.preferences, desk.now);
    EXPECT_EQ(sample.kind, Sample::Kind::application) << c.name;
    EXPECT_EQ(sample.app, c.front.name) << c.name;
    EXPECT_EQ(sample.title, c.title) << c.name;
    EXPECT_EQ(sample.site, c.site) << c.name;
    EXPECT_EQ(pages.sent, c.sent) << c.name;
  }
}

TEST_F(Watcher, ASilentBrowserIsNotAskedAgainForFifteenSeconds) {
  desk.front = Front{"Chromium", "Chromium", "Docs", 20};
  UsageWatcher watcher(tracker, desk.world(), reader.start());
  const UsagePreferences both{true, false, true, true};
  EXPECT_EQ(watcher.take_sample(both, desk.now).site, "");  // silent
  reader.answers = {"https://example.org/"};
  for (std::int64_t later = 2'000; later < 15'000; later += 2'000)
    EXPECT_EQ(watcher.take_sample(both, desk.now + later).site, "");
  EXPECT_EQ(reader.sent.size(), 1u);
  EXPECT_EQ(watcher.take_sample(both, desk.now + 15'000).site, "example.org");
  EXPECT_EQ(reader.sent.size(), 2u);
}

TEST_F(Watcher, SamplesWithoutAnApplication) {
  UsageWatcher watcher(tracker, desk.world(), reader.start());
  const UsagePreferences on{true, false, true, true};
  EXPECT_EQ(watcher.take_sample(on, desk.now).kind, Sample::Kind::none) << "no active window";
  desk.front = Front{"", "", "title", 0};
  EXPECT_EQ(watcher.take_sample(on, desk.now).kind, Sample::Kind::none) << "neither name nor class";
  desk.front = Front{"", "XTerm", "", 0};
  EXPECT_EQ(watcher.take_sample(on, desk.now).app, "XTerm");
  desk.idle = 179'999;
  EXPECT_EQ(watcher.take_sample(on, desk.now).kind, Sample::Kind::application);
  desk.idle = 180'000;
  const Sample away = watcher.take_sample(on, desk.now);
  EXPECT_EQ(away.kind, Sample::Kind::away);
  EXPECT_EQ(away.since, desk.now - 180'000);
}

TEST_F(Watcher, TheThreadStartsOnTheDataFolderRecordsAndStopsWithinASecond) {
  Tracker shared;
  WatcherSignals signals;
  EXPECT_EQ(
      start_usage_watcher(shared, signals, Result<std::filesystem::path>(fail("无法确定数据目录")), {}, {}).error(),
      "无法确定数据目录");

  Desk live;
  live.front = Front{"Editor", "Gedit", "", 10};
  WatcherWorld world = live.world();
  world.now_ms = [] { return unix_time_ms(); };
  ASSERT_TRUE(start_usage_watcher(shared, signals, root, std::move(world), no_page_reader, 20ms).ok());
  {
    std::lock_guard lock(shared.state_lock);
    EXPECT_EQ(shared.state.usage_folder, root / "usage");
    shared.state.store_folder = folder;
    shared.state.enabled = true;
    shared.state.preferences.allowed = true;
    shared.wake.notify_all();
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::lock_guard lock(shared.state_lock);
    if (shared.state.recording) break;
  }
  std::this_thread::sleep_for(200ms);
  signal_watcher_stop(shared, signals);
  const auto asked = std::chrono::steady_clock::now();
  while (!signals.stopped && std::chrono::steady_clock::now() - asked < 1s) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(signals.stopped) << "the exit waits at most one second";
  const auto rows = stored().window;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GT(rows[0].end, rows[0].start) << "the last flush wrote the row's end";
}

}  // namespace
}  // namespace zarp::usage
