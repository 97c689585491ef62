// The shared operations: hash, hot keys, tab cycling, layout lists and the
// compact bar's metrics.
#include <QtTest>

#include "shared/operations.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;

namespace {
// Starts from default preferences, so only the keys named in the patch differ. The patch must be
// valid JSON that the preferences accept, as both results are unwrapped unchecked.
IslandPreferences with(const char* patch) {
  return apply_preference_patch(IslandPreferences(), parse_json(patch).value()).value();
}
}  // namespace

// The operations under test take all their input as arguments, so the tests share no state and can
// run in any order.
class SharedTest : public QObject {
  Q_OBJECT
 private slots:
  // The git tab is as tall as its board asks, plus the strip and margins,
  // plus the message line while there is one.
  void git_tab_height_follows_the_board() {
    ExpandedHeightInput in;
    in.tab = 8;
    in.gitPanelHeight = 344;
    // 344 for the board plus 70 for the strip and margins. Below, 656 + 70 = 726, and the message
    // line adds 28 to give 754.
    QCOMPARE(expanded_height(in), 414.0);
    in.gitPanelHeight = 656;
    in.message = true;
    QCOMPARE(expanded_height(in), 754.0);
    // Another tab's reported content height does not apply to it.
    in.contentHeight = 100;
    in.contentHeightTab = 8;
    QCOMPARE(expanded_height(in), 754.0);
  }
  void stable_hash_counts_utf16_units() {
    // The hash starts at 7 and takes each unit as hash × 31 + unit: 7 × 31 + 97 = 314 for "a". An
    // empty text leaves the 7.
    QCOMPARE(stable_hash("a"), 314u);
    QCOMPARE(stable_hash(""), 7u);
    // "é" is one UTF-16 unit (0xE9), though two UTF-8 bytes.
    QCOMPARE(stable_hash("\xC3\xA9"), 7u * 31u + 0xE9u);
  }

