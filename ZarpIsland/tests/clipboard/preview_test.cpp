// The preview's logic and the shelf's pictures over real files: bodies and
// their sizes, placement and the bubble's tail, the footer's texts, the
// status of recognised text, thumbnails (images, stored PNGs and videos made
// by ffmpeg), the bounded cache, program icons through desktop files and
// the icon tint.
#include <QtTest>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>

#include <sys/stat.h>

#include <future>

#include "clipboard/clip_file_probe.h"
#include "clipboard/clip_images.h"
#include "clipboard/clip_preview.h"
#include "clipboard/clip_video.h"

using namespace zarp::clip;

namespace {

QString write_png(const QString& path, int w, int h, int dots_per_inch = 0) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor("#2383e2"));
  if (dots_per_inch > 0) {
    image.setDotsPerMeterX(qRound(dots_per_inch / 0.0254));
    image.setDotsPerMeterY(qRound(dots_per_inch / 0.0254));
  }
  if (!image.save(path, "PNG")) return {};
  return path;
}

ClipEntry file_entry(const QString& path) {
  ClipEntry e;
  e.id = "F1";
  e.kind = ClipKind::file;
  e.urls = {QUrl::fromLocalFile(path).toString().toStdString()};
  e.preview = QFileInfo(path).fileName().toStdString();
  return e;
}

