// Tabs, the tab-shortcut tip and the reported content height.
#include <QTemporaryDir>
#include <QtTest>

#include "model/island_model.h"
#include "model/settings_store.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

// These tests use the model without any view: they call what a click or a page would call and read
// the state back. Only the tip test hands in a settings store, as it alone checks something that
// has to last beyond one model.
class OpeningTest : public QObject {
  Q_OBJECT
 private slots:
  void the_tip_shows_on_every_second_tab_change_three_times() {
    QTemporaryDir dir;
    const QString file = dir.filePath("native-settings.ini");
    IslandModel model(&support::record_sent, std::make_unique<SettingsStore>(file));
    std::vector<int> shownAt;
    for (int click = 1; click <= 8; ++click) {
      const auto before = model.tabTipState().shown;
      // The clicks alternate between tabs 1 and 2, so each one is a real change. The tip then
      // comes at 2, 4 and 6, and click 8 shows none because three is the limit.
      model.tabClicked(click % 2 == 0 ? 2 : 1);
      model.tabClicked(model.tab());  // the same tab again: no change, not counted
      if (model.tabTipState().shown > before) shownAt.push_back(click);
    }
    QCOMPARE(shownAt, (std::vector<int>{2, 4, 6}));
    QCOMPARE(model.tabTip(), std::optional<int>(2));
    // One use of a shortcut ends it for good, also after a restart.
    model.tabShortcutUsed();
    QVERIFY(!model.tabTip());
    IslandModel restarted(&support::record_sent, std::make_unique<SettingsStore>(file));
    QVERIFY(restarted.tabTipState().learned);
  }

  void shortcut_hints_follow_the_layout() {
    IslandModel model(&support::record_sent, nullptr);
    Json patch = Json::object();
    for (const char* key : {"showFocus", "showJournal", "showCoffee", "showMenuBar", "showCalendar", "showGit"})
      patch[key] = false;
    patch["layoutCompactLeft"] = "map";
    patch["layoutCompactRight"] = "cat";
    model.setPref(apply_preference_patch(model.pref(), patch).value());
    // Hints number a tab by its place in this order, not by its id: tab 4 is first and gets 1, tab
    // 3 is third and gets 3. Tab 1 is switched off, so its hint is empty.
    QCOMPARE(model.shortcutTabOrder(), (std::vector<int>{4, 0, 3}));
    QCOMPARE(QString::fromStdString(model.tabShortcutHint(4)), QString::fromUtf8("⌃1"));
    QCOMPARE(QString::fromStdString(model.tabShortcutHint(3)), QString::fromUtf8("⌃3"));
    QCOMPARE(model.tabShortcutHint(1), std::string());
  }

  void a_reported_height_resizes_only_when_it_changes() {
    IslandModel model(&support::record_sent, nullptr);
    int resizes = 0;
    model.sizeChanged = [&] { ++resizes; };
    model.expandIsland(true);
    // Expanding may already have asked for a size, so the count starts after it.
    resizes = 0;
    auto report = [&](double h) {
      model.reportContentHeight(h);
      // Lets queued events run, so that a resize put off to the event loop is counted before the
      // next check.
      QCoreApplication::processEvents();
    };
    report(300);
    report(300);
    report(300.4);
    // Three reports make one resize: the second is equal, and 300.4 is only 0.4 away.
    QCOMPARE(resizes, 1);
    model.setTab(2);
    report(300);
    // After a tab change the same 300 counts again, while a height of 0 is ignored.
    QCOMPARE(resizes, 2);
    report(0);
    QCOMPARE(resizes, 2);
  }

  void collapsing_closes_the_sub_states() {
    IslandModel model(&support::record_sent, nullptr);
    model.setCatChatOpen(true);
    model.expandIsland(true);
    QVERIFY(model.isOpen() && model.isPinned());
    model.collapseIsland();
    QVERIFY(!model.isOpen() && !model.isPinned() && !model.catChatOpen());
  }
};

// The model needs no window, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(OpeningTest)
#include "opening_test.moc"
