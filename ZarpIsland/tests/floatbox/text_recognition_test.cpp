// Text recognition through the real Tesseract engine and models, on pictures
// this test draws with Qt (the CJK fonts come with the bootstrap), and the
// pure reading-order and spacing rules by tables.
#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform_ocr/text_recognition.h"
#include "zarp/testing/threads.h"

using namespace zarp::native_island::ocr;

namespace {

struct Placed {
  QString text;
  int x;
  int y;  // baseline
};

struct Sized {
  QString text;
  int x;
  int y;  // baseline
  int pixels;
};

QImage drawSizedLines(const std::vector<Sized>& lines, QSize size, QImage::Format format = QImage::Format_ARGB32) {
  QImage image(size, format);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  for (const auto& line : lines) {
    // Latin lines in the desktop's Latin face (the CJK face's narrow spaces
    // are not what screens show), Chinese ones in Noto Sans CJK.
    const bool ascii = std::all_of(line.text.begin(), line.text.end(), [](QChar c) { return c.unicode() < 0x80; });
    QFont font(ascii ? QStringLiteral("DejaVu Sans") : QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(line.pixels);
    painter.setFont(font);
    painter.drawText(line.x, line.y, line.text);
  }
  return image;
}

QImage drawLines(const std::vector<Placed>& lines, QSize size, QImage::Format format = QImage::Format_ARGB32) {
  std::vector<Sized> sized;
  for (const auto& line : lines) sized.push_back({line.text, line.x, line.y, 15});
  return drawSizedLines(sized, size, format);
}

PixelImage viewOf(const QImage& image) {
  PixelLayout layout = PixelLayout::bgra8888;
  if (image.format() == QImage::Format_RGB888) layout = PixelLayout::rgb888;
  if (image.format() == QImage::Format_Grayscale8) layout = PixelLayout::gray8;
  if (image.format() == QImage::Format_RGBA8888) layout = PixelLayout::rgba8888;
  return {image.constBits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()), layout};
}

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

std::span<const std::uint8_t> spanOf(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

class TextRecognitionTest : public QObject {
  Q_OBJECT

 private slots:
  void readingOrderRules_data() {
    QTest::addColumn<QStringList>("lines");  // "text@left,top"
    QTest::addColumn<QStringList>("expected");
    // Picture height 1000: the tolerance is 20 pixels.
    QTest::newRow("rows top to bottom") << QStringList{"b@0,500", "a@0,100"} << QStringList{"a", "b"};
    QTest::newRow("one row left to right")
        << QStringList{"right@600,100", "left@10,110"} << QStringList{"left", "right"};
    QTest::newRow("exactly the tolerance is one row")
        << QStringList{"right@600,100", "left@10,120"} << QStringList{"left", "right"};
    QTest::newRow("past the tolerance is the next row")
        << QStringList{"right@600,100", "left@10,121"} << QStringList{"right", "left"};
    QTest::newRow("two columns interleave by row")
        << QStringList{"l1@0,100", "l2@0,300", "r1@500,105", "r2@500,302"} << QStringList{"l1", "r1", "l2", "r2"};
    QTest::newRow("drifting line same whatever the input order")
        << QStringList{"c@200,130", "a@0,100", "b@100,115"} << QStringList{"a", "b", "c"};
    QTest::newRow("drifting line reversed input")
        << QStringList{"b@100,115", "a@0,100", "c@200,130"} << QStringList{"a", "b", "c"};
  }
  void readingOrderRules() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    std::vector<RecognizedLine> input;
    for (const auto& entry : lines) {
      const auto text = entry.section('@', 0, 0);
      const auto where = entry.section('@', 1).split(',');
      input.push_back({text.toStdString(), where[0].toInt(), where[1].toInt()});
    }
    QStringList got;
    for (const auto& text : readingOrder(input, 1000)) got << QString::fromStdString(text);
    QCOMPARE(got, expected);
  }

  void cjkGaps_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("han spaced") << QStringLiteral("明 天 开 会") << QStringLiteral("明天开会");
    QTest::newRow("latin kept") << QStringLiteral("Room 4 at ten") << QStringLiteral("Room 4 at ten");
    QTest::newRow("mixed keeps the latin gap")
        << QStringLiteral("会议 Room 4 在 三 楼") << QStringLiteral("会议 Room 4 在三楼");
    QTest::newRow("full-width punctuation") << QStringLiteral("你 好 ， 世 界") << QStringLiteral("你好，世界");
    QTest::newRow("several spaces") << QStringLiteral("下   午") << QStringLiteral("下午");
    QTest::newRow("leading space stays") << QStringLiteral(" 下午") << QStringLiteral(" 下午");
  }
  void cjkGaps() {
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(closeCjkGaps(raw.toStdString())), expected);
  }

  void englishLinesInReadingOrder() {
    // A two-column row whose right half sits a few pixels lower, then a row below.
    const auto image =
        drawLines({{"Standup at ten", 30, 60}, {"Room four", 620, 64}, {"Lunch with Anna", 30, 140}}, {1000, 200});
    QCOMPARE(QString::fromStdString(recognizeText(viewOf(image))),
             QStringLiteral("Standup at ten\nRoom four\nLunch with Anna"));
  }

  void chineseLinesSimplifiedAndTraditional() {
    // Simplified and traditional lines, an English one, and a column to the
    // right whose top lies a little higher than the row's first line.
    const auto image = drawLines({{QStringLiteral("明天下午三点开会"), 30, 60},
                                  {QStringLiteral("地点在三楼大会议室"), 480, 58},
                                  {QStringLiteral("請帶筆記本電腦"), 30, 120},
                                  {QStringLiteral("Room 4 at ten"), 30, 180}},
                                 {1000, 240}, QImage::Format_RGB888);
    QCOMPARE(QString::fromStdString(recognizeText(viewOf(image))),
             QStringLiteral("明天下午三点开会\n地点在三楼大会议室\n請帶筆記本電腦\nRoom 4 at ten"));
  }

  void encodedPictureReadsAsThePixels() {
    const auto image = drawLines({{"Dentist on Friday", 30, 80}}, {700, 150});
    QCOMPARE(QString::fromStdString(recognizeEncodedImage(spanOf(pngOf(image)))), QStringLiteral("Dentist on Friday"));
    const auto gray = image.convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(QString::fromStdString(recognizeText(viewOf(gray))), QStringLiteral("Dentist on Friday"));
  }

  void nothingToRead() {
    QImage blank(600, 300, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QCOMPARE(recognizeText(viewOf(blank)), std::string());
    const QByteArray garbage("not a picture at all");
    QCOMPARE(recognizeEncodedImage(spanOf(garbage)), std::string());
    QCOMPARE(recognizeText(PixelImage{}), std::string());
    // A row length shorter than the pixels it claims is refused, not read past.
    auto view = viewOf(blank);
    view.bytesPerLine = 10;
    QCOMPARE(recognizeText(view), std::string());
  }

  // A reading runs on its one worker thread: the engine's OpenMP teams spin
  // while they wait for each other, which on a busy machine makes a reading
  // many times slower, past the limit a user is given.
  void aReadingKeepsToItsOneThread() {
    preloadRecognition();
    const auto image =
        drawLines({{QStringLiteral("明天下午三点开会"), 30, 60}, {"Room 4 at ten", 30, 120}}, {700, 160});
    std::atomic<bool> reading{true};
    std::atomic<std::size_t> most{0};
    std::thread watch([&] {
      while (reading) {
        most = std::max(most.load(), zarp::test_support::thread_count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const std::size_t before = zarp::test_support::thread_count();  // this one and the watch
    const std::string text = recognizeText(viewOf(image), std::chrono::seconds(60));
    reading = false;
    watch.join();
    QCOMPARE(QString::fromStdString(text), QStringLiteral("明天下午三点开会\nRoom 4 at ten"));
    QVERIFY2(most <= before + 1, qPrintable(QStringLiteral("%1 threads, %2 before").arg(most).arg(before)));
  }

  // The picture is scaled by its text's size, and its small lines decide:
  // 15-pixel Chinese lines beside a large heading are read as well as alone,
  // and a picture of large text alone (read at its own size) reads too.
  void textOfEverySizeIsRead_data() {
    QTest::addColumn<QList<int>>("sizes");  // pixels of the heading, the Chinese line, the Latin line
    QTest::newRow("small lines alone") << QList<int>{15, 15, 15};
    QTest::newRow("a large heading over small lines") << QList<int>{40, 15, 15};
    QTest::newRow("two large headings over small lines") << QList<int>{44, 15, 44};
    QTest::newRow("middling text") << QList<int>{24, 24, 24};
    QTest::newRow("large text alone") << QList<int>{40, 36, 36};
  }
  void textOfEverySizeIsRead() {
    QFETCH(QList<int>, sizes);
    const auto image =
        drawSizedLines({{QStringLiteral("Weekly planning"), 30, 20 + sizes[0], sizes[0]},
                        {QStringLiteral("明天下午三点开会"), 30, 50 + sizes[0] + sizes[1], sizes[1]},
                        {QStringLiteral("請帶筆記本電腦"), 30, 80 + sizes[0] + 2 * sizes[1], sizes[1]},
                        {QStringLiteral("Room 4 at ten"), 30, 110 + sizes[0] + 2 * sizes[1] + sizes[2], sizes[2]}},
                       {900, 160 + sizes[0] + 2 * sizes[1] + sizes[2]});
    QCOMPARE(QString::fromStdString(recognizeText(viewOf(image), std::chrono::seconds(60))),
             QStringLiteral("Weekly planning\n明天下午三点开会\n請帶筆記本電腦\nRoom 4 at ten"));
  }

  // A part read first (the window in front) and the parts around it read
  // after it come together in one reading order, each line where it is in
  // the whole picture: a line of the window and one beside it on its row
  // read left to right, the rows above and below in their places.
  void aPartReadFirstJoinsTheRestInReadingOrder() {
    const auto image = drawLines({{QStringLiteral("Inbox"), 30, 40},
                                  {QStringLiteral("明天下午三点开会"), 420, 140},
                                  {QStringLiteral("Room 4 at ten"), 420, 200},
                                  {QStringLiteral("Clock 10:42"), 980, 140},
                                  {QStringLiteral("Dock"), 30, 380}},
                                 {1200, 420});
    const QString expected = QStringLiteral("Inbox\n明天下午三点开会\nClock 10:42\nRoom 4 at ten\nDock");
    QCOMPARE(QString::fromStdString(recognizeText(viewOf(image), std::chrono::seconds(60))), expected);
    const PixelBox window{400, 100, 500, 140};
    QCOMPARE(QString::fromStdString(recognizeText(viewOf(image), std::chrono::seconds(60), window)), expected);
    // A box partly or wholly outside the picture is clipped to it.
    QCOMPARE(
        QString::fromStdString(recognizeText(viewOf(image), std::chrono::seconds(60), PixelBox{400, 100, 5000, 140})),
        QStringLiteral("Inbox\n明天下午三点开会\nClock 10:42\nRoom 4 at ten\nDock"));
    QCOMPARE(
        QString::fromStdString(recognizeText(viewOf(image), std::chrono::seconds(60), PixelBox{5000, 5000, 10, 10})),
        expected);
  }

  // The bands around that part are read in pieces cut between lines: a
  // tall band of lines reads whole, each line once and in its place.
  void theBandsAroundAreCutBetweenLines() {
    std::vector<Placed> lines;
    QStringList expected;
    for (int row = 0; row < 22; ++row) {
      const QString text = row == 8 ? QStringLiteral("明天下午三点开会") : QStringLiteral("Agenda line %1").arg(row);
      lines.push_back({text, 30, 40 + row * 40});
      expected << text;
    }
    const auto image = drawLines(lines, {700, 920});
    const PixelBox window{0, 300, 700, 80};  // rows 7 and 8
    QCOMPARE(QString::fromStdString(recognizeText(viewOf(image), std::chrono::seconds(60), window)),
             expected.join(u'\n'));
  }

  void limitPassedGivesEmptyText() {
    std::vector<Placed> lines;
    for (int row = 0; row < 30; ++row)
      lines.push_back({QStringLiteral("第%1行 line %1 of the agenda").arg(row), 20, 50 + row * 45});
    const auto image = drawLines(lines, {1920, 1400});
    QCOMPARE(recognizeText(viewOf(image), std::chrono::milliseconds(1)), std::string());
    // The abandoned run does not spoil the next call.
    const auto small = drawLines({{"Call Mum", 30, 80}}, {500, 150});
    QCOMPARE(QString::fromStdString(recognizeText(viewOf(small))), QStringLiteral("Call Mum"));
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TextRecognitionTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "text_recognition_test.moc"
