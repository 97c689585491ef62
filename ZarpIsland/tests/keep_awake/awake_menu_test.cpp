// The island menu's keep-awake items by session: the presets, the check on
// a session without an end, the turn-off item with the time left, and the
// date each tag asks for.
#include <QtTest>

#include "model/coffee_tab.h"

using namespace zarp::native_island;

namespace {
QStringList shape(const std::vector<AwakeMenuItem>& items) {
  QStringList out;
  for (const AwakeMenuItem& item : items)
    out << (item.separatorBefore ? "| " : "") + item.label + " [" + QString::number(item.tag) + "]" +
               (item.checked ? " ✓" : "");
  return out;
}
CoffeeSession session(CoffeeUntil::Kind kind, double end = 0) { return CoffeeSession{{kind, end}, 0, std::nullopt}; }
}  // namespace

class AwakeMenuTest : public QObject {
  Q_OBJECT
 private slots:
  void items_by_session() {
    const double now = 1000;
    struct Case {
      std::optional<CoffeeSession> coffee;
      bool english;
      QStringList items;
    };
    const Case cases[] = {
        {std::nullopt, true, {"1 hour [60]", "3 hours [180]", "Until turned off [0]"}},
        {session(CoffeeUntil::Kind::time, now + 3600),
         true,
         {"1 hour [60]", "3 hours [180]", "Until turned off [0]", "| Turn off (1 h left) [-1]"}},
        {session(CoffeeUntil::Kind::forever),
         true,
         {"1 hour [60]", "3 hours [180]", "Until turned off [0] ✓", "| Turn off (no limit left) [-1]"}},
        {session(CoffeeUntil::Kind::focusEnd),
         false,
         {"1 小时 [60]", "3 小时 [180]", "直到关闭 [0] ✓", "| 关闭（剩 不限） [-1]"}},
        {session(CoffeeUntil::Kind::time, now + 125 * 60),
         false,
         {"1 小时 [60]", "3 小时 [180]", "直到关闭 [0]", "| 关闭（剩 2 小时 5 分） [-1]"}},
        // Past its end but not yet cleared: nothing left.
        {session(CoffeeUntil::Kind::time, now - 5),
         true,
         {"1 hour [60]", "3 hours [180]", "Until turned off [0]", "| Turn off (0 s left) [-1]"}},
    };
    for (const Case& c : cases) QCOMPARE(shape(awakeMenuItems(c.coffee, now, c.english)), c.items);
  }

  void tags_to_dates() {
    QCOMPARE(awakeMenuDate(-1, 500), std::optional<double>());
    QVERIFY(*awakeMenuDate(0, 500) >= 63113904000.0);
    QCOMPARE(*awakeMenuDate(60, 500), 500 + 3600.0);
    QCOMPARE(*awakeMenuDate(180, 500), 500 + 10800.0);
  }
};

QTEST_MAIN(AwakeMenuTest)
#include "awake_menu_test.moc"