bool make_video(const QString& path, const QString& size, double seconds) {
  QStringList args = {
      "-v", "error", "-y", "-f", "lavfi", "-i", QString("testsrc=size=%1:rate=25:duration=%2").arg(size).arg(seconds)};
  args << "-pix_fmt"
       << "yuv420p" << path;
  return QProcess::execute("ffmpeg", args) == 0;
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT
  QTemporaryDir temp;

 private slots:
  void bodySizes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QSizeF>("expected");
    const int image = static_cast<int>(PreviewCase::image), video = static_cast<int>(PreviewCase::video);
    QTest::newRow("3000x2000") << image << 3000.0 << 2000.0 << QSizeF(630, 420);
    QTest::newRow("400x300 held to the minimums") << image << 400.0 << 300.0 << QSizeF(360, 240);
    QTest::newRow("1000x4000") << image << 1000.0 << 4000.0 << QSizeF(360, 420);
    QTest::newRow("2880x1800") << image << 2880.0 << 1800.0 << QSizeF(672, 420);
    QTest::newRow("unreadable image") << image << 0.0 << 0.0 << QSizeF(480, 300);
    QTest::newRow("video 1920x1080") << video << 1920.0 << 1080.0 << QSizeF(728, 409.5);
    QTest::newRow("unreadable video") << video << 0.0 << 0.0 << QSizeF(640, 360);
    QTest::newRow("text") << static_cast<int>(PreviewCase::text) << 0.0 << 0.0 << QSizeF(560, 280);
    QTest::newRow("link") << static_cast<int>(PreviewCase::link) << 0.0 << 0.0 << QSizeF(480, 110);
    QTest::newRow("color") << static_cast<int>(PreviewCase::color) << 0.0 << 0.0 << QSizeF(360, 180);
    QTest::newRow("secret") << static_cast<int>(PreviewCase::secret) << 0.0 << 0.0 << QSizeF(440, 110);
    QTest::newRow("file") << static_cast<int>(PreviewCase::file) << 0.0 << 0.0 << QSizeF(440, 150);
  }
  void bodySizes() {
    QFETCH(int, kind);
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QSizeF, expected);
    PreviewBody body;
    body.kind = static_cast<PreviewCase>(kind);
    body.width = w;
    body.height = h;
    QCOMPARE(content_size(body), expected);
  }

  // Files another program names: a FIFO or a link named like a picture is
  // not opened for its size (a FIFO would block until someone writes), and
  // the resolution comes from the header of a PNG or a JPEG.
  void namedFilesAreReadOnlyWhenRegular() {
    ClipStore store(temp.filePath("probe-store").toStdString(), 60000);
    const QString fifo = temp.filePath("photo.png");
    QCOMPARE(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString target = write_png(temp.filePath("real.png"), 40, 30);
    const QString link = temp.filePath("link.png");
    QVERIFY(QFile::link(target, link));
    for (const QString& path : {fifo, link}) {
      auto body = std::async(std::launch::async, [&] { return preview_body(file_entry(path), store); });
      if (body.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the blocked open go, so the test ends and says why.
        QFile writer(fifo);
        (void)writer.open(QIODevice::WriteOnly);
        QFAIL("the preview waited on a FIFO");
      }
      const PreviewBody read = body.get();
      QCOMPARE(read.kind, PreviewCase::image);
      QCOMPARE(read.width, 0.0);  // unread: drawn at the plain size
      QVERIFY(!read_image_header(path.toStdString()));
    }
    QVERIFY(!is_regular_file_here(fifo.toStdString()) && !is_regular_file_here(link.toStdString()));
    QVERIFY(is_regular_file_here(target.toStdString()));

    struct Case {
      const char* name;
      int dpi;
      double scale;
    } cases[] = {{"plain.png", 0, 1}, {"seventy-two.png", 72, 1}, {"retina.png", 144, 2}, {"print.png", 300, 4}};
    for (const Case& c : cases) {
      const QString png = write_png(temp.filePath(c.name), 60, 40, c.dpi);
      const auto header = read_image_header(png.toStdString());
      QVERIFY(header);
      QCOMPARE(header->pixels, QSize(60, 40));
      QCOMPARE(header->scale, c.scale);
    }
    // A JPEG's JFIF density, in dots per inch and per centimetre.
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    photo.setDotsPerMeterX(qRound(144 / 0.0254));
    photo.setDotsPerMeterY(qRound(144 / 0.0254));
    const QString jpeg = temp.filePath("photo.jpg");
    QVERIFY(photo.save(jpeg, "JPEG"));
    const auto jpeg_header = read_image_header(jpeg.toStdString());
    QVERIFY(jpeg_header);
    QCOMPARE(jpeg_header->pixels, QSize(30, 20));
    QCOMPARE(jpeg_header->scale, 2.0);
    std::string jfif("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x02\x02\x00\x3b\x00\x3b", 18);  // 59 per cm ≈ 150 DPI
    QCOMPARE(header_scale(jfif), 2.0);
    QCOMPARE(header_scale("not a picture"), 1.0);
  }

  void bodiesOfEntries() {
    ClipStore store(temp.filePath("store").toStdString(), 60000);
    ClipCapture capture;
    capture.reps = {{kTiffType, "tiff"}};
    ClipEntry tiff_only;
    tiff_only.kind = ClipKind::image;
    tiff_only.types = {kTiffType};
    QCOMPARE(preview_body(tiff_only, store).kind, PreviewCase::text);  // no PNG: read-only text
    const QString gif = write_png(temp.filePath("anim.GIF"), 10, 10);
    QCOMPARE(preview_body(file_entry(gif), store).kind, PreviewCase::video);  // capitals too
    QFile notes(temp.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("hello");
    notes.close();
    const PreviewBody plain = preview_body(file_entry(notes.fileName()), store);
    QCOMPARE(plain.kind, PreviewCase::file);
    QCOMPARE(preview_detail(file_entry(notes.fileName()), plain, "", true), std::string("5 bytes"));
    ClipEntry broken = file_entry("");
    broken.urls = {"::not a url"};
    QCOMPARE(preview_body(broken, store).kind, PreviewCase::text);
    const QString shot = write_png(temp.filePath("shot.png"), 2880, 1800, 144);
    const PreviewBody image = preview_body(file_entry(shot), store);
    QCOMPARE(image.kind, PreviewCase::image);
    QCOMPARE(image.width, 2880.0);
    // 144 DPI: two pixels a point.
    QCOMPARE(preview_detail(file_entry(shot), image, "", true), std::string("1440 \u00d7 900"));
    QCOMPARE(*preview_open_target(file_entry(shot), image), QUrl::fromLocalFile(shot).toString().toStdString());
    QCOMPARE(preview_title(file_entry(shot), image, true), std::string("Image"));
    ClipEntry pasted;
    pasted.id = "P";
    pasted.kind = ClipKind::image;
    pasted.title = "Receipt";
    QVERIFY(!preview_open_target(pasted, image));  // a pasted picture has no file to open
    QCOMPARE(preview_title(pasted, image, true), std::string("Receipt"));
  }

  void footerTexts() {
    ClipEntry text;
    text.kind = ClipKind::text;
    const PreviewBody body;
    QCOMPARE(preview_detail(text, body, "a\n\nb", true), std::string("4 characters · 3 lines"));
    QCOMPARE(preview_detail(text, body, "", true), std::string("0 characters · 1 lines"));
    QCOMPARE(preview_detail(text, body, "ab\n", false), std::string("3 个字符 · 2 行"));
    QCOMPARE(character_count("\U0001F469\u200D\U0001F469\u200D\U0001F467"), 1LL);  // one family emoji
    ClipEntry link;
    link.kind = ClipKind::link;
    link.preview = "  https://example.org/a?b=1\n";
    PreviewBody link_body;
    link_body.kind = PreviewCase::link;
    QCOMPARE(preview_detail(link, link_body, "", true), std::string("example.org"));
    QCOMPARE(*preview_open_target(link, link_body), std::string("https://example.org/a?b=1"));
    link.preview = "not a link at all";
    QVERIFY(!preview_open_target(link, link_body));
    ClipEntry colour;
    colour.preview = " #3a7f\n";
    PreviewBody colour_body;
    colour_body.kind = PreviewCase::color;
    QCOMPARE(preview_detail(colour, colour_body, "", true), std::string("#3A7F"));
    // The whole stored text, not the shortened preview.
    ClipEntry long_text;
    long_text.preview = "short";
    QCOMPARE(preview_full_text(long_text, {{kHtmlType, "<b>x</b>"}, {kPlainType, "the whole text"}}),
             std::string("the whole text"));
    QCOMPARE(preview_full_text(long_text, {}), std::string("short"));
  }

  void colourTexts() {
    QCOMPARE(*clip_color("#3a7"), QColor("#33aa77"));
    QColor half("#33aa77");
    half.setAlpha(128);
    QCOMPARE(*clip_color("#33aa7780"), half);
    QVERIFY(!clip_color("33aa77"));  // the first digit goes: five remain
    QVERIFY(!clip_color("#33aa7g"));
    QVERIFY(!clip_color(""));
  }

  void placementAndTail() {
    const QRectF screen(0, 0, 1280, 800);
    // A card near the left edge: the bubble stays 8 px in, the tail still points at the card.
    const PreviewPlacement left = place_preview(QSizeF(560, 280), 100, 560, screen);
    QCOMPARE(left.frame, QRectF(8, 560 - 3 - (280 + 84), 576, 364));
    QCOMPARE(left.tail, 92.0);
    QCOMPARE(bubble_tail_centre(left.tail, 576), 92.0);
    QCOMPARE(bubble_tail_centre(3, 576), 24.0);
    QCOMPARE(bubble_tail_centre(570, 576), 552.0);
    // Narrower screen than the bubble: the right margin wins.
    const PreviewPlacement narrow = place_preview(QSizeF(560, 280), 200, 560, QRectF(0, 0, 500, 800));
    QCOMPARE(narrow.frame.x(), 500 - 576 - 8.0);
    const QPainterPath path = bubble_path(QSizeF(576, 364), 92);
    QVERIFY(path.contains(QPointF(92, 362)));    // the tip
    QVERIFY(!path.contains(QPointF(200, 360)));  // beside it, under the body
    QVERIFY(!path.contains(QPointF(1, 1)));      // the rounded corner
  }

  void recognitionStatus() {
    QCOMPARE(recognition_status("Hello\nWorld", true), std::string("Copied 11 recognized characters"));
    QCOMPARE(recognition_status("你好\n世", false), std::string("已复制识别出的 4 个字"));
    QCOMPARE(recognition_status("", true), std::string("No text found"));
  }

  void thumbnailsAndTheCache() {
    // 4000 × 1000 → 400 × 100; the answer comes on the main thread and is cached.
    ClipStore store(temp.filePath("thumbs").toStdString(), 60000);
    ClipImages images(64 * 1024 * 1024);
    const ClipEntry wide = file_entry(write_png(temp.filePath("wide.png"), 4000, 1000));
    QImage got;
    bool answered = false;
    images.thumbnail(wide, store, [&](QImage image) {
      got = image;
      answered = true;
    });
    QTRY_VERIFY(answered);
    QCOMPARE(got.size(), QSize(400, 100));
    QCOMPARE(images.cached(wide.id).size(), QSize(400, 100));
    // Cached: answered at once, without the file.
    QVERIFY(QFile::remove(temp.filePath("wide.png")));
    answered = false;
    images.thumbnail(wide, store, [&](QImage) { answered = true; });
    QVERIFY(answered);
    // A failure is not cached: the next request tries again.
    ClipEntry missing = file_entry(temp.filePath("later.png"));
    missing.id = "M";
    answered = false;
    images.thumbnail(missing, store, [&](QImage image) { answered = image.isNull(); });
    QTRY_VERIFY(answered);
    write_png(temp.filePath("later.png"), 50, 40);
    got = {};
    images.thumbnail(missing, store, [&](QImage image) { got = image; });
    QTRY_COMPARE(got.size(), QSize(50, 40));
    // A stored PNG of a pasted picture; an image with only TIFF data has none.
    ClipCapture capture;
    QImage small(300, 600, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    capture.reps = {{kPngType, png.toStdString()}};
    QVERIFY(store.add(capture, "Shot", "shot", 10));
    store.drain();
    got = {};
    images.thumbnail(store.entries().front(), store, [&](QImage image) { got = image; });
    QTRY_COMPARE(got.size(), QSize(200, 400));
    ClipEntry tiff;
    tiff.kind = ClipKind::image;
    tiff.types = {kTiffType};
    QVERIFY(!thumbnail_source(tiff, store));
  }

  void theCacheKeepsToItsBudget() {
    ClipStore store(temp.filePath("budget").toStdString(), 60000);
    // Room for two 400 × 400 thumbnails (640,000 bytes each).
    ClipImages images(2 * 400 * 400 * 4);
    int answers = 0;
    for (int i = 0; i < 4; ++i) {
      ClipEntry e = file_entry(write_png(temp.filePath(QString("b%1.png").arg(i)), 800, 800));
      e.id = "B" + std::to_string(i);
      images.thumbnail(e, store, [&](QImage) { ++answers; });
      QTRY_COMPARE(answers, i + 1);
    }
    QVERIFY(images.cached_bytes() <= 2 * 400 * 400 * 4);
    QVERIFY(images.cached("B0").isNull());
    QVERIFY(!images.cached("B3").isNull());
  }

  void videos() {
    const QString movie = temp.filePath("clip.mp4");
    QVERIFY(make_video(movie, "640x360", 2));
    auto probe = probe_video(movie.toStdString(), kThumbnailSide);
    QVERIFY2(probe, "the video module reads the movie");
    QCOMPARE(probe->width, 640.0);
    QCOMPARE(probe->height, 360.0);
    QVERIFY(std::abs(probe->duration - 2.0) < 0.05);
    QCOMPARE(probe->frame.size(), QSize(400, 225));
    // A phone video turned on its side: the size as shown.
    const QString upright = temp.filePath("upright.mp4"), turned = temp.filePath("turned.mp4");
    QVERIFY(make_video(upright, "320x240", 1));
    // ffmpeg 5 writes the rotation's display matrix only when copying the stream.
    QCOMPARE(QProcess::execute(
                 "ffmpeg", {"-v", "error", "-y", "-i", upright, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}),
             0);
    auto sideways = video_pixel_size(turned.toStdString());
    QVERIFY(sideways);
    QCOMPARE(*sideways, QSizeF(240, 320));
    // Shorter than 0.2 s: sampled at half its length, and still a frame.
    const QString brief = temp.filePath("brief.webm");
    QVERIFY(make_video(brief, "64x48", 0.12));
    auto short_probe = probe_video(brief.toStdString(), 100);
    QVERIFY(short_probe && !short_probe->frame.isNull());
    QVERIFY(!probe_video(temp.filePath("notes.txt").toStdString(), 100));
    // Through the cache: the thumbnail and the length for the card's badge.
    ClipStore store(temp.filePath("vstore").toStdString(), 60000);
    ClipImages images;
    ClipEntry entry = file_entry(movie);
    entry.id = "V";
    QImage got;
    images.thumbnail(entry, store, [&](QImage image) { got = image; });
    QTRY_VERIFY(!got.isNull());
    QVERIFY(std::abs(*images.duration("V") - 2.0) < 0.05);
    PreviewBody body = preview_body(entry, store);
    QCOMPARE(body.kind, PreviewCase::video);
    QCOMPARE(content_size(body), QSizeF(360, 200));
  }

  void programIconsAndTint() {
    // A desktop file found by its id and by the window class it names.
    const QString data = temp.filePath("xdg");
    QDir().mkpath(data + "/applications");
    QDir().mkpath(data + "/icons");
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.fillRect(4, 4, 56, 56, QColor(220, 40, 40));
    painter.fillRect(4, 4, 10, 10, QColor(120, 120, 120));  // grey pixels do not count
    painter.end();
    QVERIFY(icon.save(data + "/icons/editor.png"));
    QFile desktop(data + "/applications/org.example.Editor.desktop");
    QVERIFY(desktop.open(QIODevice::WriteOnly));
    desktop.write("[Desktop Entry]\nName=Editor\nIcon=" + (data + "/icons/editor.png").toUtf8() +
                  "\nStartupWMClass=ExampleEdit\n[Desktop Action New]\nIcon=other\n");
    desktop.close();
    qputenv("XDG_DATA_DIRS", data.toUtf8());
    qputenv("XDG_DATA_HOME", temp.filePath("nothing").toUtf8());
    QVERIFY(find_desktop_file("org.example.Editor"));
    QVERIFY(find_desktop_file("exampleedit"));
    QVERIFY(!find_desktop_file("not.installed"));
    ClipImages images;
    QVERIFY(!images.icon("org.example.Editor").isNull());
    QVERIFY(images.icon("not.installed").isNull());
    const QColor tint = images.tint("ExampleEdit");
    QCOMPARE(tint.hue(), 0);
    QVERIFY(std::abs(tint.valueF() - 0.86) < 0.02);  // 220/255, inside 0.75 … 0.96
    QVERIFY(tint.saturationF() <= 0.851);
    QCOMPARE(images.tint("not.installed"), QColor(142, 142, 147));  // grey, and kept
    // Brightness: a dark colour keeps it, a middle one is lifted to 0.75.
    QImage dark(8, 8, QImage::Format_ARGB32);
    dark.fill(QColor::fromHsvF(0.6f, 0.9f, 0.3f));
    QVERIFY(std::abs(icon_tint(dark)->valueF() - 0.3) < 0.02);
    QImage mid(8, 8, QImage::Format_ARGB32);
    mid.fill(QColor::fromHsvF(0.3f, 0.9f, 0.5f));
    QVERIFY(std::abs(icon_tint(mid)->valueF() - 0.75) < 0.01);
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QVERIFY(!icon_tint(clear));
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  PreviewTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "preview_test.moc"
