// The shared button look and the clock's two colours.
#include <QtTest>

#include "shared/island_pieces.h"

using namespace zarp::native_island;

// Checks the shared button's look and the split of a clock text, both as plain values without a
// window. Qt Test runs each `_data` slot first and then the slot of the same name once per row,
// where QFETCH must repeat the column's name and type exactly. The font size test has no table and
// runs once.
class IslandPiecesTest : public QObject {
  Q_OBJECT
 private slots:
  void button_look_data() {
    QTest::addColumn<bool>("primary");
    QTest::addColumn<bool>("light");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("reduce");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<double>("padding");
    QTest::addColumn<double>("scale");
    const QColor nearWhite(245, 245, 247), black(0, 0, 0), white(255, 255, 255);
    QColor faint = nearWhite, pressedFill = nearWhite, faintBlack = black;
    // QColor compares the stored alpha, which is finer than 8 bits, so the expected fills are set
    // from the same kind of fraction. An alpha of 26 out of 255 would not equal 0.1.
    faint.setAlphaF(0.1f);
    pressedFill.setAlphaF(0.17f);
    faintBlack.setAlphaF(0.1f);
    QTest::newRow("primary, dark") << true << false << false << false << nearWhite << black << 14.0 << 1.0;
    QTest::newRow("primary, light") << true << true << false << false << black << white << 14.0 << 1.0;
    QTest::newRow("plain, dark") << false << false << false << false << faint << nearWhite << 10.0 << 1.0;
    QTest::newRow("plain, light") << false << true << false << false << faintBlack << black << 10.0 << 1.0;
    QTest::newRow("plain pressed") << false << false << true << false << pressedFill << nearWhite << 10.0 << 0.97;
    // Reduced motion drops the shrink to 0.97 but keeps the stronger pressed fill, so a press
    // still shows.
    QTest::newRow("pressed, reduced") << false << false << true << true << pressedFill << nearWhite << 10.0 << 1.0;
  }
  void button_look() {
    QFETCH(bool, primary);
    QFETCH(bool, light);
    QFETCH(bool, pressed);
    QFETCH(bool, reduce);
    QFETCH(QColor, fill);
    QFETCH(QColor, text);
    QFETCH(double, padding);
    QFETCH(double, scale);
    const auto look = island_button_look(primary, light, pressed, reduce, kDefaultIslandFontPt);
    QCOMPARE(look.fill, fill);
    QCOMPARE(look.text, text);
    QCOMPARE(look.paddingH, padding);
    QCOMPARE(look.scale, scale);
    QCOMPARE(look.semibold, primary);
    // Checked for each row: neither the primary style nor a press may change the text size.
    QCOMPARE(look.fontPt, 12.5);
  }

  // A bigger base font grows the text, never the button's height.
  void button_follows_font_size() {
    const auto look = island_button_look(false, false, false, false, 14);
    QCOMPARE(look.fontPt, 15.5);
    QCOMPARE(look.height, 28.0);
    QCOMPARE(look.radius, 8.0);
  }

  void clock_split_data() {
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");
    QTest::newRow("minutes") << "25:00"
                             << "25"
                             << ":00";
    QTest::newRow("no colon") << "5"
                              << "5"
                              << "";
    // The first colon splits, so the head is the hours here, and the tail keeps its colon: head
    // and tail joined give the clock back.
    QTest::newRow("hours") << "1:02:03"
                           << "1"
                           << ":02:03";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
  }
  void clock_split() {
    QFETCH(QString, clock);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    QCOMPARE(split_clock(clock), (ClockParts{head, tail}));
  }
};

QTEST_GUILESS_MAIN(IslandPiecesTest)
#include "island_pieces_test.moc"
