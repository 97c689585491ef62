// The loop before and after Qt starts: until the program starts Qt the shell
// runs on GLib's loop alone (no Qt application, the status item kept as a
// handle), a quit then ends the run with its status; once started, Qt's
// loop runs, the status item's icon carries what was set before, and a quit
// (even one in the same turn as the start) ends through Qt's aboutToQuit.
#include "gui_harness.h"
#include "zarp/shell/qt_start.h"
#include "zarp/shell/status_item.h"
#include "zarp/shell/window_chrome.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <optional>

namespace zarp::shell::testing {
namespace {

StatusItemConfig status_item_config() {
  StatusItemConfig config;
  config.tooltip = "first";
  config.title = "";
  config.icon_size = 2;
  config.icon_rgba.assign(2 * 2 * 4, 0xff);
  return config;
}

QSystemTrayIcon* the_tray_icon() {
  const auto icons = QCoreApplication::instance()->findChildren<QSystemTrayIcon*>();
  return icons.size() == 1 ? icons.front() : nullptr;
}

TEST(QtStartGui, AQuitBeforeQtStartsEndsTheRunWithItsStatus) {
  struct Case {
    const char* what;
    bool signal;  // SIGTERM: the user quits, no status
    int expected;
  };
  for (const Case& c : {Case{"request_exit", false, 5}, Case{"SIGTERM", true, 0}}) {
    SCOPED_TRACE(c.what);
    Harness h;
    std::optional<int> exit_requested_with = -1;
    bool exited = false;
    h.config.run_event_handler = [&](App&, const RunEvent& event) {
      if (event.kind == RunEvent::Kind::exit_requested) exit_requested_with = event.exit_status;
      if (event.kind == RunEvent::Kind::exit) exited = true;
    };
    bool qt_during_setup = true;
    h.config.setup_hook = [&](App& app) {
      auto item = build_status_item(status_item_config());
      ASSERT_TRUE(item.ok()) << item.error();
      (void)(*item)->set_tooltip("second");
      qt_during_setup = qt_started() || QCoreApplication::instance() != nullptr;
      if (c.signal) {
        std::raise(SIGTERM);
      } else {
        app.request_exit(c.expected);
      }
    };
    EXPECT_EQ(h.run(), c.expected);
    EXPECT_FALSE(qt_during_setup) << "Qt starts only when the program asks for it";
    EXPECT_TRUE(exited);
    EXPECT_EQ(exit_requested_with, c.signal ? std::nullopt : std::optional<int>(c.expected));
    EXPECT_FALSE(qt_started()) << "the run ended without starting Qt";
    EXPECT_EQ(current_status_item()->tooltip(), "second");
  }
}

TEST(QtStartGui, OnceStartedQtsLoopRunsAndTheIconCarriesWhatWasSetBefore) {
  Harness h;
  struct Seen {
    bool icon_made_at_start = false;
    QString tooltip;
    bool icon_visible = true;
    int loop_level = 0;
    bool about_to_quit = false;
  } seen;
  h.config.setup_hook = [&](App& app) {
    auto item = build_status_item(status_item_config());
    ASSERT_TRUE(item.ok()) << item.error();
    // Set while there is no icon yet: kept for it.
    (void)(*item)->set_tooltip("second");
    (void)(*item)->set_title("12:00 Standup");
    (void)(*item)->set_visible(false);
    queue_on_main([&seen, &app, item = *item] {
      start_qt();
      start_qt();  // once
      QSystemTrayIcon* icon = the_tray_icon();
      seen.icon_made_at_start = icon != nullptr;
      if (icon) {
        seen.tooltip = icon->toolTip();
        seen.icon_visible = icon->isVisible();
      }
      QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                       [&seen] { seen.about_to_quit = true; });
      // A turn later the loop is Qt's (its level counts QApplication::exec).
      QTimer::singleShot(0, [&seen, &app] {
        seen.loop_level = QThread::currentThread()->loopLevel();
        app.request_exit(7);
      });
    });
  };
  EXPECT_EQ(h.run(), 7);
  EXPECT_TRUE(seen.icon_made_at_start);
  EXPECT_EQ(seen.tooltip, "second");
  EXPECT_FALSE(seen.icon_visible);
  EXPECT_EQ(seen.loop_level, 1);
  EXPECT_TRUE(seen.about_to_quit) << "the exit went through Qt's";
  EXPECT_EQ(current_status_item()->title(), "12:00 Standup");
  EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the Qt application ends with the run";
}

TEST(QtStartGui, AQuitInTheTurnThatStartsQtStillEndsThroughQtsQuit) {
  Harness h;
  bool about_to_quit = false;
  h.config.setup_hook = [&](App& app) {
    queue_on_main([&] {
      start_qt();
      QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { about_to_quit = true; });
      app.request_exit(3);  // on the main thread: at once, before Qt's loop has run
    });
  };
  EXPECT_EQ(h.run(), 3);
  EXPECT_TRUE(about_to_quit);
}

}  // namespace
}  // namespace zarp::shell::testing
