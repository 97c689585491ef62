// The shared hover label: when it shows, where, what takes it down, and the
// label's two shapes. Real windows on the offscreen platform.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "tips/island_tip_window.h"
#include "tips/tip_placement.h"

using namespace zarp::native_island;

namespace {

// Counts the events of one kind that reach an object.
class EventCounter : public QObject {
 public:
  // Returning false from the filter lets each event go on to its receiver, so counting does not
  // change what the window gets.
  explicit EventCounter(QEvent::Type type) : type_(type) {}
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count;
    return false;
  }

 private:
  QEvent::Type type_;
};

}  // namespace

class TipsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* left_ = nullptr;
  QQuickItem* right_ = nullptr;
  // The time the label window reads through its uptimeMs hook. It moves only when a test adds to
  // it, while the delay before a label still runs in real time; tests that measure a wait use a
  // QElapsedTimer for that reason.
  std::int64_t clock_ = 10'000;

  // One label window serves the whole process, so its state carries over from test to test and
  // init() has to reset it.
  IslandTipWindow& tips() { return IslandTipWindow::shared(); }

 private slots:
  // The two controls sit side by side, at x 40 to 70 and 80 to 110, in a window at 200, 300 on the
  // screen. Waiting for exposure makes sure the window is really shown before any label is placed
  // against it.
  void initTestCase() {
    tips().uptimeMs = [this] { return clock_; };
    window_ = std::make_unique<QQuickWindow>();
    window_->setGeometry(200, 300, 400, 200);
    left_ = new QQuickItem(window_->contentItem());
    left_->setPosition({40, 50});
    left_->setSize({30, 20});
    right_ = new QQuickItem(window_->contentItem());
    right_->setPosition({80, 50});
    right_->setSize({30, 20});
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Runs before each test. Hiding comes first and the clock jumps 10 seconds after it, so the next
  // label counts as a first one and waits its full delay. Opacity and visibility undo what the
  // faded and hidden rows changed.
  void init() {
    tips().hide();
    clock_ += 10'000;  // long after the last label
    window_->setOpacity(1);
    left_->setVisible(true);
  }

  // While a label is up, the next one has no delay, however large sinceHidden is. After one was
  // taken down the grace lasts up to 299 ms; from 300 ms on the full 500 ms applies again.
  void delays_data() {
    QTest::addColumn<bool>("visible");
    QTest::addColumn<qint64>("sinceHidden");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("label up") << true << qint64(5000) << qint64(0);
    QTest::newRow("just taken down") << false << qint64(0) << qint64(0);
    QTest::newRow("299 ms after") << false << qint64(299) << qint64(0);
    QTest::newRow("300 ms after") << false << qint64(300) << qint64(500);
    QTest::newRow("long after") << false << qint64(60'000) << qint64(500);
  }
  void delays() {
    QFETCH(bool, visible);
    QFETCH(qint64, sinceHidden);
    QFETCH(qint64, delay);
    QCOMPARE(tip_delay_ms(visible, sinceHidden), delay);
  }

  void placement_data() {
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("frame");
    const QSizeF label(60, 22);
    // The anchor's centre is x 520, so a label 60 wide starts at 490. Its top is the anchor's
    // bottom, 120, plus a gap of 6.
    QTest::newRow("centred under") << QRectF(500, 100, 40, 20) << label << QRectF(490, 126, 60, 22);
    // Below the anchor the label would span 1026 to 1048, past the usable 1030, so it goes above:
    // 1000 - 6 - 22 = 972.
    QTest::newRow("above near the bottom") << QRectF(500, 1000, 40, 20) << label << QRectF(490, 972, 60, 22);
    // Below it would span 1056 to 1080, which the full screen holds but the area above the dock
    // does not. So it goes above, at 1030 - 6 - 24 = 1000.
    QTest::newRow("just fits below") << QRectF(500, 1030, 40, 20) << QSizeF(60, 24) << QRectF(490, 1000, 60, 24);
    // Centring would give 10 - 30 = -20, so the left edge is held 4 from the screen's side.
    QTest::newRow("far left") << QRectF(0, 100, 20, 20) << label << QRectF(4, 126, 60, 22);
    // Centring would give 1880 and a right edge of 1940, so the label moves left to 1920 - 60 - 4
    // = 1856.
    QTest::newRow("far right") << QRectF(1900, 100, 20, 20) << label << QRectF(1856, 126, 60, 22);
    // Both margins cannot be kept here. The right one wins, which puts the left edge at -34, off
    // the screen.
    QTest::newRow("wider than the screen")
        << QRectF(10, 100, 20, 20) << QSizeF(1950, 22) << QRectF(1920 - 1950 - 4, 126, 1950, 22);
  }
  void placement() {
    QFETCH(QRectF, anchor);
    QFETCH(QSizeF, size);
    QFETCH(QRectF, frame);
    // A 1920×1080 screen whose bottom 50 points are a dock.
    QCOMPARE(tip_frame(anchor, size, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1030)), frame);
  }

  void first_label_waits_for_a_rest_then_shows_under_its_control() {
    QElapsedTimer rested;
    rested.start();
    tips().show("Settings", QStringLiteral("⌃,"), left_);
    QVERIFY(tips().isScheduled());
    // Not yet at 0.4 s, told by when it showed (a look after a sleep finds it
    // shown whenever a loaded machine oversleeps).
    QVERIFY(QTest::qWaitFor([this] { return tips().isShown(); }, 5000));
    // The bound is 400 rather than the nominal 500 ms, which leaves room for a timer that fires a
    // little early.
    QVERIFY2(rested.elapsed() >= 400, qPrintable(QString::number(rested.elapsed())));
    const QRectF anchor(QPointF(window_->mapToGlobal(QPoint(40, 50))), QSizeF(30, 20));
    const QRectF frame = tips().frame();
    // One pixel of tolerance allows for rounding to whole window coordinates. The gap of 6 below
    // is exact, the same as in the placement rows.
    QVERIFY(qAbs(frame.center().x() - anchor.center().x()) <= 1);
    QCOMPARE(frame.top(), anchor.bottom() + 6);
    QVERIFY(tips().window()->flags().testFlag(Qt::ToolTip));
    // Input passes through the label window, so it cannot take the pointer from the control below
    // it.
    QVERIFY(tips().window()->flags().testFlag(Qt::WindowTransparentForInput));
  }

  void sliding_to_a_neighbour_shows_at_once() {
    tips().show("Sound", {}, left_);
    QTRY_VERIFY_WITH_TIMEOUT(tips().isShown(), 10000);
    // Leaving the first control, the pointer reaches the next 100 ms later.
    tips().release(left_);
    QVERIFY(!tips().isShown());
    // 100 ms since the release is inside the 300 ms grace, so the delay is zero. The bound of 400
    // ms below tells that apart from a full wait of 500 ms.
    clock_ += 100;
    QElapsedTimer waited;
    waited.start();
    tips().show("Settings", {}, right_);
    QTRY_VERIFY_WITH_TIMEOUT(tips().isShown(), 10000);
    QVERIFY(waited.elapsed() < 400);
    QCOMPARE(tips().owner(), right_);
    // After a pause the next first label waits again.
    tips().release(right_);
    // 400 ms is past the grace, so the same call that showed at once before has to wait again.
    clock_ += 400;
    QElapsedTimer rested;
    rested.start();
    tips().show("Sound", {}, left_);
    QVERIFY(QTest::qWaitFor([this] { return tips().isShown(); }, 5000));
    QVERIFY2(rested.elapsed() >= 400, qPrintable(QString::number(rested.elapsed())));
  }

  // Only a release by the label's owner takes it down. Otherwise a late leave from the previous
  // control would remove the label its neighbour has just put up.
  void leaving_another_control_keeps_the_label() {
    tips().show("Sound", {}, left_);
    QTRY_VERIFY_WITH_TIMEOUT(tips().isShown(), 10000);
    tips().release(right_);
    QVERIFY(tips().isShown());
    QCOMPARE(tips().owner(), left_);
  }

  void clicks_keys_and_scrolls_take_it_down_and_still_arrive_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("click") << int(QEvent::MouseButtonPress);
    QTest::newRow("key") << int(QEvent::KeyPress);
    QTest::newRow("scroll") << int(QEvent::Wheel);
  }
  void clicks_keys_and_scrolls_take_it_down_and_still_arrive() {
    QFETCH(int, kind);
    tips().show("Sound", {}, left_);
    QTRY_VERIFY_WITH_TIMEOUT(tips().isShown(), 10000);
    // A count of exactly one shows that the event which took the label down also reached the
    // window, neither swallowed nor delivered twice. Only presses are counted, so the releases
    // that follow do not add to it.
    EventCounter counter(static_cast<QEvent::Type>(kind));
    window_->installEventFilter(&counter);
    // Away from both controls, so the label goes down for any press in the window and not just for
    // one on its owner.
    const QPoint inside(150, 150);
    if (kind == QEvent::MouseButtonPress) {
      QTest::mousePress(window_.get(), Qt::LeftButton, {}, inside);
      QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, inside);
    } else if (kind == QEvent::KeyPress) {
      QTest::keyClick(window_.get(), Qt::Key_A);
    } else {
      // The wheel event is built by hand and sent directly to the window. Its angle delta of 120
      // is one notch of an ordinary wheel.
      QWheelEvent wheel(inside, window_->mapToGlobal(inside), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(window_.get(), &wheel);
    }
    window_->removeEventFilter(&counter);
    QVERIFY(!tips().isShown());
    QCOMPARE(counter.count, 1);
  }

  void nothing_shows_for_a_gone_hidden_or_faded_control_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("control hidden before the delay") << "hidden";
    QTest::newRow("window faded out") << "faded";
    QTest::newRow("empty title") << "empty";
  }
  // The control is hidden, or the window faded, after show() has been called but before the delay
  // ends. So a check at the time of the call is not enough; the state has to hold when the label
  // is due.
  void nothing_shows_for_a_gone_hidden_or_faded_control() {
    QFETCH(QString, what);
    tips().show(what == "empty" ? QString() : QStringLiteral("Sound"), {}, left_);
    if (what == "hidden") left_->setVisible(false);
    if (what == "faded") window_->setOpacity(0);
    // Longer than the 500 ms delay, so a label that was going to appear would have done so by now.
    QTest::qWait(800);
    QVERIFY(!tips().isShown());
  }

  void a_control_leaving_the_screen_takes_its_label() {
    QQmlEngine engine;
    // The QML below imports ZarpIsland, so the module has to be registered before the component is
    // compiled.
    register_island_tips();
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import ZarpIsland
      Item {
        IslandTip { objectName: "tip"; title: "Journal"; key: "⌃3" }
      })",
                      QUrl("qrc:/tips_test.qml"));
    std::unique_ptr<QObject> made(component.create());
    QVERIFY2(made, qPrintable(component.errorString()));
    auto* holder = qobject_cast<QQuickItem*>(made.get());
    // This sets only the visual parent that puts the item in the window's scene. The unique_ptr
    // still owns the object.
    holder->setParentItem(window_->contentItem());
    holder->setPosition({200, 60});
    holder->setSize({40, 24});
    auto* tip = holder->findChild<QQuickItem*>("tip");
    QVERIFY(tip);
    // The pointer starts outside the holder, which covers 200 to 240 by 60 to 84, so the second
    // move really enters it.
    QTest::mouseMove(window_.get(), QPoint(10, 10));
    QTest::mouseMove(window_.get(), QPoint(215, 70));
    QTRY_VERIFY_WITH_TIMEOUT(tips().isShown(), 10000);
    QCOMPARE(tips().owner(), tip);
    holder->setVisible(false);
    // Checked without waiting: the label must be gone by the time setVisible returns, not after a
    // later tick.
    QVERIFY(!tips().isShown());
    holder->setParentItem(nullptr);
  }

  void label_shapes_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("capsule");
    QTest::newRow("one line with a key") << "Settings" << QStringLiteral("⌃,") << true;
    QTest::newRow("one line") << "Sound" << QString() << true;
    QTest::newRow("two lines") << "Focus\nPress again to pause" << QString() << false;
  }
  // A one-line label is a capsule, 22 high with a radius of 11. With a line break in the title the
  // height is the title's own plus 10, and the radius is a fixed 8.
  void label_shapes() {
    QFETCH(QString, title);
    QFETCH(QString, key);
    QFETCH(bool, capsule);
    tips().show(title, key, left_);
    QTRY_VERIFY_WITH_TIMEOUT(tips().isShown(), 10000);
    QQuickItem* label = tips().window()->rootObject();
    auto* titleText = label->findChild<QQuickItem*>("island-tip-title");
    auto* keyText = label->findChild<QQuickItem*>("island-tip-key");
    QCOMPARE(keyText->isVisible(), !key.isEmpty());
    QCOMPARE(keyText->opacity(), 0.6);
    // Even with a gap, the key must start to the right of where the title's text ends.
    if (!key.isEmpty()) QVERIFY(keyText->x() > titleText->x() + titleText->width());
    const double height = label->height();
    if (capsule) {
      QCOMPARE(height, 22.0);
      QCOMPARE(label->property("radius").toDouble(), height / 2);
    } else {
      QCOMPARE(height, titleText->height() + 10);
      QCOMPARE(label->property("radius").toDouble(), 8.0);
    }
    // The window takes exactly the label's size, so a change of title or key has to resize it too.
    QCOMPARE(tips().frame().size(), QSizeF(label->width(), label->height()));
  }
};

QTEST_MAIN(TipsTest)
#include "tips_test.moc"
