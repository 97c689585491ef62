// Plugin cards: decoding (one bad card keeps the list), an update's hooks
// (the tray's refit, the island's content height on tab 1 and its layout),
// the countdown text, the cards of one surface and a pressed button's command.
#include <QtTest>

#include "model/island_model.h"
#include "plugins/plugin_surfaces.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;

namespace {

// Global because the model's callback is a plain function pointer, which can't carry captured
// state.
std::vector<std::string> commands;
void record_command(const char* json) { commands.emplace_back(json); }

// The second card tries the lenient side of decoding: a null deadline, no actions, zero epoch and
// revision, and an unknown key, "extra", that must not fail it.
const char* kTwoCards =
    R"([{"id":"c1","instance":"i1","workspaceEpoch":3,"revision":7,"projection":{"surface":"tray","title":"Tea",)"
    R"("text":"Steeping","deadline":1750000061200,"actions":[{"command":"stop","label":"Stop"}]}},)"
    R"({"id":"c2","instance":"i2","workspaceEpoch":0,"revision":0,"projection":{"surface":"island","title":"T",)"
    R"("text":"","deadline":null,"actions":[],"extra":true}}])";

}  // namespace

class PluginSurfacesTest : public QObject {
  Q_OBJECT

 private slots:
  void decoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("two cards") << kTwoCards << true;
    QTest::newRow("empty list") << "[]" << true;
    QTest::newRow("not a list") << R"({"id":"c1"})" << false;
    QTest::newRow("not json") << "[" << false;
    QTest::newRow("negative epoch")
        << R"([{"id":"c","instance":"i","workspaceEpoch":-1,"revision":0,"projection":{"surface":"tray","title":"","text":"","actions":[]}}])"
        << false;
    QTest::newRow("fractional revision")
        << R"([{"id":"c","instance":"i","workspaceEpoch":1,"revision":1.5,"projection":{"surface":"tray","title":"","text":"","actions":[]}}])"
        << false;
    // The list of actions may be empty, as in the second card above, but the key itself must be
    // there.
    QTest::newRow("no actions")
        << R"([{"id":"c","instance":"i","workspaceEpoch":1,"revision":1,"projection":{"surface":"tray","title":"","text":""}}])"
        << false;
    QTest::newRow("action without label")
        << R"([{"id":"c","instance":"i","workspaceEpoch":1,"revision":1,"projection":{"surface":"tray","title":"","text":"","actions":[{"command":"x"}]}}])"
        << false;
  }
  void decoding() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(decode_plugin_cards(text.toStdString()).ok(), valid);
  }

  void countdown() {
    // The arguments are the deadline and the present in milliseconds. 61.2 seconds are left and a
    // started second counts in full, so 62 seconds show as 01:02.
    QCOMPARE(plugin_countdown_text(61'200, 0), QString("01:02"));
    // A deadline that has passed stays at zero instead of counting below it.
    QCOMPARE(plugin_countdown_text(0, 5'000), QString("00:00"));
    // Minutes do not roll over into hours: 6,000,000 ms are 100 minutes.
    QCOMPARE(plugin_countdown_text(6'000'000, 0), QString("100:00"));
  }

  void updates_reach_the_surfaces() {
    IslandModel island(&support_record, nullptr);
    int layouts = 0, refits = 0;
    island.sizeChanged = [&layouts] { ++layouts; };
    PluginSurfaceModel model;
    PluginSurfaceHooks hooks;
    hooks.refitTray = [&refits] { ++refits; };
    // Passed as a function so that the tab is read when an update arrives, not when the hooks are
    // built.
    hooks.islandTab = [&island] { return island.tab(); };
    hooks.forgetIslandContentHeight = [&island] { island.forgetContentHeight(); };
    // This copies the callback, so the counter must be set on the island before this line.
    hooks.islandSizeChanged = island.sizeChanged;

    QVERIFY(model.apply(kTwoCards, hooks));
    QCOMPARE(model.cards().size(), 2u);
    // One update causes one refit and one layout, however many cards it brings; here there are
    // two.
    QCOMPARE(refits, 1);
    QCOMPARE(layouts, 1);
    // A bad card keeps the list, and nothing is laid out again.
    QVERIFY(!model.apply(R"([{"id":"x"}])", hooks));
    QCOMPARE(model.cards().size(), 2u);
    QCOMPARE(refits, 1);
    QCOMPARE(model.countFor("tray"), 1);
    QCOMPARE(model.countFor("island"), 1);

    const QVariantList tray = model.cardsFor("tray");
    QCOMPARE(tray.size(), 1);
    // The key joins the card's id and surface, and press expects it back in this form.
    QCOMPARE(tray[0].toMap().value("key").toString(), QString("c1:tray"));
    QCOMPARE(tray[0].toMap().value("actions").toList().size(), 1);
    // Surface names are matched by case, so "Tray" finds no cards.
    QVERIFY(model.cardsFor("Tray").isEmpty());

    model.setCallback(&record_command);
    model.press("c1:tray", "stop");
    model.press("c9:tray", "stop");  // no such card: nothing
    QCOMPARE(commands.size(), 1u);
    // Both sides are parsed first, so the order of keys and the spacing don't matter. The command
    // carries the card's instance, epoch and revision along with the surface.
    QCOMPARE(
        parse_json(commands[0]).value(),
        parse_json(R"({"id":"c1","instance":"i1","workspaceEpoch":3,"revision":7,"surface":"tray","command":"stop"})")
            .value());

    // "[]" empties the list and still refits and lays out.
    QVERIFY(model.apply("[]", hooks));
    QVERIFY(model.cards().empty());
    QCOMPARE(refits, 2);
    QCOMPARE(layouts, 2);
  }

  void the_measured_height_is_forgotten_only_on_the_cards_tab() {
    PluginSurfaceModel model;
    int tab = 0, forgotten = 0;
    // The two hooks left unset here must be skipped by apply, not called.
    PluginSurfaceHooks hooks;
    hooks.islandTab = [&tab] { return tab; };
    hooks.forgetIslandContentHeight = [&forgotten] { ++forgotten; };
    QVERIFY(model.apply("[]", hooks));
    QCOMPARE(forgotten, 0);
    tab = 1;
    // The same empty list as before, so the tab alone decides whether the measured height is
    // dropped.
    QVERIFY(model.apply("[]", hooks));
    QCOMPARE(forgotten, 1);
  }

 private:
  // Swallows what the island sends. It is static so that its address is a plain function pointer,
  // and it stands outside the slots so that Qt Test does not run it as a test.
  static void support_record(const char*) {}
};

QTEST_GUILESS_MAIN(PluginSurfacesTest)
#include "plugin_surfaces_test.moc"
