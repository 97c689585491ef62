// The annotation editor as a user drives it on a real X server (Xvfb,
// openbox): an arrow dragged with xdotool's pointer, a text typed with its
// keyboard, counters and a highlight, Ctrl+S writing a PNG into the XDG
// Pictures folder, Ctrl+Return handing the marked image to deliver and copy,
// Escape closing without. Screenshots (ZARP_SCREENSHOT_DIR) in the
// process's language.
#include <QtTest>
#include "../language_under_test.h"

#include "x11_helpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include "../window_manager.h"
#include "capture/annotation_editor.h"
#include "capture/capture_controller.h"

using namespace zarp::capture;
using capture_tests::screenshot;
using capture_tests::xdotool;

namespace {

QStringList at(QPoint p) { return {QString::number(p.x()), QString::number(p.y())}; }

QImage picture() {
  QImage image(640, 400, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 640, 400);
  g.setColorAt(0, QColor(236, 242, 250));
  g.setColorAt(1, QColor(200, 214, 232));
  p.fillRect(image.rect(), g);
  p.fillRect(QRect(40, 40, 260, 30), QColor(60, 90, 140));
  for (int i = 0; i < 6; ++i) p.fillRect(QRect(40, 100 + i * 36, 400 - i * 40, 14), QColor(150, 160, 175));
  p.fillRect(QRect(470, 110, 130, 170), QColor(255, 255, 255));
  p.end();
  return image;
}

}  // namespace

class EditorX11Test : public QObject {
  Q_OBJECT
  QProcess wm_;
  QTemporaryDir home_;

