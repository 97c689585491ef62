// Control held alone shows the tab badges after 0.35 s; released sooner, or
// joined by another key or modifier, it shows none.
#include <QtTest>

#include "shared/modifier_hold.h"

using namespace zarp::native_island;

class ModifierHoldTest : public QObject {
  Q_OBJECT
 private slots:
  void held_long_enough_shows() {
    ModifierHold hold;
    std::vector<bool> changes;
    // When it showed, from the press: a check after a fixed sleep would
    // find it shown whenever a busy machine overslept the sleep.
    QElapsedTimer held;
    qint64 shown_after = -1;
    hold.changed = [&](bool shown) {
      changes.push_back(shown);
      if (shown && shown_after < 0) shown_after = held.elapsed();
    };
    held.start();
    hold.keyEvent(Qt::Key_Control, Qt::ControlModifier, true);
    QTRY_VERIFY_WITH_TIMEOUT(hold.shown(), 5000);
    QVERIFY2(shown_after >= 300, qPrintable(QString::number(shown_after)));  // not yet at 0.3 s
    // Auto-repeat of the held key changes nothing.
    hold.keyEvent(Qt::Key_Control, Qt::ControlModifier, true);
    QVERIFY(hold.shown());
    hold.keyEvent(Qt::Key_Control, Qt::NoModifier, false);
    QVERIFY(!hold.shown());
    QCOMPARE(changes, (std::vector<bool>{true, false}));
  }

  void released_at_0_3_s_shows_nothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("press");
    QTest::newRow("released") << int(Qt::Key_Control) << int(Qt::NoModifier) << false;
    QTest::newRow("shift joins") << int(Qt::Key_Shift) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("a digit is typed") << int(Qt::Key_3) << int(Qt::ControlModifier) << true;
  }
  void released_at_0_3_s_shows_nothing() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, press);
    ModifierHold hold;
    hold.keyEvent(Qt::Key_Control, Qt::ControlModifier, true);
    QTest::qWait(300);
    hold.keyEvent(key, Qt::KeyboardModifiers(modifiers), press);
    QTest::qWait(300);
    QVERIFY(!hold.shown());
  }

  // Control together with another modifier never starts the hold, nor does
  // a closed island.
  void only_control_alone_on_an_open_island() {
    ModifierHold hold;
    hold.keyEvent(Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier, true);
    QTest::qWait(500);
    QVERIFY(!hold.shown());
    bool open = false;
    hold.allowed = [&] { return open; };
    hold.keyEvent(Qt::Key_Control, Qt::ControlModifier, true);
    QTest::qWait(500);
    QVERIFY(!hold.shown());
  }
};

QTEST_MAIN(ModifierHoldTest)
#include "modifier_hold_test.moc"
