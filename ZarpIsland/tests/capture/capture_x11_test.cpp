// Screen capture on a real X server (Xvfb, openbox as the window manager):
// another client's window of known colours is captured pixel for pixel
// through the selection overlay driven by xdotool's pointer, as a window
// shot through XComposite (xcompmgr running) and through window mode; the
// three hot keys start their modes.
#include <QtTest>

#include "x11_helpers.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>

#include "../window_manager.h"
#include "capture/capture_controller.h"
#include "capture/screen_freeze.h"
#include "capture/selection_view.h"
#include "controller/x11_windows.h"
#include "zarp/checkout/paths.h"

using namespace zarp::capture;
using capture_tests::screenshot;
using capture_tests::xdotool;

namespace {

// Integer halves put the middle column and row in the right and bottom quadrants. In the peer's
// 300 by 200 window, x = 149 is still left and x = 150 is right, so (150, 99) is green and (150,
// 100) is yellow.
QRgb quadrant_colour(int x, int y, QSize size) {
  const bool right = x >= size.width() / 2, bottom = y >= size.height() / 2;
  if (!bottom) return right ? qRgb(0, 255, 0) : qRgb(255, 0, 0);
  return right ? qRgb(255, 255, 0) : qRgb(0, 0, 255);
}

// The first pixel where `image` differs from the peer's quadrants seen from
// `offset` (the image's top-left corner in window coordinates), as text.
QString first_difference(const QImage& image, QPoint offset, QSize window) {
  // An image without pixels runs through neither loop and so counts as equal. Callers that can't
  // be sure of the size compare it separately.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // The offset turns image pixels into window pixels. With an offset of (10, 10), image pixel
      // (140, 0) is window pixel (150, 10), the first green one in its row.
      const QRgb want = quadrant_colour(x + offset.x(), y + offset.y(), window);
      // The mask drops the alpha byte, so images of formats that fill it differently still compare
      // by colour alone.
      if ((image.pixel(x, y) & 0xffffff) != (want & 0xffffff))
        return QStringLiteral("(%1, %2): %3 instead of %4")
            .arg(x)
            .arg(y)
            .arg(image.pixel(x, y) & 0xffffff, 6, 16)
            .arg(want & 0xffffff, 6, 16);
    }
  // No text means no difference. The tests compare this with an empty QString, so a failure prints
  // the pixel and both colours.
  return {};
}

}  // namespace

// One window manager, one peer process and one controller serve all the tests, which drive the
// real pointer and keyboard and then poll the controller, since X events arrive later than the
// commands return. Qt Test runs the slots in the order they are declared. Window mode and the
// start of the compositor test both count on no compositing manager running, so whatever starts
// one has to stop it again.
class CaptureX11Test : public QObject {
  Q_OBJECT
  QProcess wm_, peer_;
  // The X window id printed by the peer, matched against the overlay's hovered window and passed
  // to window_shot.
  std::uint32_t peerId_ = 0;
  QRect peerFrame_;
  // Filled by the deliver callback and emptied before each test, so that index 0 is the running
  // test's first result.
  std::vector<CaptureResult> delivered_;
  std::vector<QRect> thumbnails_;
  std::unique_ptr<CaptureController> controller_;

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(wm_.waitForStarted());
    // The peer starts only once the window manager is seen running, because the position it
    // reports is used as fixed screen coordinates from here on.
    QTRY_VERIFY_WITH_TIMEOUT(zarp::island_tests::window_manager_running(), 20000);
    peer_.start(QString::fromStdString(zarp::checkout::build_path(CAPTURE_PEER).string()),
                {QStringLiteral("200"), QStringLiteral("150")});
    QVERIFY(peer_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(peer_.canReadLine(), 10000);
    // The line holds the id, x, y, width and height, separated by spaces. The last field still
    // carries the newline, which toInt ignores as trailing whitespace.
    const QStringList told = QString::fromUtf8(peer_.readLine()).split(' ', Qt::SkipEmptyParts);
    QCOMPARE(told.size(), 5);
    peerId_ = told[0].toUInt();
    peerFrame_ = QRect(told[1].toInt(), told[2].toInt(), told[3].toInt(), told[4].toInt());
    QCOMPARE(peerFrame_.size(), QSize(300, 200));
    controller_ = std::make_unique<CaptureController>(true);
    controller_->deliver = [this](const CaptureResult& r) { delivered_.push_back(r); };
    controller_->addThumbnail = [this](const CaptureResult&, const QRect& frame) { thumbnails_.push_back(frame); };
    // Counted here so that a missing hot key fails at once, rather than as a timeout in a test
    // that presses it.
    QCOMPARE(controller_->hotKeyCount(), 3);
  }

