// The expanded header row's fit: sides, spacing from 20 down to 12, the
// right group's lead and the right-wing tabs' travelling places; the tab
// hint, the hourglass and the compact minutes.
#include <QtTest>

#include "model/island_model.h"
#include "shared/header_fit.h"
#include "test_support.h"

using namespace zarp::native_island;

namespace {

HeaderFitInput input(double width, double notch = 0) {
  HeaderFitInput in;
  in.headerTabs = {4, 0, 1, 2, 3, 5};
  in.layout.left = {0, 1};
  in.layout.right = {2};
  in.notch = notch;
  in.panelWidth = width;
  in.compactWidth = 246;
  return in;
}

}  // namespace

class HeaderFitTest : public QObject {
  Q_OBJECT
 private slots:
  void fit_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("coffee");
    QTest::addColumn<int>("tab");
    QTest::addColumn<double>("side");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("buttons");
    // 600 points, no notch: side 300, it fits at 20 with a lead of 18.5.
    QTest::newRow("wide row fits at 20") << 600.0 << true << 0 << 300.0 << false << 20.0 << 20.0 << 2;
    // A 200-point side is narrow; 17.5 is the first spacing that fits.
    QTest::newRow("narrow side shrinks the spacing") << 400.0 << true << 0 << 200.0 << true << 14.0 << 17.5 << 2;
    QTest::newRow("nothing fits: 12") << 200.0 << true << 0 << 100.0 << true << 14.0 << 12.0 << 2;
    QTest::newRow("coffee hidden adds the keep-awake button")
        << 600.0 << false << 0 << 300.0 << false << 20.0 << 20.0 << 3;
    QTest::newRow("cat tab adds the chat button") << 600.0 << false << 3 << 300.0 << false << 20.0 << 20.0 << 4;
  }
  void fit() {
    QFETCH(double, width);
    QFETCH(bool, coffee);
    QFETCH(int, tab);
    QFETCH(double, side);
    QFETCH(bool, narrow);
    QFETCH(double, base);
    QFETCH(double, spacing);
    QFETCH(int, buttons);
    auto in = input(width);
    in.coffeeVisible = coffee;
    in.tab = tab;
    const auto fit = expanded_header_fit(in);
    QCOMPARE(fit.side, side);
    QCOMPARE(fit.narrow, narrow);
    QCOMPARE(fit.base, base);
    QCOMPARE(fit.spacing, spacing);
    QCOMPARE(fit.buttons, buttons);
    QCOMPARE(fit.left, (std::vector<int>{4, 0, 1}));
    QCOMPARE(fit.right, (std::vector<int>{2, 3, 5}));
  }

  // The right tabs end where the compact wing's right tabs end.
  void right_lead() {
    QCOMPARE(expanded_header_fit(input(600)).rightLead, 18.5);
    auto in = input(600);
    in.layout.right = {};
    in.headerTabs = {0, 1};
    in.layout.left = {0, 1};
    QCOMPARE(expanded_header_fit(in).rightLead, 0.0);
  }

  // Nine tabs, the cat tab's three buttons: where even 12 points are too
  // wide the right group starts earlier, so it ends before the buttons
  // (they sat on the git tab), never over the leading tabs.
  void buttons_keep_their_room_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("compact");
    QTest::addColumn<double>("notch");
    QTest::newRow("670, narrow compact bar") << 670.0 << 246.0 << 0.0;
    QTest::newRow("670, wide compact bar") << 670.0 << 560.0 << 0.0;
    QTest::newRow("670, the default 150-point gap") << 670.0 << 450.0 << 150.0;
    QTest::newRow("560, wide compact bar") << 560.0 << 500.0 << 0.0;
    QTest::newRow("500") << 500.0 << 400.0 << 0.0;
  }
  void buttons_keep_their_room() {
    QFETCH(double, width);
    QFETCH(double, compact);
    QFETCH(double, notch);
    HeaderFitInput in;
    in.notch = notch;
    in.headerTabs = {4, 0, 1, 2, 3, 5, 6, 7, 8};
    in.layout.left = {0};
    in.layout.right = {1, 2, 3};
    in.panelWidth = width;
    in.compactWidth = compact;
    in.tab = 3;
    const auto fit = expanded_header_fit(in);
    QCOMPARE(fit.buttons, 3);
    double glyphs = 0;
    for (int t : fit.right) glyphs += tab_glyph_width(t);
    double leftGlyphs = 0;
    for (int t : fit.left) leftGlyphs += tab_glyph_width(t);
    const double start = fit.side + notch + fit.rightLead;
    const double rightEnd = start + glyphs + fit.spacing * static_cast<double>(fit.right.size());
    const double buttonsStart = width - (fit.base - fit.spacing / 2 + 12) - (fit.spacing + 14) * fit.buttons;
    QVERIFY(start >= 24 + leftGlyphs);
    if (notch > 0) QVERIFY(start >= fit.side - 0.01);  // never past the gap, where the meters end
    const bool roomLeft = start > (notch > 0 ? fit.side : 24 + leftGlyphs + 10 + 8 * double(fit.left.size())) + 0.01;
    if (roomLeft)
      QVERIFY2(rightEnd <= buttonsStart + 0.01, qPrintable(QString("%1 > %2").arg(rightEnd).arg(buttonsStart)));
  }

  void fewer_than_two_tabs_have_no_buttons() {
    auto in = input(600);
    in.headerTabs = {};
    const auto fit = expanded_header_fit(in);
    QVERIFY(fit.left.empty() && fit.right.empty());
    QCOMPARE(fit.spacing, 20.0);
  }

  // Only a tab of the compact right wing travels: from (103.5, 15) in the
  // bar to (10 + 18.5 + 7, 16) in the row.
  void right_slots() {
    IslandCompactTabs compact;
    compact.right = {2};
    compact.left = {0, 1};
    const auto slots_ = right_tab_slots(input(600), compact, 30);
    QCOMPARE(slots_.size(), std::size_t(1));
    QCOMPARE(slots_.at(2).first, QPointF(103.5, 15));
    QCOMPARE(slots_.at(2).second, QPointF(35.5, 16));
    QVERIFY(right_tab_slots(input(600), std::nullopt, 30).empty());
  }

  void hint_hourglass_minutes() {
    QCOMPARE(tab_hint_text("⌃3", true), QString::fromUtf8("⌃Tab to cycle · ⌃3 to jump here"));
    QCOMPARE(tab_hint_text("⌃3", false), QString::fromUtf8("⌃Tab 轮换 · ⌃3 直达"));
    QCOMPARE(hourglass_symbol(std::nullopt), QString("hourglass"));
    QCOMPARE(hourglass_symbol(0.5), QString("hourglass.tophalf.filled"));
    QCOMPARE(hourglass_symbol(0.49), QString("hourglass.bottomhalf.filled"));
    QCOMPARE(compact_minutes_left(-5000), 0LL);
    QCOMPARE(compact_minutes_left(60001), 2LL);
    QCOMPARE(compact_minutes_left(60000), 1LL);
  }

  // The sound button flips the preference; two presses leave it as it was,
  // and each is reported to the core.
  void sound_button_flips_and_reports() {
    IslandModel model(&testing::record_sent, nullptr);
    testing::sent().clear();
    const bool before = model.soundOn();
    model.toggleSound();
    QCOMPARE(model.soundOn(), !before);
    model.toggleSound();
    QCOMPARE(model.soundOn(), before);
    int reports = 0;
    for (const auto& text : testing::sent())
      if (text.find("preferences-changed") != std::string::npos) ++reports;
    QCOMPARE(reports, 2);
  }

  // Badges only while shown, numbered by the tab order.
  void badges() {
    IslandModel model(&testing::record_sent, nullptr);
    QCOMPARE(model.shortcutBadge(0), 0);
    model.setShowsTabShortcuts(true);
    const auto order = model.shortcutTabOrder();
    QCOMPARE(model.shortcutBadge(order[1]), 2);
    QCOMPARE(model.shortcutBadge(42), 0);
  }
};

QTEST_MAIN(HeaderFitTest)
#include "header_fit_test.moc"