 private slots:
  void initTestCase() {
    use_language_under_test();
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    QVERIFY(QDir().mkpath(home_.path() + "/config"));
    QVERIFY(QDir().mkpath(home_.path() + "/Pictures"));
    QFile dirs(home_.path() + "/config/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    dirs.close();
    wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(wm_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(zarp::island_tests::window_manager_running(), 20000);
  }
  void cleanupTestCase() {
    wm_.kill();
    wm_.waitForFinished();
  }

  void markUpSaveAndFinish() {
    CaptureController controller(false);
    std::vector<CaptureResult> delivered, copied;
    controller.deliver = [&](const CaptureResult& r) { delivered.push_back(r); };
    controller.copy = [&](const CaptureResult& r) { copied.push_back(r); };
    bool done = false, cancelled = false;
    controller.annotateImage(
        picture(), [&] { done = true; }, [&] { cancelled = true; });
    QCOMPARE(controller.editors().size(), size_t(1));
    AnnotationWindow* editor = controller.editors().front();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // 400 + 44 for the toolbar; at least 720 wide, and as wide as the toolbar.
    QCOMPARE(editor->height(), 444);
    QVERIFY(editor->width() >= 720);
    QTRY_VERIFY(editor->isActiveWindow());
    AnnotationCanvas* canvas = editor->canvas();
    auto global = [&](QPointF image) { return canvas->mapToGlobal(canvas->layout().toCanvas(image).toPoint()); };
    // An arrow from the list to the picture on the right.
    xdotool(QStringList{"mousemove"} + at(global(QPointF(330, 250))) + QStringList{"mousedown", "1"});
    xdotool(QStringList{"mousemove"} + at(global(QPointF(400, 220))));
    xdotool(QStringList{"mousemove"} + at(global(QPointF(455, 200))) + QStringList{"mouseup", "1"});
    QTRY_COMPARE(editor->model().marks().size(), size_t(1));
    QCOMPARE(editor->model().marks()[0].tool, AnnotationTool::arrow);
    // A text through the toolbar's text tool and the keyboard.
    auto tools = editor->findChildren<QToolButton*>();
    QToolButton* textTool = nullptr;
    for (QToolButton* b : tools)
      if (b->accessibleName() == tool_label(AnnotationTool::text)) textTool = b;
    QVERIFY(textTool);
    xdotool(QStringList{"mousemove"} + at(textTool->mapToGlobal(textTool->rect().center())) +
            QStringList{"click", "1"});
    QTRY_COMPARE(editor->model().tool, AnnotationTool::text);
    xdotool(QStringList{"mousemove"} + at(global(QPointF(470, 300))) + QStringList{"click", "1"});
    QTRY_VERIFY(canvas->textField() != nullptr);
    QTRY_VERIFY(canvas->textField()->hasFocus());
    xdotool({"type", "--delay", "30", "Look here"});
    QTRY_COMPARE(canvas->textField()->text(), QStringLiteral("Look here"));
    xdotool({"key", "Return"});
    QTRY_COMPARE(editor->model().marks().size(), size_t(2));
    QCOMPARE(editor->model().marks()[1].text, QStringLiteral("Look here"));
    // Counters, a highlight and a pixelated bar.
    editor->model().setTool(AnnotationTool::counter);
    xdotool(QStringList{"mousemove"} + at(global(QPointF(25, 107))) + QStringList{"click", "1"});
    xdotool(QStringList{"mousemove"} + at(global(QPointF(25, 143))) + QStringList{"click", "1"});
    QTRY_COMPARE(editor->model().marks().size(), size_t(4));
    QCOMPARE(editor->model().marks()[3].number, 2);
    editor->model().setTool(AnnotationTool::highlight);
    editor->model().setColor(annotationPalette()[3]);
    xdotool(QStringList{"mousemove"} + at(global(QPointF(36, 170))) + QStringList{"mousedown", "1"});
    xdotool(QStringList{"mousemove"} + at(global(QPointF(340, 190))) + QStringList{"mouseup", "1"});
    // The pointer's events arrive later than xdotool returns: the mark is
    // made with the tool of its own time.
    QTRY_COMPARE(editor->model().marks().size(), size_t(5));
    QCOMPARE(editor->model().marks()[4].tool, AnnotationTool::highlight);
    editor->model().setTool(AnnotationTool::pixelate);
    xdotool(QStringList{"mousemove"} + at(global(QPointF(36, 36))) + QStringList{"mousedown", "1"});
    xdotool(QStringList{"mousemove"} + at(global(QPointF(304, 74))) + QStringList{"mouseup", "1"});
    QTRY_COMPARE(editor->model().marks().size(), size_t(6));
    editor->model().setTool(AnnotationTool::arrow);
    screenshot(QStringLiteral("capture-annotation-editor"));
    // Ctrl+S: a PNG in Pictures; the editor stays open.
    xdotool({"key", "ctrl+s"});
    QDir pictures(home_.path() + "/Pictures");
    QTRY_COMPARE(pictures.entryList(QDir::Files).size(), 1);
    const QString saved = pictures.entryList(QDir::Files).front();
    QVERIFY2(saved.startsWith(QStringLiteral("Zarp ")) && saved.endsWith(QStringLiteral(".png")), qPrintable(saved));
    QImage written(pictures.filePath(saved));
    QCOMPARE(written.size(), QSize(640, 400));
    QCOMPARE(written.pixelColor(380, 229), QColor(QRgb(0xFFF93442)));  // on the arrow's shaft
    QVERIFY(editor->isVisible());
    QVERIFY(delivered.empty());
    // Ctrl+Return: delivered and copied, the caller's done, the editor gone.
    xdotool({"key", "ctrl+Return"});
    QTRY_VERIFY(done);
    QVERIFY(!cancelled);
    QCOMPARE(delivered.size(), size_t(1));
    QCOMPARE(copied.size(), size_t(1));
    QCOMPARE(delivered[0].image.convertToFormat(QImage::Format_RGB32), written.convertToFormat(QImage::Format_RGB32));
    QTRY_VERIFY(controller.editors().empty());
  }

  void escapeHandsNothingBack() {
    CaptureController controller(false);
    int delivered = 0;
    controller.deliver = [&](const CaptureResult&) { ++delivered; };
    bool done = false, cancelled = false;
    controller.annotateImage(
        picture(), [&] { done = true; }, [&] { cancelled = true; });
    AnnotationWindow* editor = controller.editors().front();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QTRY_VERIFY(editor->isActiveWindow());
    xdotool({"key", "Escape"});
    QTRY_VERIFY(cancelled);
    QVERIFY(!done);
    QCOMPARE(delivered, 0);
    QTRY_VERIFY(controller.editors().empty());
  }
};

QTEST_MAIN(EditorX11Test)
#include "editor_x11_test.moc"
