// The tray panel through the module's C entry points in a Qt process without
// a display: nothing before install or for a null anchor, the panel under its
// anchor, one refit when the timer card comes, Escape and Control+Super+C,
// an action that hides the panel before it reaches the host, and the settings
// button's label in the island's shared hover label window.
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

#include "quick_tree.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;

namespace {

// Texts the host callback got, across all tests. It is not cleared between them, so the later
// counts of one and two rely on the earlier tests having sent nothing.
std::vector<std::string> received;
void host(const char* json) { received.emplace_back(json); }

QQuickWindow* panel() { return zarp::native_island::testing::quick_window_titled("Zarp Calendar"); }
using zarp::native_island::testing::find_item;
using zarp::native_island::testing::shown_tip;

// Looked up afresh on each call, because controls come and go with the panel's content. It gives
// null while there is no panel or no such control, so a test can poll it until the control
// appears.
QQuickItem* control(const char* name) {
  return panel() == nullptr ? nullptr : find_item(panel()->contentItem(), QString::fromUtf8(name));
}

// The focus event began a minute ago and ends in ten, so it is under way at `now`. With a timer, a
// running round is added that ends 25 minutes ahead; its remainingMs is 0, so the time left has to
// come from the deadline.
std::string data(double now, bool timer) {
  Json doc = {{"locale", "en"},
              {"focus",
               {{"id", "f1"},
                {"title", "Write"},
                {"date", "d"},
                {"startMin", 540},
                {"endMin", 600},
                {"startMs", now - 60'000},
                {"endMs", now + 600'000}}},
              {"upcoming",
               Json::array({{{"id", "u1"}, {"title", "Next"}, {"date", "d"}, {"startMin", 630}, {"endMin", 660}}})}};
  if (timer)
    doc["pluginFocus"] = {{"title", ""},      {"status", "running"}, {"deadline", now + 1'500'000},
                          {"remainingMs", 0}, {"instanceId", "t1"},  {"workspaceEpoch", 2}};
  return dump_json(doc);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and these depend on it: the panel is
// installed in the second, and its data with the timer is still in use in the ones after. A slot
// moved or run alone would start from a different state.
class TrayEntryTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;

 private slots:
  // Points the configuration folder to a temporary one before the panel exists, so a run neither
  // reads nor changes the user's own settings.
  void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toUtf8()); }

  // Has to come first, since the panel stays in the process once it is installed.
  void nothing_happens_before_install() {
    const ZarpScreenRect anchor{900, 0, 24, 32};
    zarp_tray_update(R"({"upcoming":[]})");
    zarp_tray_toggle(&anchor);
    zarp_tray_hide();
    QCOMPARE(panel(), nullptr);
  }

  void the_panel_hangs_under_its_anchor_and_refits_for_the_timer() {
    zarp_tray_install(&host);
    QVERIFY(panel() != nullptr);
    // A null anchor gives no place to hang the panel, so it stays hidden instead of opening
    // somewhere by default.
    zarp_tray_toggle(nullptr);
    QVERIFY(!panel()->isVisible());

    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    zarp_tray_update(data(now, false).c_str());
    // The offscreen screen is 800 wide: centred under the anchor.
    const ZarpScreenRect anchor{388, 0, 24, 32};
    zarp_tray_toggle(&anchor);
    QVERIFY(panel()->isVisible());
    QTRY_VERIFY(control("tray-start-focus") != nullptr);
    // The anchor's centre is 388 + 12 = 400, and half the panel's width of 340 is 170, so the left
    // edge is at 230. The top is the anchor's bottom, 32, plus a gap of 5.
    QCOMPARE(panel()->geometry().topLeft(), QPoint(400 - 170, 37));
    QCOMPARE(panel()->width(), 340);
    QTRY_VERIFY(panel()->activeFocusItem() == control("tray-capture"));
    // The height without the timer card, kept to show that the card's arrival makes the open panel
    // taller.
    const int before = panel()->height();
    QVERIFY(before >= 120);

    zarp_tray_update(data(now, true).c_str());
    QTRY_VERIFY(control("tray-timer-clock") != nullptr);
    QTRY_VERIFY(panel()->height() > before);
    QCOMPARE(panel()->geometry().top(), 37);  // the top edge stays under the icon
    // Installing, updating and opening send nothing to the host; only a user's action does.
    QVERIFY(received.empty());
  }

  // Carries on with the panel the previous test left open. Focus is first moved off the capture
  // field, as otherwise its return could not be seen.
  void keys_hide_and_refocus() {
    // Control+Super+C brings the keyboard back to the capture field;
    // Control+C alone passes on.
    control("tray-start-focus")->forceActiveFocus();
    QTest::keyClick(panel(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(panel()->activeFocusItem() != control("tray-capture"));
    // Qt's MetaModifier stands for the Super key here.
    QTest::keyClick(panel(), Qt::Key_C, Qt::ControlModifier | Qt::MetaModifier);
    QTRY_VERIFY(panel()->activeFocusItem() == control("tray-capture"));
    QTest::keyClick(panel(), Qt::Key_Escape);
    QVERIFY(!panel()->isVisible());
    QVERIFY(received.empty());
  }

  void an_action_hides_the_panel_then_reaches_the_host() {
    // This anchor lies past the 800-wide screen. The test looks only at whether the panel is
    // shown, not at where.
    const ZarpScreenRect anchor{900, 0, 24, 32};
    zarp_tray_toggle(&anchor);
    QVERIFY(panel()->isVisible());
    QTRY_VERIFY(panel()->activeFocusItem() == control("tray-capture"));
    // Typed with spaces around it, so the text the host receives shows that the ends are trimmed.
    // The keys go to the capture field, which is why the test waits for its focus first.
    for (const char c : std::string("  an idea ")) QTest::keyClick(panel(), c);
    QTest::keyClick(panel(), Qt::Key_Return);
    QVERIFY(!panel()->isVisible());
    QCOMPARE(received.size(), std::size_t(1));
    QCOMPARE(received[0], std::string(R"({"action":"capture","text":"an idea"})"));

    zarp_tray_toggle(&anchor);
    // The pause button is there because the timer from the earlier update is still running; hiding
    // the panel did not drop its data.
    QTRY_VERIFY(control("tray-timer-pause") != nullptr);
    QQuickItem* pause = control("tray-timer-pause");
    const QPointF centre = pause->mapToScene(QPointF(pause->width() / 2, pause->height() / 2));
    QTest::mouseClick(panel(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTRY_COMPARE(received.size(), std::size_t(2));
    // The text joins the workspaceEpoch and the instanceId from data(), 2 and "t1", so the core
    // can tell which round is meant.
    QCOMPARE(received[1], std::string(R"({"action":"plugin-pause","text":"2:t1"})"));
    QVERIFY(!panel()->isVisible());
  }

  void plugin_cards_join_the_panel_and_their_buttons_reach_the_core() {
    // Static because the callback is a plain C function pointer: its lambda can capture nothing
    // and can reach only variables with static storage.
    static std::vector<std::string> commands;
    zarp_plugin_surfaces_install([](const char* json) { commands.emplace_back(json); });
    const ZarpScreenRect anchor{388, 0, 24, 32};
    zarp_tray_toggle(&anchor);
    QVERIFY(panel()->isVisible());
    QTRY_VERIFY(control("tray-capture") != nullptr);
    const int before = panel()->height();
    // Two surfaces of the same plugin instance, one for the tray and one for the island. The panel
    // must take only the first.
    zarp_plugin_surfaces_update(
        R"([{"id":"c1","instance":"i1","workspaceEpoch":4,"revision":2,"projection":{"surface":"tray","title":"Tea",)"
        R"("text":"Steeping","deadline":null,"actions":[{"command":"stop","label":"Stop"}]}},)"
        R"({"id":"c2","instance":"i1","workspaceEpoch":4,"revision":2,"projection":{"surface":"island","title":"Not here",)"
        R"("text":"","actions":[]}}])");
    QTRY_VERIFY(control("plugin-surface-c1-tray") != nullptr);
    // Checked once the first card is there. Both surfaces came in one update, so the second has
    // had its chance to appear by then.
    QVERIFY(control("plugin-surface-c2-tray") == nullptr && control("plugin-surface-c2-island") == nullptr);
    QTRY_VERIFY(panel()->height() > before);
    // With ZARP_E2E_SCREENSHOTS naming a folder: the panel with its card,
    // as the scene graph draws it.
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      // Gives the scene graph time to draw the card before the window is grabbed.
      QTest::qWait(200);
      QVERIFY(panel()->grabWindow().save(folder + "/tray-panel-card.png"));
    }
    QQuickItem* stop = control("plugin-surface-action-c1-stop");
    QVERIFY(stop != nullptr);
    QTest::mouseClick(panel(), Qt::LeftButton, Qt::NoModifier,
                      stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint());
    QTRY_COMPARE(commands.size(), std::size_t(1));
    QCOMPARE(parse_json(commands[0]).value()["command"], Json("stop"));
    // An empty list takes the card away and the panel shrinks back.
    zarp_plugin_surfaces_update("[]");
    QTRY_VERIFY(control("plugin-surface-c1-tray") == nullptr);
    // The height must return exactly to the one before the card, so no empty space or spacing is
    // left behind.
    QTRY_COMPARE(panel()->height(), before);
  }

  void a_timer_reaching_zero_refits_the_panel_once() {
    // The test before leaves the panel open, and the toggle below is meant to open it rather than
    // close it.
    zarp_tray_hide();
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    std::string doc = data(now, false);
    Json parsed = parse_json(doc).value();
    // The deadline is 1.5 seconds ahead: long enough for the card to be seen and measured, short
    // enough to run out during the test. No further update follows, so the panel has to notice the
    // end by itself.
    parsed["pluginFocus"] = {{"title", "Tea"}, {"status", "running"}, {"deadline", now + 1500}, {"remainingMs", 0}};
    zarp_tray_update(dump_json(parsed).c_str());
    const ZarpScreenRect anchor{388, 0, 24, 32};
    zarp_tray_toggle(&anchor);
    QTRY_VERIFY(control("tray-timer-clock") != nullptr);
    const int withTimer = panel()->height();
    // The one-second tick finds the time up: the card goes, the panel shrinks.
    QTRY_VERIFY_WITH_TIMEOUT(control("tray-timer-clock") == nullptr, 10000);
    QTRY_VERIFY(panel()->height() < withTimer);
    QCOMPARE(panel()->geometry().top(), 37);
    zarp_tray_hide();
    QVERIFY(!panel()->isVisible());
  }

  void the_settings_button_shows_the_shared_hover_label() {
    const ZarpScreenRect anchor{388, 0, 24, 32};
    zarp_tray_toggle(&anchor);
    QVERIFY(panel()->isVisible());
    QTRY_VERIFY(control("tray-settings") != nullptr);
    QQuickItem* settings = control("tray-settings");
    QQuickItem* quit = control("tray-quit");
    // The pointer rests on Quit for 700 ms, longer than a first label's delay of 500 ms, so a
    // label would be up by now if the button had one.
    QTest::mouseMove(panel(), quit->mapToScene(QPointF(quit->width() / 2, quit->height() / 2)).toPoint());
    QTest::qWait(700);
    QVERIFY(shown_tip() == nullptr);  // Quit has its title on it: no label
    QTest::mouseMove(panel(), settings->mapToScene(QPointF(settings->width() / 2, settings->height() / 2)).toPoint());
    QTRY_VERIFY(shown_tip() != nullptr);
    // The title is looked up inside the label window itself and not in the panel, since the label
    // is drawn in a window of its own.
    QQuickItem* title = find_item(shown_tip()->contentItem(), "island-tip-title");
    QVERIFY(title != nullptr);
    QCOMPARE(title->property("text").toString(), QString::fromUtf8("Menu bar settings…"));
    // Leaving the button takes the label down.
    QTest::mouseMove(panel(), QPoint(5, 5));
    QTRY_VERIFY(shown_tip() == nullptr);
    zarp_tray_hide();
  }

  void cleanupTestCase() { QCoreApplication::quit(); }
};

QTEST_MAIN(TrayEntryTest)
#include "tray_entry_test.moc"
