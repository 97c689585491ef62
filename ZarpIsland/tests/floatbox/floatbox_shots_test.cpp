// Screen attachments: the picture sent and its thumbnail bounded, the text
// recognised by the real engine on the full picture, and the captions.
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include "floatbox/floatbox_shots.h"

using namespace zarp::native_island::floatbox;

// Checks the shot helpers by exact value, with no window and no controller. Qt Test runs each
// private slot as a case of its own, and no state is shared between them. One case paints its own
// screen picture and follows it through makeShot, one feeds rows of rectangles to
// framePixelsInPicture, and one compares caption strings in English and Chinese.
class FloatBoxShotsTest : public QObject {
  Q_OBJECT

 private slots:
  void screenShot() {
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
      // The inner block ends the painter before the image is read; a QPainter still active on it
      // would hold the image.
      QPainter painter(&screen);
      QFont font(QStringLiteral("Noto Sans CJK SC"));
      font.setPixelSize(28);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(80, 120, QStringLiteral("Quarterly review on Friday"));
      painter.drawText(80, 200, QStringLiteral("下周三下午三点开会"));
    }
    const auto shot = makeShot(screen, 2);
    // QVERIFY returns from the case on failure, so the dereferences below are reached only with a
    // shot.
    QVERIFY(shot);
    QCOMPARE(shot->ocr, QStringLiteral("Quarterly review on Friday\n下周三下午三点开会"));
    const auto sent = QImage::fromData(shot->jpeg, "JPEG");
    // Both sides shrink by the same factor: 1568 / 1920 × 1080 = 882. The thumbnail is a twelfth
    // of the screen, 160 × 90.
    QCOMPARE(sent.size(), QSize(1568, 882));
    QCOMPARE(shot->thumbnail.size(), QSize(160, 90));
    QCOMPARE(shot->display, 2);
    QCOMPARE(shot->kind, QStringLiteral("screen"));
    QVERIFY(!shot->label);

    QImage small(800, 600, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QCOMPARE(QImage::fromData(makeShot(small, 1)->jpeg, "JPEG").size(), QSize(800, 600));  // never enlarged
    QVERIFY(!makeShot(QImage(), 1));
  }

  // The front window's frame on the root window, as pixels of the picture
  // of the screen it is on: clipped to that screen, moved by the screen's
  // place, scaled when the picture holds more pixels than the screen points.
  void theFrontWindowInThePicture_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("expected");  // empty: none
    QTest::newRow("inside") << QRect(100, 50, 800, 600) << QRect(0, 0, 1920, 1080) << QSize(1920, 1080)
                            << QRect(100, 50, 800, 600);
    // The frame spans x -100 to 700 and y 900 to 1500; the screen keeps 0 to 700 and 900 to 1080,
    // so 700 × 180 remains.
    QTest::newRow("partly off the screen")
        << QRect(-100, 900, 800, 600) << QRect(0, 0, 1920, 1080) << QSize(1920, 1080) << QRect(0, 900, 700, 180);
    QTest::newRow("on the second screen")
        << QRect(2020, 100, 400, 300) << QRect(1920, 0, 1280, 1024) << QSize(1280, 1024) << QRect(100, 100, 400, 300);
    // 2880 / 1440 = 2, so position and size both double.
    QTest::newRow("twice the pixels") << QRect(100, 50, 800, 600) << QRect(0, 0, 1440, 900) << QSize(2880, 1800)
                                      << QRect(200, 100, 1600, 1200);
    QTest::newRow("on another screen") << QRect(2020, 100, 400, 300) << QRect(0, 0, 1920, 1080) << QSize(1920, 1080)
                                       << QRect();
  }
  void theFrontWindowInThePicture() {
    QFETCH(QRect, frame);
    QFETCH(QRect, screen);
    QFETCH(QSize, picture);
    QFETCH(QRect, expected);
    const auto got = framePixelsInPicture(frame, screen, picture);
    // No result and an empty rectangle compare equal here.
    QCOMPARE(got.value_or(QRect()), expected);
  }

  void captions() {
    QCOMPARE(regionLabel("", 100, 50, 2, true), QStringLiteral("Region 200 × 100"));
    // Text of white space alone counts as none read.
    QCOMPARE(regionLabel(" \n ", 100, 50, 2, false), QStringLiteral("区域 200 × 100"));
    // Sizes are cut, not rounded (10.7 gives 10), and the space in "ab c" is not counted.
    QCOMPARE(regionLabel("ab c", 10.7, 10.2, 1, true), QStringLiteral("Region 10 × 10 · 3 characters read"));
    QCOMPARE(regionLabel("字字", 10, 10, 1, false), QStringLiteral("区域 10 × 10 · 已识别 2 字"));
    QCOMPARE(clockDuration(75), QStringLiteral("1:15"));
    QCOMPARE(clockDuration(5), QStringLiteral("0:05"));
    QCOMPARE(clockDuration(-3), QStringLiteral("0:00"));
    QCOMPARE(recordingLabel(75, 12, true), QStringLiteral("Recording 1:15 · 12 frames"));
    QCOMPARE(recordingLabel(5, 3, false), QStringLiteral("录屏 0:05 · 3 帧"));
  }
};

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is constructed, so this must come
  // first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  FloatBoxShotsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "floatbox_shots_test.moc"
