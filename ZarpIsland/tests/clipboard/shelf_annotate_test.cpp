// The shelf's Annotate… on a picture copied by another X client: the capture's
// annotation editor opens on it, and its Done puts the marked picture into
// the history as a new entry, the copied one kept as it was.
#include <QtTest>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QQuickView>

#include "capture/annotation_canvas.h"
#include "capture/annotation_editor.h"
#include "clipboard/history_capture.h"
#include "controller/symbol_glyph_item.h"
#include "held_writer.h"
#include "noise_picture.h"
#include "shared/language.h"
#include "zarp/checkout/paths.h"

using namespace zarp::clip;

namespace {

QString peerProgram() { return QString::fromStdString(zarp::checkout::build_path(CLIPBOARD_PEER).string()); }

QByteArray png_of(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QStringList at(QPoint p) { return {QString::number(p.x()), QString::number(p.y())}; }

// The card menu's Annotate… of the shelf's first card.
QAction* annotate_action(QMenu& menu) {
  for (QAction* action : menu.actions())
    if (action->text() == zarp::native_island::pick("Annotate…", "标注…")) return action;
  return nullptr;
}

void xdotool(const QStringList& args) { QCOMPARE(QProcess::execute("xdotool", args), 0); }

}  // namespace

class ShelfAnnotateTest : public QObject {
  Q_OBJECT
  QTemporaryDir temp;

 private slots:
  void anAnnotatedPictureLandsAsANewEntry() {
    ControllerOptions options;
    options.tick_ms = 100;
    options.debounce_ms = 100;
    ClipboardController history(temp.filePath("history").toStdString(), options);
    zarp::capture::CaptureController capture(false);
    connect_capture_to_history(capture, history);
    capture.addThumbnail = [](const zarp::capture::CaptureResult&, const QRect&) {};
    ShelfView shelf(history, capture_shelf_hooks(capture));

    // A grey picture, copied by another program.
    QImage grey(400, 300, QImage::Format_RGB32);
    grey.fill(QColor(200, 200, 200));
    const QString file = temp.filePath("grey.png");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(png_of(grey));
    out.close();
    QProcess owner;
    owner.start(peerProgram(), {"own", "image/png=" + file});
    QVERIFY(owner.waitForReadyRead(20000));
    QTRY_COMPARE_WITH_TIMEOUT(history.store().entries().size(), std::size_t(1), 10000);
    const std::string copied = history.store().entries().front().id;
    const std::string copied_png = history.store().payloads(history.store().entries().front()).front().second;

    shelf.show();
    QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
    std::unique_ptr<QMenu> menu = shelf.cardMenu(0);
    QAction* annotate = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == zarp::native_island::pick("Annotate…", "标注…")) annotate = action;
    QVERIFY(annotate != nullptr);
    QVERIFY(annotate->isEnabled());
    annotate->trigger();
    QTRY_COMPARE(capture.editors().size(), std::size_t(1));
    zarp::capture::AnnotationWindow* editor = capture.editors().front();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QTRY_VERIFY(!shelf.window()->isVisible());

    // A red arrow across the picture, drawn with the pointer.
    xdotool({"windowfocus", "--sync", QString::number(editor->winId())});
    zarp::capture::AnnotationCanvas* canvas = editor->canvas();
    auto global = [&](QPointF p) { return canvas->mapToGlobal(canvas->layout().toCanvas(p).toPoint()); };
    xdotool(QStringList{"mousemove"} + at(global(QPointF(60, 150))) + QStringList{"mousedown", "1"});
    xdotool(QStringList{"mousemove"} + at(global(QPointF(200, 150))));
    xdotool(QStringList{"mousemove"} + at(global(QPointF(340, 150))) + QStringList{"mouseup", "1"});
    QTRY_COMPARE(editor->model().marks().size(), std::size_t(1));
    xdotool({"key", "ctrl+Return"});  // Done

    QTRY_COMPARE_WITH_TIMEOUT(history.store().entries().size(), std::size_t(2), 10000);
    const ClipEntry& made = history.store().entries().front();
    QVERIFY(made.id != copied);
    QCOMPARE(made.kind, ClipKind::image);
    QCOMPARE(made.app, zarp::native_island::pick("Screenshot", "截图").toStdString());
    QImage marked;
    const auto reps = history.store().payloads(made);
    QVERIFY(!reps.empty());
    QVERIFY(marked.loadFromData(reinterpret_cast<const uchar*>(reps.front().second.data()),
                                static_cast<int>(reps.front().second.size())));
    QCOMPARE(marked.size(), QSize(400, 300));
    QVERIFY(marked.pixelColor(200, 150) != QColor(200, 200, 200));  // on the arrow
    QCOMPARE(marked.pixelColor(20, 20), QColor(200, 200, 200));
    // The copied picture stays as it was.
    QCOMPARE(history.store().payloads(history.store().entries()[1]).front().second, copied_png);
    QTRY_VERIFY(capture.editors().empty());
    owner.kill();
    owner.waitForFinished(5000);
  }

  // A large picture's Annotate… reads the payload on the store's writer and
  // decodes it off the GUI thread: with the writer held up the shelf's loop
  // keeps serving and no editor is open yet; it opens, on the whole picture,
  // once the writer moves on.
  void aLargePictureIsReadForTheEditorOffTheGuiThread() {
    ControllerOptions options;
    options.tick_ms = 100;
    ClipboardController history(temp.filePath("large").toStdString(), options);
    zarp::capture::CaptureController capture(false);
    connect_capture_to_history(capture, history);
    ShelfView shelf(history, capture_shelf_hooks(capture));

    const QString file = temp.filePath("noise.png");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(noise_png(1400));
    out.close();
    QVERIFY(QFileInfo(file).size() > 5 * 1024 * 1024);
    QProcess owner;
    owner.start(peerProgram(), {"own", "image/png=" + file});
    QVERIFY(owner.waitForReadyRead(20000));
    QTRY_COMPARE_WITH_TIMEOUT(history.store().entries().size(), std::size_t(1), 10000);
    history.store().drain();

    shelf.show();
    QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
    std::unique_ptr<QMenu> menu = shelf.cardMenu(0);
    QAction* annotate = annotate_action(*menu);
    QVERIFY(annotate != nullptr && annotate->isEnabled());
    const auto hold = hold_writer(history.store());
    annotate->trigger();
    QCOMPARE(hold->load(), int(kWriterHeld));  // Annotate… did not wait for the writer
    QCOMPARE(shelf.handleKey(Qt::Key_Right, 0, ""), 1);
    QTest::qWait(200);
    QCOMPARE(hold->load(), int(kWriterHeld));
    QVERIFY(capture.editors().empty());
    QVERIFY(shelf.window()->isVisible());
    hold->store(kWriterReleased);
    QTRY_COMPARE_WITH_TIMEOUT(capture.editors().size(), std::size_t(1), 10000);
    zarp::capture::AnnotationWindow* editor = capture.editors().front();
    QCOMPARE(editor->model().base().size(), QSize(1400, 1400));
    QTRY_VERIFY(!shelf.window()->isVisible());
    editor->close();
    QTRY_VERIFY(capture.editors().empty());
    owner.kill();
    owner.waitForFinished(5000);
  }
};

int main(int argc, char** argv) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  qmlRegisterType<zarp::native_island::SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
  ShelfAnnotateTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "shelf_annotate_test.moc"
