// The activity probe on a real X server (Xvfb, run by the test's command)
// with a real window manager (openbox) and two xmessage windows switched with
// xdotool: the front window's class, desktop-entry name and title, the idle
// time and its reset, and the watcher's adjoining rows over that probe.
// Without openbox, or when it does not bring a window to the front, the
// test sets _NET_ACTIVE_WINDOW itself, as the window manager would.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "zarp/activity/activity_probe.h"
#include "zarp/base/child_process.h"
#include "zarp/testing/peers.h"
#include "zarp/usage/activity_store.h"
#include "zarp/usage/usage_watcher.h"

namespace zarp::usage {
namespace {

using namespace std::chrono_literals;

std::string run(const std::string& program, const std::vector<std::string>& args) {
  auto child = ChildProcess::start(program, args);
  if (!child.ok()) return "";
  auto output = child->finish(ChildDeadline{std::chrono::steady_clock::now() + 10s});
  return output.ok() ? output->out : "";
}

class X11Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ZARP_REQUIRE_PEER(std::getenv("DISPLAY") != nullptr) << "an X display (run under xvfb-run)";
    char pattern[] = "/tmp/zarp-x11-XXXXXX";
    root = mkdtemp(pattern);
    // A window manager of an earlier test may have left its marks on the root.
    run("/usr/bin/xprop", {"-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
    run("/usr/bin/xprop", {"-root", "-remove", "_NET_ACTIVE_WINDOW"});
    if (std::filesystem::exists("/usr/bin/openbox")) {
      auto started = ChildProcess::start("/usr/bin/openbox", {"--sm-disable"});
      if (started.ok()) window_manager.emplace(std::move(started).value());
      // Up to 20 s: beside other X servers and window managers starting, it
      // can take over 5 s, and windows made before it manages the screen are
      // never activated for the test.
      for (int i = 0; i < 400 && window_manager; ++i) {
        if (run("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
      }
    }
    // Only our own desktop entry: the class is found through StartupWMClass.
    std::filesystem::create_directories(root / "data" / "applications");
    std::ofstream(root / "data" / "applications" / "message-box.desktop")
        << "[Desktop Entry]\nType=Application\nName=Message Box\nExec=xmessage\nStartupWMClass=Xmessage\n";
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);

    for (const char* title : {"First note", "Second note"}) {
      auto started = ChildProcess::start("/usr/bin/xmessage", {"-title", title, title});
      ASSERT_TRUE(started.ok()) << started.error();
      notes.push_back(std::move(started).value());
      const std::string id = run("/usr/bin/xdotool", {"search", "--sync", "--name", title});
      ASSERT_FALSE(id.empty()) << title;
      ids.push_back(id.substr(0, id.find('\n')));
    }
  }
  void TearDown() override {
    notes.clear();
    window_manager.reset();
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    if (!root.empty()) std::filesystem::remove_all(root);
  }

  void activate(std::size_t note) { run("/usr/bin/xdotool", {"windowactivate", ids[note]}); }
  // What a window manager announces: the active window on the root.
  void announce_active(std::size_t note) {
    run("/usr/bin/xprop", {"-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW", ids[note]});
  }

  // Brings note `note` to the front and asks the probe until it names the
  // window (for up to 30 s). The window manager announces the active window
  // in its own time, and on a busy machine it may not yet manage a window
  // made a moment ago and drop the request, so the note is activated again
  // every second; one that has not come to the front after 10 s (a window
  // manager that started late may never take the windows made before it) is
  // announced as the window manager would, which is all the probe reads.
  std::optional<activity::FrontApplication> bring_to_front(const activity::ActivityProbe& probe, std::size_t note,
                                                           const std::string& title) {
    std::optional<activity::FrontApplication> front;
    for (int i = 0; i < 600; ++i) {
      if (i % 20 == 0) {
        if (window_manager) activate(note);
        if (!window_manager || i >= 200) announce_active(note);
      }
      front = probe.front();
      if (front && front->title == title) return front;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  std::filesystem::path root;
  std::optional<ChildProcess> window_manager;
  std::vector<ChildProcess> notes;
  std::vector<std::string> ids;
};

TEST_F(X11Desktop, TheProbeFollowsTheActiveWindowAndTheIdleTime) {
  auto probe = activity::x11_activity_probe();
  ASSERT_TRUE(probe.ok()) << probe.error();
  auto front = bring_to_front(*probe, 0, "First note");
  ASSERT_TRUE(front.has_value());
  EXPECT_EQ(front->bundle, "Xmessage");
  EXPECT_EQ(front->name, "Message Box") << "the desktop entry's Name";
  EXPECT_EQ(front->title, "First note");
  front = bring_to_front(*probe, 1, "Second note");
  ASSERT_TRUE(front.has_value());
  EXPECT_EQ(front->title, "Second note");

  run("/usr/bin/xdotool", {"mousemove", "20", "20"});
  std::this_thread::sleep_for(1200ms);
  const auto idle = probe->idle_ms();
  ASSERT_TRUE(idle.has_value()) << "Xvfb has the MIT-SCREEN-SAVER extension";
  EXPECT_GE(*idle, 1000);
  run("/usr/bin/xdotool", {"mousemove", "200", "200"});
  EXPECT_LT(*probe->idle_ms(), *idle) << "input resets the idle time";

  EXPECT_EQ(activity::x11_activity_probe("").error(), activity::errors::kNoDisplay);
}

TEST_F(X11Desktop, TheWatcherRecordsAdjoiningRowsOfTheRealWindows) {
  auto probe = activity::x11_activity_probe();
  ASSERT_TRUE(probe.ok()) << probe.error();
  Tracker tracker;
  const std::filesystem::path folder = root / "usage" / "scope";
  tracker.state.store_folder = folder;
  tracker.state.enabled = true;
  tracker.state.preferences = {true, false, true, false};
  std::int64_t now = 1'700'000'000'000;
  UsageWatcher watcher(tracker, WatcherWorld{[&now] { return now; }, *probe}, no_page_reader);
  ASSERT_TRUE(bring_to_front(*probe, 0, "First note").has_value());
  watcher.tick();
  now += 2'000;
  watcher.tick();
  ASSERT_TRUE(bring_to_front(*probe, 1, "Second note").has_value());
  now += 2'000;
  watcher.tick();
  EXPECT_EQ(tracker.state.current, "Message Box");
  watcher.finish();
  auto range = read_activity_range(folder, 0, now + 1);
  ASSERT_TRUE(range.ok()) << range.error();
  ASSERT_EQ(range->window.size(), 2u);
  EXPECT_EQ(range->window[0], (WindowInterval{now - 4'000, now - 2'000, "Message Box", "Xmessage", "First note", ""}));
  EXPECT_EQ(range->window[1], (WindowInterval{now - 2'000, now, "Message Box", "Xmessage", "Second note", ""}));
}

}  // namespace
}  // namespace zarp::usage
