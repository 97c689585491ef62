// Recording contact sheets: the sampling rules by table, and sheets of real
// movies (made here with the ffmpeg command) and a GIF (ImageMagick).
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "floatbox/contact_sheet.h"

using namespace zarp::native_island::floatbox;

namespace {
// A GIF of 1 × 1 frames, each after a graphic control extension with its
// delay in hundredths of a second, or after none.
QByteArray tinyGif(const std::vector<std::optional<int>>& delays) {
  // The length is given because the literal holds zero bytes, at which a plain string constructor
  // would stop.
  QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
  for (const auto& delay : delays) {
    // A delay of 0 is still written out; only nullopt leaves the extension away, so the two cases
    // stay distinct in the file.
    if (delay) {
      gif += QByteArray("\x21\xf9\x04\x00", 4);
      // Low byte first: 5 is written as 05 00, and 300 would be 2c 01.
      gif += char(*delay & 0xff);
      gif += char(*delay >> 8);
      gif += QByteArray("\x00\x00", 2);
    }
    gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
  }
  gif += '\x3b';
  return gif;
}

// A short write counts as failure too. The file is closed on return, so the bytes are on disk
// before the caller reads them.
bool written(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// True only for exit code 0; an ffmpeg that cannot be started gives a negative code and so fails
// as well. The picture source is generated, so no input file is needed.
bool makeMovie(const QString& path, double seconds) {
  return QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30",
                                      "-t", QString::number(seconds), "-pix_fmt", "yuv420p", path}) == 0;
}
}  // namespace

class ContactSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void sampling() {
    // A movie shorter than half a second gives one sample, at its middle.
    QCOMPARE(movieSampleTimes(0.4, 12), (std::vector<double>{0.2}));
    // Six slices of 0.5 s, each sampled at its middle, so the first and last frames of the movie
    // are avoided.
    QCOMPARE(movieSampleTimes(3, 12), (std::vector<double>{0.25, 0.75, 1.25, 1.75, 2.25, 2.75}));
    // Half-second slices would make 200 samples here; the limit of 12 wins.
    QCOMPARE(movieSampleTimes(100, 12).size(), std::size_t(12));
    QVERIFY(movieSampleTimes(0, 12).empty());
    QVERIFY(movieSampleTimes(std::numeric_limits<double>::infinity(), 12).empty());
    QCOMPARE(animationSampleIndices(5, 12), (std::vector<int>{0, 1, 2, 3, 4}));
    // 24 frames in 12 slices of two: the second of each pair is taken.
    QCOMPARE(animationSampleIndices(24, 12), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}));
    // A stated 0 is raised to 0.02 s, 0.05 s is kept, and no stated delay counts as 0.1 s.
    QCOMPARE(animationDelay(0.0), 0.02);
    QCOMPARE(animationDelay(0.05), 0.05);
    QCOMPARE(animationDelay(std::nullopt), 0.1);
  }

  void movies() {
    QTemporaryDir folder;
    const QString three = folder.filePath("three.mp4");
    const QString short_ = folder.filePath("short.mp4");
    QVERIFY(makeMovie(three, 3));
    QVERIFY(makeMovie(short_, 0.4));
    const auto sheet = makeContactSheet(three);
    QCOMPARE(sheet.frameCount, 6);
    // The length ffmpeg writes need not be exactly 3 s, hence the tolerance.
    QVERIFY(std::abs(sheet.duration - 3) < 0.1);
    QCOMPARE(QImage::fromData(sheet.jpeg, "JPEG").size(), QSize(1920, 720));  // 4 columns of 480 × 360, two rows
    // The sheet's 1920 × 720 scaled down by 12.
    QCOMPARE(sheet.thumbnail.size(), QSize(160, 60));
    const auto one = makeContactSheet(short_);
    // A single frame makes a sheet of one cell, not a row of four with gaps.
    QCOMPARE(one.frameCount, 1);
    QCOMPARE(QImage::fromData(one.jpeg, "JPEG").size(), QSize(480, 360));
    // Frames differ over the movie (testsrc moves), so they are not one frame repeated.
    const auto frames = extractFrames(three, 12, 960);
    // Checked before the indexing below: without frames or with fewer than six, frames[5] would be
    // out of range.
    QVERIFY(frames && frames->frames.size() == 6);
    QVERIFY(frames->frames[0].image != frames->frames[5].image);
    QCOMPARE(frames->frames[1].time, 0.75);
    // A movie that cannot be read gives an empty sheet: no frames and no JPEG.
    QCOMPARE(makeContactSheet(folder.filePath("missing.mp4")).frameCount, 0);
    QVERIFY(makeContactSheet(folder.filePath("missing.mp4")).jpeg.isEmpty());
  }

  // Delays of 0, 0.05 and 0.1 s and two frames that state none.
  void gifDelaysAsStated() {
    const QByteArray bytes = tinyGif({0, 5, 10, std::nullopt, std::nullopt});
    const auto stated = gifFrameDelays(bytes);
    QCOMPARE(stated, (std::vector<std::optional<double>>{0.0, 0.05, 0.1, std::nullopt, std::nullopt}));
    QVERIFY(gifFrameDelays(QByteArray("PNG not a gif")).empty());
    QTemporaryDir folder;
    const QString path = folder.filePath("delays.gif");
    QVERIFY(written(path, bytes));
    const auto frames = extractFrames(path, 12, 960);
    QVERIFY(frames);
    std::vector<double> starts;
    // Rounded to milliseconds because the starts are sums of fractions, which need not equal the
    // literals exactly.
    for (const auto& frame : frames->frames) starts.push_back(std::round(frame.time * 1000) / 1000);
    // The delays count as 0.02, 0.05, 0.1, 0.1 and 0.1 s, so the frames start at 0, 0.02, 0.07,
    // 0.17 and 0.27 s, and the whole lasts 0.37 s.
    QCOMPARE(starts, (std::vector<double>{0, 0.02, 0.07, 0.17, 0.27}));
    QVERIFY(std::abs(frames->duration - 0.37) < 1e-9);
  }

  // A long GIF (600 frames of 0.05 s): the twelve frames kept are the ones
  // the rule picks, at their own start times, sampled as they are decoded.
  void longGifSampledWhileDecoding() {
    const QByteArray bytes = tinyGif(std::vector<std::optional<int>>(600, 5));
    QTemporaryDir folder;
    const QString path = folder.filePath("long.gif");
    QVERIFY(written(path, bytes));
    const auto frames = extractFrames(path, 12, 960);
    QVERIFY(frames);
    // Checked before the loop, which indexes the frames by the chosen positions. Frame n has to
    // start at n × 0.05 s.
    QCOMPARE(frames->frames.size(), std::size_t(12));
    const auto chosen = animationSampleIndices(600, 12);
    for (std::size_t i = 0; i < chosen.size(); ++i)
      QVERIFY2(std::abs(frames->frames[i].time - chosen[i] * 0.05) < 1e-6,
               qPrintable(QStringLiteral("frame %1 at %2").arg(i).arg(frames->frames[i].time)));
    QVERIFY(std::abs(frames->duration - 30) < 1e-6);
  }

  void animatedGif() {
    QTemporaryDir folder;
    // The upper-case ending checks that such a name is still taken as a GIF.
    const QString gif = folder.filePath("clip.GIF");
    // A -delay holds for the images after it: 5 for red and green, 10 for the other three, so 2 ×
    // 0.05 + 3 × 0.1 = 0.4 s in all.
    QStringList arguments{"-delay", "5",       "-size",    "64x48",    "xc:red", "xc:green", "-delay",
                          "10",     "xc:blue", "xc:white", "xc:black", "-loop",  "0",        gif};
    QCOMPARE(QProcess::execute("convert", arguments), 0);
    const auto frames = extractFrames(gif, 12, 960);
    QVERIFY(frames);
    QCOMPARE(frames->frames.size(), std::size_t(5));
    QCOMPARE(frames->frames[2].time, 0.1);  // two frames of 0.05 s before it
    QVERIFY(std::abs(frames->duration - 0.4) < 1e-9);
    const auto sheet = makeContactSheet(gif);
    QCOMPARE(sheet.frameCount, 5);
    // Five frames need a second row of four cells, so the sheet is 2 × 360 high.
    QCOMPARE(QImage::fromData(sheet.jpeg, "JPEG").size(), QSize(1920, 720));
  }
};

// The platform is set before the application object is made, as that is when Qt picks it; the test
// then runs without a display.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ContactSheetTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "contact_sheet_test.moc"
