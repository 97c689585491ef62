// The result cards in real windows under Xvfb: slots and their moves when a
// card is added, closed, swiped away; tucking and revealing; the menu's
// entries; Save As without replacing the card's own file; the trash; a pin;
// a recording's card with its frame and information bar; and screenshots
// of the stack with a card's hover controls and of a recording's card
// (ZARP_SCREENSHOT_DIR) in the process's language.
#include <QtTest>
#include "../language_under_test.h"

#include <QWheelEvent>

#include "x11_helpers.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "capture/capture_controller.h"
#include "capture/capture_overlay.h"
#include "shared/language.h"

#include <fstream>

using namespace zarp::capture;
using capture_tests::screenshot;
using capture_tests::xdotool;

namespace {

CaptureResult shot(QColor c) {
  QImage image(640, 400, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), c);
  p.fillRect(QRect(40, 40, 300, 40), Qt::white);
  p.fillRect(QRect(40, 120, 420, 20), c.darker(160));
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return CaptureResult::ofImage(image, png);
}

// The cards' slides (half a second) over; on a loaded machine they may run
// on past a fixed wait, so until no animation of theirs runs (each is a child
// of what it moves while it runs). Waited for quietly: the checks after it
// say what is where.
void settle() {
  QTest::qWait(700);
  static_cast<void>(QTest::qWaitFor(
      [] {
        for (QWidget* window : QApplication::topLevelWidgets())
          for (QAbstractAnimation* running : window->findChildren<QAbstractAnimation*>())
            if (running->state() == QAbstractAnimation::Running) return false;
        return true;
      },
      10000));
}

}  // namespace

class OverlayX11Test : public QObject {
  Q_OBJECT
  QTemporaryDir home_;
  QRect screen_;