  void cleanupTestCase() {
    // The controller goes first, while the window manager and the peer are still there. Each kill
    // is followed by a wait, so that no process is left running when its QProcess is destroyed.
    controller_.reset();
    peer_.kill();
    peer_.waitForFinished();
    wm_.kill();
    wm_.waitForFinished();
  }

  void init() {
    delivered_.clear();
    thumbnails_.clear();
  }

  void areaFromTheHotKeyIsPixelExact() {
    xdotool({"mousemove", "20", "20"});
    xdotool({"key", "super+shift+alt+4"});
    QTRY_VERIFY_WITH_TIMEOUT(controller_->selectionOpen(), 5000);
    // A button pressed before the overlay is on screen would go to the window underneath, so the
    // drag waits for the exposure and a little longer.
    QTRY_VERIFY(controller_->selectionPanels().front()->isExposed());
    QTest::qWait(200);
    // The drag runs from (10, 10) to (160, 110) in the peer's window, and the result must measure
    // the difference, 150 by 100. All four quadrants are in it.
    const QPoint from = peerFrame_.topLeft() + QPoint(10, 10), to = peerFrame_.topLeft() + QPoint(160, 110);
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    QTest::qWait(100);
    // A stop 40 pixels short of the end gives the overlay a movement with the button held before
    // the final one. The pauses let it handle each step before the next arrives.
    xdotool({"mousemove", QString::number(to.x() - 40), QString::number(to.y() - 40)});
    QTest::qWait(50);
    xdotool({"mousemove", QString::number(to.x()), QString::number(to.y())});
    QTest::qWait(100);
    screenshot(QStringLiteral("capture-area"));
    xdotool({"mouseup", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(delivered_.size(), size_t(1), 5000);
    QVERIFY(!controller_->selectionOpen());
    const QImage image = delivered_[0].image;
    QCOMPARE(image.size(), QSize(150, 100));
    QCOMPARE(first_difference(image, QPoint(10, 10), peerFrame_.size()), QString());
    QCOMPARE(thumbnails_.size(), size_t(1));
  }

  void windowModeTakesThePeersWindow() {
    controller_->captureScreenshot(true);
    QTRY_VERIFY_WITH_TIMEOUT(controller_->selectionOpen(), 5000);
    QTRY_VERIFY(controller_->selectionPanels().front()->isExposed());
    const QPoint inside = peerFrame_.center();
    xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
    // The click takes the window under the pointer, so the test waits until the overlay has worked
    // out which one that is.
    QTRY_VERIFY(controller_->selectionPanels().front()->state().hovered.has_value());
    QCOMPARE(controller_->selectionPanels().front()->state().hovered->id, peerId_);
    screenshot(QStringLiteral("capture-window-mode"));
    xdotool({"click", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(delivered_.size(), size_t(1), 5000);
    // No compositing manager: the frozen screen cut to the window's frame.
    QCOMPARE(delivered_[0].image.size(), QSize(300, 200));
    QCOMPARE(first_difference(delivered_[0].image, QPoint(0, 0), peerFrame_.size()), QString());
  }

  void windowShotThroughTheCompositor() {
    QVERIFY(!window_shot(peerId_));  // no compositing manager yet
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    QVERIFY(compositor.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(zarp::native_island::compositing_manager_running(), 5000);
    std::optional<QImage> shot;
    // The peer draws into the compositor's copy in its own time (it redraws
    // when the compositor redirects its window), so a shot taken before
    // shows an empty copy. Waited for quietly: the checks below say what
    // differs when it never comes.
    static_cast<void>(QTest::qWaitFor(
        [&] {
          // Every attempt overwrites the shot, so after the wait it holds the last one tried and
          // the checks below can report on it.
          shot = window_shot(peerId_);
          // The order matters: the value is tested before it is used, and the size before the
          // pixels, because an empty image would show no difference.
          return shot && shot->size() == QSize(300, 200) &&
                 first_difference(*shot, QPoint(0, 0), peerFrame_.size()).isEmpty();
        },
        10000));
    QVERIFY(shot);
    QCOMPARE(shot->size(), QSize(300, 200));
    QCOMPARE(first_difference(*shot, QPoint(0, 0), peerFrame_.size()), QString());
    QVERIFY(!window_shot(0x7ffffff));  // no such window
    compositor.kill();
    compositor.waitForFinished();
    // Waits until the compositor is also gone from the server's point of view, so that the
    // following tests start without one.
    QTRY_VERIFY_WITH_TIMEOUT(!zarp::native_island::compositing_manager_running(), 5000);
  }

  void fullScreenAndRecordKeys() {
    xdotool({"key", "super+shift+alt+3"});
    QTRY_COMPARE_WITH_TIMEOUT(delivered_.size(), size_t(1), 5000);
    // The picture has one pixel for each screen coordinate, so the peer's frame can be used
    // directly to cut the window out of it.
    QCOMPARE(delivered_[0].image.size(), QSize(1280, 800));
    const QImage& screen = delivered_[0].image;
    QCOMPARE(first_difference(screen.copy(peerFrame_), QPoint(0, 0), peerFrame_.size()), QString());
    xdotool({"key", "super+shift+alt+5"});
    QTRY_VERIFY_WITH_TIMEOUT(controller_->selectionOpen(), 5000);
    QCOMPARE(controller_->purpose(), Purpose::recording);
    QVERIFY(controller_->selectionPanels().front()->state().clickSelectsScreen);
    QTRY_VERIFY(controller_->selectionPanels().front()->isExposed());
    QTest::qWait(200);
    const QPoint corner = peerFrame_.topLeft() + QPoint(148, 98);  // where the quadrants meet
    xdotool({"mousemove", QString::number(corner.x()), QString::number(corner.y())});
    QTRY_VERIFY(controller_->selectionPanels().front()->state().mouse.has_value());
    screenshot(QStringLiteral("capture-record-selection"));
    // A click would choose the whole screen in this mode. Escape leaves without starting a
    // recording.
    xdotool({"key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->selectionOpen(), 5000);
  }

  void ownWindowsLeaveTheFrozenScreens() {
    QRasterWindow own;
    own.setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    // The window covers the peer exactly. Bypassing the window manager keeps it free of decoration
    // and placement, so if it were in the frozen screen, the peer's colours would be missing
    // there.
    own.setGeometry(peerFrame_);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QTest::qWait(200);
    // The optional tells a callback that hasn't run yet from one that brought an empty list.
    std::optional<std::vector<CaptureFrozen>> frozen;
    freezeScreens({}, [&](std::vector<CaptureFrozen> list) { frozen = std::move(list); });
    QTRY_VERIFY_WITH_TIMEOUT(frozen.has_value(), 5000);
    QCOMPARE(frozen->size(), size_t(1));
    QCOMPARE(first_difference(frozen->front().image.copy(peerFrame_), QPoint(0, 0), peerFrame_.size()), QString());
    // Staying out of the picture must not cost the window its visibility once the screens are
    // frozen.
    QVERIFY(own.isVisible());
  }
};

QTEST_MAIN(CaptureX11Test)
#include "capture_x11_test.moc"