  // The modifiers are bits: 0x100 Super, 0x200 Shift, 0x800 Alt (2048 in the first row) and 0x1000
  // Ctrl. The label lists them as Ctrl, Alt, Shift, Super, whatever their value, and a code
  // without a name is shown as # and its number.
  void hot_key_labels_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("label");
    QTest::newRow("default") << 49 << 2048 << QString("Alt+Space");
    QTest::newRow("control command space") << 49 << 0x1100 << QString("Ctrl+Super+Space");
    QTest::newRow("all four") << 36 << 0x1b00 << QString("Ctrl+Alt+Shift+Super+Return");
    QTest::newRow("option A") << 0 << 0x800 << QString("Alt+A");
    QTest::newRow("unknown code") << 10 << 0 << QString("#10");
    QTest::newRow("backtick") << 50 << 0x100 << QString("Super+`");
    QTest::newRow("backslash") << 42 << 0x200 << QString("Shift+\\");
  }
  void hot_key_labels() {
    QFETCH(int, code);
    QFETCH(int, modifiers);
    QFETCH(QString, label);
    QCOMPARE(QString::fromStdString(hot_key_label(code, modifiers)), label);
  }

  void hot_key_validity() {
    // Shift alone doesn't make a hot key; with Ctrl added (0x1200) it does. Codes end at 127, and
    // the bit 0x400 spoils even a mask that holds Super.
    QVERIFY(!is_valid_hot_key(49, 0x200));
    QVERIFY(is_valid_hot_key(49, 0x1200));
    QVERIFY(is_valid_hot_key(127, 0x100));
    QVERIFY(!is_valid_hot_key(128, 0x100));
    QVERIFY(!is_valid_hot_key(49, 0x100 | 0x400));
  }

  void cycling_tabs() {
    const std::vector<int> order = {4, 0, 1};
    // Steps past either end wrap around. A tab that isn't in the order, such as 7, leads to the
    // first one, and an empty order gives no tab.
    QCOMPARE(cycled_tab(order, 1, 1), std::optional<int>(4));
    QCOMPARE(cycled_tab(order, 4, -1), std::optional<int>(1));
    QCOMPARE(cycled_tab(order, 7, 1), std::optional<int>(4));
    QCOMPARE(cycled_tab({}, 0, 1), std::optional<int>());
  }

  void layout_lists() {
    // Commas, spaces and line breaks all separate names; empty entries and repeats are dropped.
    // Names match by exact case, so "Map" below is lost.
    QCOMPARE(parse_layout_list("focus, journal,,focus\nmap", tab_names()),
             (std::vector<std::string>{"focus", "journal", "map"}));
    QCOMPARE(parse_layout_list("focus, journal,,focus\nMap", tab_names()),
             (std::vector<std::string>{"focus", "journal"}));
    QCOMPARE(move_archive_last({"task", "archive", "time", "archive"}),
             (std::vector<std::string>{"task", "time", "archive"}));
    const IslandLayout layout = layout_from_preferences(with(
        R"({"layoutCompactLeft": "map,focus,map, cat,git", "layoutCompactRight": "cat journal word",
            "layoutRowItems": "archive,task"})"));
    // The numbers come out ascending and without repeats, not in the order written. In the row,
    // "archive" is named first but still ends up last.
    QCOMPARE(layout.left, (std::vector<int>{0, 1, 3}));
    QCOMPARE(layout.right, (std::vector<int>{2}));
    QCOMPARE(layout.row, (std::vector<std::string>{"task", "archive"}));
  }

  void tab_groups() {
    const std::vector<int> all = {4, 0, 1, 2, 3, 5, 6, 7, 8};
    QCOMPARE(split_tab_order(all, {0}, {1, 2, 3}), (std::vector<int>{4, 0, 1, 2, 3, 5, 6, 7, 8}));
    // Tab 4 leads, then the left list, then the right list in its own order (8 before 3), and the
    // remaining tabs keep their earlier order.
    QCOMPARE(split_tab_order(all, {0}, {8, 3}), (std::vector<int>{4, 0, 8, 3, 1, 2, 5, 6, 7}));
    QVERIFY(!group_compact_tabs({3}, {0}, {}));
    auto tabs = group_compact_tabs({4, 0}, {0}, {1, 2, 3});
    QCOMPARE(tabs->glyph, std::optional<int>(4));
    QCOMPARE(tabs->left, std::vector<int>{0});
    // The right side asks for 1, 2 and 3, but only tabs 4 and 0 are present, so it stays empty.
    QVERIFY(tabs->right.empty());
  }

  void compact_hit_test() {
    // Body 298 wide over a 200-point gap: wings of 49.
    QCOMPARE(compact_tab_hit(4, {}, {}, 40, 298, 200, 0), std::optional<int>(4));
    QCOMPARE(compact_tab_hit(4, {}, {}, 50, 298, 200, 0), std::optional<int>());
    QCOMPARE(compact_tab_hit(4, {}, {}, 150, 298, 200, 0), std::optional<int>());
    // One right tab 14 wide: from W − 12.5 − 14 − 10 to the right edge.
    QCOMPARE(compact_tab_hit(4, {}, {2}, 298 - 36.5, 298, 200, 0), std::optional<int>(2));
    // x 261 is already in the right wing, which begins at 249, but half a point short of the tab's
    // area at 261.5. Both ends of that area count as hits.
    QCOMPARE(compact_tab_hit(4, {}, {2}, 298 - 37, 298, 200, 0), std::optional<int>());
    QCOMPARE(compact_tab_hit(4, {}, {2}, 298, 298, 200, 0), std::optional<int>(2));
  }

  void springs() {
    QVERIFY(std::abs(spring_settle_time(0.5, 0.8) - 0.7379) < 0.0001);
    QVERIFY(std::abs(spring_settle_time(0.4, 1.0) - 0.5878) < 0.0001);
    // The overshoot is e^(−πd / √(1 − d²)) for damping d: about 0.01516 at 0.8. At 1.0 the root is
    // zero, so that case must give exactly 0.
    QVERIFY(std::abs(spring_overshoot(0.8) - 0.0151646) < 1e-7);
    QCOMPARE(spring_overshoot(1.0), 0.0);
  }

  void compact_widths() {
    QCOMPARE(compact_width_for_tabs(std::nullopt, false, 0), 49.0);
    QCOMPARE(compact_width_for_tabs(std::nullopt, true, 0), 108.0);
    // Both sides get the width of the wider one, here the right with 99 against 73.
    IslandCompactTabs tabs{4, {0}, {1, 2, 3}};
    // left: 34.5 + (20 + 14) + 4 = 72.5 → 73; right: 12.5 + 3 × 14 + 2 × 20 + 4 = 98.5 → 99.
    QCOMPARE(compact_width_for_tabs(tabs, false, 0), 99.0);
  }
};

QTEST_GUILESS_MAIN(SharedTest)
#include "shared_test.moc"
