// The shelf in a real window under Xvfb over a history of every kind: its
// cards and tabs, plain text for everything copied, the global hot key, and
// screenshots (ZARP_SCREENSHOT_DIR) in the process's language.
#include <QtTest>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>

#include "clipboard/shelf_view.h"
#include "shared/language.h"

using namespace zarp::clip;

namespace {

ClipCapture text_capture(const std::string& text) {
  ClipCapture capture;
  capture.reps = {{kPlainType, text}};
  capture.string = text;
  return capture;
}

ClipCapture picture(QColor from, QColor to) {
  QImage image(320, 200, QImage::Format_ARGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 320, 200);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::white);
  painter.drawEllipse(QPoint(160, 100), 50, 50);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  ClipCapture capture;
  capture.reps = {{kPngType, png.toStdString()}};
  return capture;
}

std::vector<QQuickItem*> items_of(QQuickItem* root) {
  std::vector<QQuickItem*> out{root};
  for (QQuickItem* child : root->childItems()) {
    auto more = items_of(child);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

QStringList shown_texts(QQuickView* view) {
  QStringList texts;
  for (QQuickItem* item : items_of(view->contentItem()))
    if (item->inherits("QQuickText") && item->isVisible()) texts << item->property("text").toString();
  return texts;
}

void save_shot(QQuickView* view, const QString& name) {
  const QString folder = qEnvironmentVariable("ZARP_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  const QString lang = zarp::native_island::islandEnglish() ? "en" : "zh";
  QVERIFY(view->grabWindow().save(folder + "/" + name + "-" + lang + ".png"));
}

}  // namespace

class ShelfViewTest : public QObject {
  Q_OBJECT
  QTemporaryDir temp;

 private slots:
  void theShelfShowsEveryKindAsPlainTextAndFollowsTheHotKey() {
    ControllerOptions options;
    options.tick_ms = 60000;
    double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    options.now = [&now] { return now; };
    ClipboardController controller(temp.filePath("h").toStdString(), options);
    ClipStore& store = controller.store();
    ClipCapture files;
    files.urls = {"file:///home/me/Reports/Quarterly%20report.pdf", "file:///home/me/Reports/figures.xlsx"};
    files.reps = {
        {kUriListType, "file:///home/me/Reports/Quarterly%20report.pdf\nfile:///home/me/Reports/figures.xlsx\n"}};
    // Oldest first, so the shelf lists them newest first.
    store.add(picture(QColor("#1e5799"), QColor("#7db9e8")), "Screenshot", "screenshot", now - 900);
    store.add(picture(QColor("#2f9e62"), QColor("#a8e063")), "Screenshot", "screenshot", now - 840);
    store.add(picture(QColor("#c2453d"), QColor("#f7b733")), "Screenshot", "screenshot", now - 780);
    store.add(files, "Files", "org.gnome.Nautilus", now - 600);
    store.add(picture(QColor("#8e5bd8"), QColor("#f0a6ca")), "Image Viewer", "org.gnome.Loupe", now - 400);
    ClipCapture html = text_capture("Quarterly numbers are in <b>bold</b>");
    html.reps.push_back({kHtmlType, "<img src=\"http://127.0.0.1:9/x.png\"><b>Quarterly</b>"});
    store.add(html, "Firefox", "firefox", now - 300);
    store.add(text_capture("#2383E2"), "Inkscape", "org.inkscape.Inkscape", now - 200);
    store.add(text_capture("https://example.org/docs/clipboard"), "Firefox", "firefox", now - 120);
    store.add(text_capture("for (auto& e : entries) {\n  if (e.pinned())\n    keep(e);\n}"), "Code", "code", now - 60);
    store.add(text_capture("token AKIAABCDEFGHIJKLMNOP for the bucket"), "Terminal", "xterm", now - 30);
    store.add(text_capture("Meeting moved to Thursday 3 pm, room 4.2"), "Mail", "thunderbird", now - 5);
    const ClipPinboard board = store.add_pinboard(zarp::native_island::islandEnglish() ? "Work" : "工作");
    store.add_pinboard(zarp::native_island::islandEnglish() ? "Recipes" : "菜谱");
    store.pin(store.entries()[3].id, board.id);  // the link
    store.pin(store.entries()[1].id, board.id);  // the masked key cannot be pinned
    store.pin(store.entries()[0].id, board.id);
    emit controller.entriesChanged();

    ShelfView shelf(controller);
    shelf.show();
    QQuickView* view = shelf.window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTest::qWait(500);  // pictures decode asynchronously
    // Nine cards: the three screenshots of one program share one.
    QCOMPARE(shelf.cards().size(), 9);
    const QStringList texts = shown_texts(view);
    QVERIFY2(texts.contains("Quarterly numbers are in <b>bold</b>"), qPrintable(texts.join(" | ")));
    QVERIFY(texts.join(" ").contains(QString::fromUtf8("AKIAA\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022MNOP")));
    QVERIFY(!texts.join(" ").contains("AKIAABCDEFGHIJKLMNOP"));
    for (QQuickItem* item : items_of(view->contentItem()))
      if (item->inherits("QQuickText")) QCOMPARE(item->property("textFormat").toInt(), 0);  // Text.PlainText
    save_shot(view, "clipboard-shelf");
    // The far end of the strip: the picture, the files and the grouped screenshots.
    shelf.move(10);
    QTest::qWait(300);
    save_shot(view, "clipboard-shelf-end");
    shelf.move(-10);

    // The rename field in the band of a large card.
    QObject* root = view->rootObject();
    root->setProperty("renaming", QString::fromStdString(store.entries()[0].id));
    QTest::qWait(100);
    save_shot(view, "clipboard-shelf-rename");
    root->setProperty("renaming", QString());

    shelf.selectBoard(QString::fromStdString(board.id));
    QTest::qWait(200);
    QCOMPARE(shelf.cards().size(), 2);
    save_shot(view, "clipboard-shelf-pinboard");
    shelf.selectBoard(QString());

    // Paused from the shelf: the notice with its way back, then resumed.
    shelf.pauseRecording(60);
    QVERIFY(controller.paused());
    QTest::qWait(100);
    QVERIFY(shown_texts(view).contains(shelf.english() ? "Resume" : QString::fromUtf8("恢复")));
    save_shot(view, "clipboard-shelf-paused");
    shelf.resumeRecording();
    QVERIFY(!controller.paused());
    QVERIFY(shelf.notice().isEmpty());

    // Ctrl+Super+V, pressed through the X server, hides and shows the shelf.
    QCOMPARE(QProcess::execute("xdotool", {"key", "ctrl+super+v"}), 0);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(QProcess::execute("xdotool", {"key", "ctrl+super+v"}), 0);
    QTRY_VERIFY(view->isVisible());
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ShelfViewTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "shelf_view_test.moc"
