// Dropping a tab icon: which side and place it lands on, removal below the
// notch, the refused fourth tab, and grabbing by the icon's frame.
#include <QtTest>

#include "model/island_model.h"
#include "shared/tab_drop.h"
#include "test_support.h"

using namespace zarp::native_island;

namespace {
// Compact row: map (0) and focus (1) left of a notch at 200 … 350, journal
// (2) and cat (3) right of it; every icon 14 × 14 at y 8.
IconFrames compact_frames() {
  return {{"c-notch", QRectF(200, 0, 150, 30)}, {"c-0", QRectF(80, 8, 14, 14)},  {"c-1", QRectF(120, 8, 14, 14)},
          {"c-2", QRectF(380, 8, 14, 14)},      {"c-3", QRectF(420, 8, 14, 14)}, {"c-5", QRectF(460, 8, 14, 14)}};
}
IslandLayout layout(std::vector<int> left, std::vector<int> right) { return {left, right, {}, {}}; }
using Tabs = std::vector<int>;
}  // namespace

class TabDropTest : public QObject {
  Q_OBJECT
 private slots:
  void drops_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<Tabs>("left");
    QTest::addColumn<Tabs>("right");
    // Starting layout: left 0, 1; right 2, 3, 5 (all shown but 5).
    QTest::newRow("move right to left, between") << 2 << 100.0 << 15.0 << Tabs{0, 2, 1} << Tabs{3, 5};
    QTest::newRow("left of the notch, after every icon") << 3 << 190.0 << 15.0 << Tabs{0, 1, 3} << Tabs{2, 5};
    QTest::newRow("reorder within the left") << 0 << 150.0 << 15.0 << Tabs{1, 0} << Tabs{2, 3, 5};
    // 25 points below the notch removes; 23 moves.
    QTest::newRow("25 below: removed") << 1 << 150.0 << 55.0 << Tabs{0} << Tabs{2, 3, 5};
    QTest::newRow("23 below: moved") << 1 << 150.0 << 53.0 << Tabs{0, 1} << Tabs{2, 3, 5};
    // Three entries of which one (5) is hidden: the hidden one goes.
    QTest::newRow("hidden entry dropped") << 0 << 400.0 << 15.0 << Tabs{1} << Tabs{2, 0, 3};
  }
  void drops() {
    QFETCH(int, tab);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(Tabs, left);
    QFETCH(Tabs, right);
    const auto drop = drop_tab(compact_frames(), layout({0, 1}, {2, 3, 5}), {0, 1, 2, 3}, tab, true, x, y);
    QVERIFY(drop.has_value());
    QVERIFY(!drop->refused);
    QCOMPARE(drop->left, left);
    QCOMPARE(drop->right, right);
  }

  // A side that already shows three other tabs refuses; the lists stay.
  void fourth_shown_tab_is_refused() {
    const auto drop = drop_tab(compact_frames(), layout({0}, {2, 3, 5}), {0, 1, 2, 3, 5}, 1, true, 400, 15);
    QVERIFY(drop.has_value());
    QVERIFY(drop->refused);
    QCOMPARE(drop->right, (Tabs{2, 3, 5}));
  }

  // Without the notch's frame nothing happens; the expanded header never
  // removes, however low the drop.
  void notch_and_expanded_form() {
    IconFrames noNotch = compact_frames();
    noNotch.erase("c-notch");
    QVERIFY(!drop_tab(noNotch, layout({0, 1}, {2}), {0, 1, 2}, 1, true, 100, 15).has_value());
    const IconFrames expanded{{"e-notch", QRectF(200, 0, 150, 30)}, {"e-0", QRectF(80, 8, 14, 14)}};
    const auto drop = drop_tab(expanded, layout({0, 1}, {2}), {0, 1, 2}, 1, false, 50, 500);
    QVERIFY(drop.has_value());
    QCOMPARE(drop->left, (Tabs{1, 0}));
  }

  // An icon grabs 3 points outside its frame, not 5.
  void grab_slop() {
    const auto frames = compact_frames();
    QCOMPARE(drag_tab_at(frames, true, 80 - 3, 15), std::optional<int>(0));
    QCOMPARE(drag_tab_at(frames, true, 80 - 5, 15), std::nullopt);
    QCOMPARE(drag_tab_at(frames, false, 85, 15), std::nullopt);  // the expanded row has no frames here
  }

  // Through the model: a drop writes both compact lists into the
  // preferences; a refused one leaves them as they were.
  void model_writes_the_layout() {
    IslandModel model(&testing::record_sent, nullptr);
    // Defaults: left "map", right "focus,journal,cat".
    for (const auto& [key, frame] : compact_frames()) model.reportIconFrame(QString::fromStdString(key), frame);
    QVERIFY(model.dropTab(2, true, 100, 15));
    QCOMPARE(model.pref().text("layoutCompactLeft"), std::string("map,journal"));
    QCOMPARE(model.pref().text("layoutCompactRight"), std::string("focus,cat"));
    QVERIFY(model.dropTab(1, true, 150, 80));  // far below the notch: removed
    QCOMPARE(model.pref().text("layoutCompactRight"), std::string("cat"));
    // A third shown tab on the left is fine; journal's frame still stands
    // where it was drawn (right of x), so cat goes before it.
    QVERIFY(model.dropTab(3, true, 190, 15));
    QCOMPARE(model.pref().text("layoutCompactLeft"), std::string("map,cat,journal"));
    QVERIFY(!model.dropTab(5, true, 150, 15));  // a fourth is refused
    QCOMPARE(model.pref().text("layoutCompactLeft"), std::string("map,cat,journal"));
    QCOMPARE(model.pref().text("layoutCompactRight"), std::string(""));
  }

  void list_text() {
    QCOMPARE(layout_list_text({0, 2, 5}), std::string("map,journal,coffee"));
    QCOMPARE(layout_list_text({1, 4}), std::string("focus,"));  // the AI tab has no name
  }
};

QTEST_GUILESS_MAIN(TabDropTest)
#include "tab_drop_test.moc"