 private slots:
  void initTestCase() {
    use_language_under_test();
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home_.path() + "/run").toUtf8());
    QDir().mkpath(home_.path() + "/run");
    screen_ = QGuiApplication::primaryScreen()->geometry();
  }

  void stackSlotsTucksAndSwipes() {
    CaptureOverlay overlay;
    overlay.add(shot(QColor(70, 110, 170)), screen_);
    settle();
    const QRectF frame(screen_);
    QCOMPARE(overlay.items().front()->geometry(), panel_rect(card_rect(frame, 0)).toRect());
    overlay.add(shot(QColor(170, 90, 60)), screen_);
    overlay.add(shot(QColor(60, 150, 90)), screen_);
    settle();
    auto cards = overlay.active();
    QCOMPARE(cards.size(), size_t(3));
    for (int j = 0; j < 3; ++j) QCOMPARE(cards[j]->geometry(), panel_rect(card_rect(frame, j)).toRect());
    // Tucked: every card 450 lower, only the oldest marked hidden.
    overlay.handleScroll(cards[0], ScrollPhase::update, 0, -8, false);
    QVERIFY(overlay.hidden() && overlay.moving());
    overlay.handleScroll(cards[0], ScrollPhase::update, 0, -8, false);  // ignored while sliding
    settle();
    QVERIFY(!overlay.moving());
    QCOMPARE(cards[2]->geometry().top(), panel_rect(card_rect(frame, 2)).toRect().top() + 450);
    QVERIFY(cards[2]->hidden() && !cards[1]->hidden() && !cards[0]->hidden());
    // A swipe while tucked does nothing; a new result brings the stack back.
    overlay.handleScroll(cards[0], ScrollPhase::update, -100, 0, false);
    QVERIFY(!cards[0]->leaving);
    overlay.add(shot(QColor(120, 80, 160)), screen_);
    QVERIFY(!overlay.hidden());
    settle();
    cards = overlay.active();
    QCOMPARE(cards.size(), size_t(4));
    for (int j = 0; j < 4; ++j) QCOMPARE(cards[j]->geometry(), panel_rect(card_rect(frame, j)).toRect());
    QVERIFY(!cards[3]->hidden());
    // Swiping the second card away: the ones above move down a slot.
    CaptureThumbnail* second = cards[1];
    overlay.handleScroll(second, ScrollPhase::begin, -40, 0, false);
    overlay.handleScroll(second, ScrollPhase::update, -30, 0, false);
    QVERIFY(second->leaving);
    QTRY_COMPARE(overlay.items().size(), size_t(3));
    settle();
    cards = overlay.active();
    for (int j = 0; j < 3; ++j) QCOMPARE(cards[j]->geometry(), panel_rect(card_rect(frame, j)).toRect());
    // Hover controls and a flash, for the screenshot.
    QTest::mouseMove(cards[0], cards[0]->rect().center());
    QEnterEvent enter(QPointF(128, 104), QPointF(128, 104), cards[0]->mapToGlobal(QPointF(128, 104)));
    QCoreApplication::sendEvent(cards[0], &enter);
    QVERIFY(cards[0]->hovering());
    cards[1]->showFlash(cards[1]->result().isImage() ? QString("✓") : QString());
    cards[1]->showFlash(zarp::native_island::islandEnglish() ? "Copied" : "已复制");
    screenshot(QStringLiteral("capture-thumbnails"));
    // The last card leaving ends a tuck: the next result shows normally.
    for (CaptureThumbnail* c : overlay.active()) c->leave();
    QTRY_VERIFY(overlay.items().empty());
    QVERIFY(!overlay.hidden());
  }

  void menuSaveAsTrashAndPin() {
    CaptureController controller(false);
    std::vector<CaptureResult> copied;
    controller.copy = [&](const CaptureResult& r) { copied.push_back(r); };
    controller.deliverImage(shot(QColor(200, 60, 60)).image, screen_);
    QCOMPARE(controller.overlay().items().size(), size_t(1));
    CaptureThumbnail* card = controller.overlay().items().front();
    const QString trash = zarp::native_island::islandEnglish() ? "Move to Trash" : "移到废纸篓";
    QVERIFY(!card->menuEntries().contains(trash));  // nothing stored yet
    // Save As onto the working PNG itself: nothing happens to it.
    const auto working = card->fileURL();
    QVERIFY(working);
    const auto size = std::filesystem::file_size(*working);
    QVERIFY(!card->saveAs(*working));
    QCOMPARE(std::filesystem::file_size(*working), size);
    // Onto a file of the user's: replaced through a copy beside it.
    const std::filesystem::path target = home_.path().toStdString() + "/chosen.png";
    { std::ofstream(target) << "old"; }
    QVERIFY(card->saveAs(target));
    QCOMPARE(std::filesystem::file_size(target), size);
    QCOMPARE(*card->files.savedURL, target);
    QVERIFY(card->menuEntries().contains(trash));
    // The file manager's name on this desktop, not another system's.
    QVERIFY(card->menuEntries().contains(zarp::native_island::islandEnglish() ? "Show in Folder" : "在文件夹中显示"));
    card->moveToTrash();
    QVERIFY(!std::filesystem::exists(target));
    QVERIFY(QDir(home_.path() + "/data/Trash/files").entryList(QDir::Files).contains("chosen.png"));
    QTRY_VERIFY(controller.overlay().items().empty());
    // A pin from a card: the card leaves, the pin floats at the picture's size.
    controller.deliverImage(shot(QColor(60, 60, 200)).image, screen_);
    settle();
    card = controller.overlay().items().front();
    controller.overlay().actions.pin(*card);
    QCOMPARE(controller.pins().size(), size_t(1));
    QWidget* pin = controller.pins().front();
    QVERIFY(QTest::qWaitForWindowExposed(pin));
    QCOMPARE(pin->size(), QSize(640, 400));
    QCOMPARE(pin->geometry().bottom() + 1, card->geometry().top() - 40);
    QVERIFY(pin->x() >= pin->screen()->availableGeometry().left());  // not past the screen's edge
    QVERIFY(card->leaving);
    // The wheel resizes it, its aspect kept.
    QWheelEvent grow(QPointF(10, 10), pin->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pin, &grow);
    QCOMPARE(pin->size(), QSize(582, 364));
    QWheelEvent shrink_far(QPointF(10, 10), pin->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120 * 60),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pin, &shrink_far);
    QCOMPARE(pin->size().height(), 40);  // no smaller than 40 on its shorter side
    QTest::keyClick(pin, Qt::Key_Escape);
    QTRY_VERIFY(controller.pins().front().isNull());
    controller.overlay().actions.copy(*controller.overlay().items().front());
    QCOMPARE(copied.size(), size_t(3));  // two deliveries and the card's copy
  }

  // A recording's card: the movie's frame at 0.1 s fitted into 600 × 600,
  // and the bar with its length and size; a movie that cannot be read
  // gives the blank picture and no length.
  void recordingCard() {
    const QString movie = home_.filePath("red take.mov");
    // Two seconds of red, then blue: the frame at 0.1 s is red.
    QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=800x450:r=30:d=1",
                                          "-f", "lavfi", "-i", "color=c=blue:s=800x450:r=30:d=1", "-filter_complex",
                                          "[0][1]concat=n=2:v=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", movie}),
             0);
    const auto frame = previewImage(CaptureResult::ofVideo(movie));
    QVERIFY(frame);
    QCOMPARE(frame->size(), QSize(600, 338));
    const QColor middle = frame->pixelColor(300, 169);
    QVERIFY2(middle.red() > 200 && middle.blue() < 60, qPrintable(middle.name()));
    const auto seconds = movie_seconds(movie.toStdString());
    QVERIFY(seconds && qAbs(*seconds - 2.0) < 0.1);
    QVERIFY(!movie_seconds(home_.filePath("missing.mov").toStdString()));
    QVERIFY(!previewImage(CaptureResult::ofVideo(home_.filePath("missing.mov"))));
    { std::ofstream(home_.filePath("broken.mov").toStdString()) << "not a movie"; }
    QVERIFY(!movie_seconds(home_.filePath("broken.mov").toStdString()));
    QVERIFY(!previewImage(CaptureResult::ofVideo(home_.filePath("broken.mov"))));

    CaptureOverlay overlay;
    overlay.add(CaptureResult::ofVideo(movie), screen_);
    overlay.add(CaptureResult::ofVideo(home_.filePath("broken.mov")), screen_);
    settle();
    CaptureThumbnail* broken = overlay.active()[0];
    CaptureThumbnail* card = overlay.active()[1];
    QTRY_COMPARE(card->infoDuration(), QStringLiteral("2s"));
    QCOMPARE(card->infoSize(), QLocale(zarp::native_island::islandEnglish() ? QLocale::English : QLocale::Chinese)
                                   .formattedDataSize(QFileInfo(movie).size(), 1, QLocale::DataSizeSIFormat));
    QTest::qWait(300);
    QCOMPARE(broken->infoDuration(), QString());
    QCOMPARE(broken->infoSize(), QLocale(zarp::native_island::islandEnglish() ? QLocale::English : QLocale::Chinese)
                                     .formattedDataSize(11, 1, QLocale::DataSizeSIFormat));
    // The bar is drawn over the card's bottom, the frame above it.
    const QImage drawn = card->grab().toImage();
    const QColor above = drawn.pixelColor(card->width() / 2, card->height() / 2 - 10);
    QVERIFY2(above.red() > 180 && above.blue() < 80, qPrintable(above.name()));
    screenshot(QStringLiteral("capture-recording-card"));
    for (CaptureThumbnail* c : overlay.active()) c->leave();
    QTRY_VERIFY(overlay.items().empty());
  }
};

QTEST_MAIN(OverlayX11Test)
#include "overlay_x11_test.moc"
