// The shelf in a real window under Xvfb over a history of every kind: its
// cards and tabs, plain text for everything copied, the global hot key, and
// screenshots (ZARP_SCREENSHOT_DIR) in the process's language.
#include <QtTest>
#include "../language_under_test.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>

#include <sys/stat.h>

#include "clipboard/clip_previewer.h"
#include "clipboard/clipboard_session.h"
#include "clipboard/selection_reader.h"
#include "clipboard/shelf_view.h"
#include "controller/symbol_glyph_item.h"
#include "held_writer.h"
#include "noise_picture.h"
#include "peer_reads.h"
#include "shared/language.h"
#include "zarp/checkout/paths.h"

using namespace zarp::clip;

namespace {

ClipCapture text_capture(const std::string& text) {
  ClipCapture capture;
  capture.reps = {{kPlainType, text}};
  capture.string = text;
  return capture;
}

// A copy of `image` as another program offers a picture: PNG only.
ClipCapture png_capture(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  ClipCapture capture;
  capture.reps = {{kPngType, png.toStdString()}};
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
  return png_capture(image);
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

// The whole X screen (the shelf and its preview together).
void save_screen(const QString& name) {
  const QString folder = qEnvironmentVariable("ZARP_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  const QString lang = zarp::native_island::islandEnglish() ? "en" : "zh";
  QCOMPARE(QProcess::execute("import", {"-window", "root", folder + "/" + name + "-" + lang + ".png"}), 0);
}

ClipCapture picture_with_text(const QString& first, const QString& second) {
  QImage image(520, 220, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  QFont font("DejaVu Sans");
  font.setPixelSize(48);
  painter.setFont(font);
  painter.drawText(QRect(30, 20, 460, 80), Qt::AlignLeft | Qt::AlignVCenter, first);
  painter.drawText(QRect(30, 120, 460, 80), Qt::AlignLeft | Qt::AlignVCenter, second);
  painter.end();
  return png_capture(image);
}

bool shelf_english() { return zarp::native_island::islandEnglish(); }

// The action of that title anywhere in the menu or its submenus.
QAction* find_action(QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) return action;
    if (QMenu* sub = action->menu())
      if (QAction* found = find_action(*sub, title)) return found;
  }
  return nullptr;
}

// A copy of these forms, owned by another X client and read back through
// the history's own reader, as a copy in the running history is.
ClipCapture copied_by_peer(const QTemporaryDir& temp, const std::vector<std::pair<QString, QByteArray>>& forms) {
  static int made = 0;
  QStringList args{"own"};
  for (const auto& [type, bytes] : forms) {
    const QString file =
        temp.filePath(QStringLiteral("copied-%1-%2").arg(QCoreApplication::applicationPid()).arg(made++));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(bytes);
    args << type + "=" + file;
  }
  QProcess owner;
  owner.start(QString::fromStdString(zarp::checkout::build_path(CLIPBOARD_PEER).string()), args);
  if (!owner.waitForReadyRead(20000)) return {};
  SelectionAsk ask;
  ask.wanted = wanted_types;
  ask.limit = static_cast<std::size_t>(kMaxCaptureBytes);
  const auto read = read_selection(ask);
  owner.kill();
  owner.waitForFinished(5000);
  if (!read) return {};
  return read_capture(read->data).value_or(ClipCapture{});
}

// A file list as a file manager copies it (GNOME's list, the URI list and
// the paths as text).
ClipCapture file_list_copied(const QTemporaryDir& temp, const std::vector<std::string>& urls) {
  QByteArray gnome = "copy", list, paths;
  for (const std::string& url : urls) {
    gnome += "\n" + QByteArray::fromStdString(url);
    list += QByteArray::fromStdString(url) + "\r\n";
    paths += (paths.isEmpty() ? "" : "\n") + QUrl(QString::fromStdString(url)).toLocalFile().toUtf8();
  }
  return copied_by_peer(temp,
                        {{"x-special/gnome-copied-files", gnome}, {"text/uri-list", list}, {"text/plain", paths}});
}

// Where the card of `index` begins in the shelf's window (none when it is not made).
std::optional<double> card_left(QQuickView* view, int index) {
  for (QQuickItem* item : items_of(view->contentItem()))
    if (QString(item->metaObject()->className()).startsWith("ClipCardView") &&
        item->property("card").toMap().value("index").toInt() == index)
      return item->mapToScene(QPointF(0, 0)).x();
  return std::nullopt;
}

QStringList menu_titles(QMenu& menu) {
  QStringList out;
  for (QAction* action : menu.actions()) out << (action->isSeparator() ? QString("-") : action->text());
  return out;
}

void save_shot(QQuickView* view, const QString& name) {
  const QString folder = qEnvironmentVariable("ZARP_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  const QString lang = zarp::native_island::islandEnglish() ? "en" : "zh";
  QVERIFY(view->grabWindow().save(folder + "/" + name + "-" + lang + ".png"));
}

// The card of `index` in the strip, by its centre on the X screen.
QPoint card_centre(QQuickView* view, int index) {
  for (QQuickItem* item : items_of(view->contentItem())) {
    if (!QString(item->metaObject()->className()).startsWith("ClipCardView")) continue;
    if (item->property("card").toMap().value("index").toInt() != index) continue;
    return view->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  }
  return {};
}

// What the drop target printed for one drop, by key.
QMap<QString, QString> drop_report(const QByteArray& lines) {
  QMap<QString, QString> out;
  for (const QByteArray& line : lines.split('\n')) {
    if (!line.startsWith("drop ")) continue;
    const QByteArray rest = line.mid(5);
    const qsizetype at = rest.indexOf('=');
    if (at > 0) out[QString::fromUtf8(rest.left(at))] = QString::fromUtf8(rest.mid(at + 1));
  }
  return out;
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
    const ClipCapture files = file_list_copied(
        temp, {"file:///home/me/Reports/Quarterly%20report.pdf", "file:///home/me/Reports/figures.xlsx"});
    QCOMPARE(files.urls.size(), std::size_t(2));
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

    ShelfHooks hooks;
    hooks.capture = [](ClipCaptureKind) {};  // the buttons drawn as the program has them
    ShelfView shelf(controller, hooks);
    shelf.show();
    QQuickView* view = shelf.window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTest::qWait(500);  // pictures decode asynchronously
    // Nine cards: the three screenshots of one program share one.
    QCOMPARE(shelf.cards().size(), 9);
    // The list makes its cards when it lays itself out, in its own time
    // (waited for quietly: the checks below say what is shown instead).
    static_cast<void>(
        QTest::qWaitFor([&] { return shown_texts(view).contains("Quarterly numbers are in <b>bold</b>"); }, 10000));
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

    // The rename field, also in the band of a large card.
    shelf.setHeight(330);
    shelf.startRename(0);
    QTest::qWait(200);
    save_shot(view, "clipboard-shelf-rename");
    shelf.cancelNaming();
    shelf.setHeight(244);

    shelf.selectBoard(QString::fromStdString(board.id));
    QTest::qWait(200);
    QCOMPARE(shelf.cards().size(), 2);
    save_shot(view, "clipboard-shelf-pinboard");
    shelf.selectBoard(QString());

    // Paused from the shelf: the notice with its way back, then resumed.
    shelf.pauseRecording(60);
    QVERIFY(controller.paused());
    QTRY_VERIFY_WITH_TIMEOUT(shown_texts(view).contains(shelf.english() ? "Resume" : QString::fromUtf8("恢复")), 10000);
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

  // A card dragged out with the mouse (xdotool, so through the X server)
  // lands in another program's window by XDND: a text as its text, a file
  // card as its file list (the first file), a picture as its PNG; the picked
  // cards and the shelf are as they were.
  void aCardDraggedOutDropsItsEntryIntoAnotherProgram() {
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("drag").toStdString(), options);
    ClipStore& store = controller.store();
    QFile(temp.filePath("report one.txt")).open(QIODevice::WriteOnly);
    QFile(temp.filePath("report two.txt")).open(QIODevice::WriteOnly);
    const std::string one =
        QUrl::fromLocalFile(temp.filePath("report one.txt")).toString(QUrl::FullyEncoded).toStdString();
    const std::string two =
        QUrl::fromLocalFile(temp.filePath("report two.txt")).toString(QUrl::FullyEncoded).toStdString();
    const ClipCapture files = file_list_copied(temp, {one, two});
    QCOMPARE(files.urls, (std::vector<std::string>{one, two}));
    const ClipCapture shot = picture(QColor("#1e5799"), QColor("#7db9e8"));
    store.add(shot, "Image Viewer", "org.gnome.Loupe", 100);
    store.add(files, "Files", "org.gnome.Nautilus", 200);
    store.add(text_capture("Dragged across: caf\u00e9 & <b>tags</b>"), "Mail", "thunderbird", 300);
    emit controller.entriesChanged();
    ShelfView shelf(controller);
    shelf.show();
    QQuickView* view = shelf.window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTest::qWait(400);
    QCOMPARE(shelf.cards().size(), 3);

    QProcess target;
    target.start(QString::fromStdString(zarp::checkout::build_path(CLIPBOARD_PEER).string()), {"drop", "900", "40"});
    QVERIFY(target.waitForStarted());
    QByteArray printed;
    QTRY_VERIFY((printed += target.readAllStandardOutput()).contains("ready"));
    const QPoint into(1050, 190);
    auto drag = [&](int index) {
      const QPoint from = card_centre(view, index);
      QVERIFY(!from.isNull());
      printed.clear();
      // One xdotool run that presses, travels past the drag distance, crosses
      // to the other window and lets go; our event loop keeps running meanwhile.
      QStringList steps = {
          "mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2", "mousedown", "1", "sleep",
          "0.1"};
      for (int i = 1; i <= 6; ++i)
        steps << "mousemove" << QString::number(from.x() + 6 * i) << QString::number(from.y() - 6 * i) << "sleep"
              << "0.05";
      for (int i = 1; i <= 8; ++i) {
        const QPoint at = from + (into - from) * i / 8;
        steps << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
              << "0.08";
      }
      steps << "mousemove" << QString::number(into.x() + 3) << QString::number(into.y()) << "sleep"
            << "0.3"
            << "mouseup"
            << "1";
      QProcess driver;
      driver.start("xdotool", steps);
      QVERIFY(driver.waitForStarted());
      QTRY_VERIFY_WITH_TIMEOUT((printed += target.readAllStandardOutput()).contains("drop done"), 15000);
      QTRY_VERIFY(driver.state() == QProcess::NotRunning);
      QTRY_VERIFY(!shelf.dragging());
    };

    // Two cards picked; dragging the first carries that card alone.
    shelf.click(0, 0);
    shelf.click(1, Qt::ShiftModifier);
    const std::vector<std::string> picked = shelf.model().picked();
    QCOMPARE(picked.size(), std::size_t(2));
    drag(0);
    auto report = drop_report(printed);
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(report["text"].toUtf8())),
             QString::fromUtf8("Dragged across: caf\u00e9 & <b>tags</b>"));
    QCOMPARE(report["urls"], QString());
    QCOMPARE(shelf.dragsDone(), 1);
    QCOMPARE(shelf.model().picked(), picked);
    QVERIFY(view->isVisible());

    drag(1);
    report = drop_report(printed);
    QCOMPARE(report["urls"], QString::fromStdString(one));
    QVERIFY2(report["types"].contains("text/uri-list"), qPrintable(report["types"]));

    drag(2);
    report = drop_report(printed);
    QCOMPARE(report["png"].toLongLong(), static_cast<long long>(shot.reps.front().second.size()));
    QCOMPARE(shelf.dragsDone(), 3);
    QCOMPARE(shelf.model().picked(), picked);
    QVERIFY(view->isVisible());
    // A press that wobbles less than the drag distance is still a click,
    // and the card takes clicks again after a drag.
    const QPoint at = card_centre(view, 2);
    QCOMPARE(QProcess::execute("xdotool",
                               {"mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", "1",
                                "mousemove", QString::number(at.x() + 2), QString::number(at.y() + 1), "mouseup", "1"}),
             0);
    QTRY_COMPARE(shelf.selection(), 2);
    QVERIFY(shelf.model().picked().empty());
    QCOMPARE(shelf.dragsDone(), 3);
    save_screen("clipboard-shelf-after-drag");
    target.kill();
    target.waitForFinished();
  }

  // The keys of the shelf: Esc steps back one state at a time, Ctrl+digits
  // paste only cards that exist, a printable key opens the search.
  void theKeysFollowTheShelfsRules() {
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("keys").toStdString(), options);
    ShelfView shelf(controller);
    shelf.show();
    QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
    // No cards: Return, Space and Ctrl+C are consumed and do nothing.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Space)}) QCOMPARE(shelf.handleKey(key, 0, " "), 1);
    QCOMPARE(shelf.handleKey(Qt::Key_C, Qt::ControlModifier, ""), 1);
    for (const char* t : {"one", "two", "three"}) controller.store().add(text_capture(t), "A", "a", 100);
    emit controller.entriesChanged();
    QCOMPARE(shelf.handleKey(Qt::Key_5, Qt::ControlModifier, "5"), 1);  // only three cards
    QVERIFY(shelf.window()->isVisible());
    QCOMPARE(shelf.handleKey(Qt::Key_5, 0, "5"), 2);  // starts a search for "5"
    QVERIFY(shelf.searching());
    QCOMPARE(shelf.handleKey(Qt::Key_Backspace, 0, ""), 0);  // edits the search text
    QCOMPARE(shelf.handleKey(Qt::Key_A, Qt::ControlModifier, "a"), 0);
    // The cascade: the preview, the search, the picks, the shelf.
    shelf.endSearch();
    shelf.startSearch();
    shelf.click(0, 0);
    shelf.click(2, Qt::ShiftModifier);
    QCOMPARE(shelf.model().picked().size(), std::size_t(3));
    QCOMPARE(shelf.handleKey(Qt::Key_Space, 0, " "), 0);  // while searching, Space types
    shelf.showPreview(1);
    QTRY_VERIFY(shelf.previewWindow()->isVisible());
    QCOMPARE(shelf.handleKey(Qt::Key_Escape, 0, ""), 1);
    QVERIFY(!shelf.previewing() && shelf.searching());
    shelf.click(0, 0);
    shelf.click(2, Qt::ShiftModifier);
    QCOMPARE(shelf.handleKey(Qt::Key_Escape, 0, ""), 1);
    QVERIFY(!shelf.searching());
    QCOMPARE(shelf.model().picked().size(), std::size_t(3));
    QCOMPARE(shelf.handleKey(Qt::Key_Escape, 0, ""), 1);
    QVERIFY(shelf.model().picked().empty() && shelf.window()->isVisible());
    QTest::qWait(300);  // the slide in (0.15 s) is over
    QCOMPARE(shelf.handleKey(Qt::Key_Escape, 0, ""), 1);
    // The shelf slides out in 0.2 s (closing), then is hidden; a second hide
    // starts no second slide, and a show during the slide keeps it up.
    QVERIFY(shelf.closing() && shelf.window()->isVisible());
    const int start = shelf.window()->y();
    QTRY_VERIFY(!shelf.window()->isVisible());
    QVERIFY(!shelf.closing());
    QVERIFY2(shelf.window()->y() > start, qPrintable(QString("%1 → %2").arg(start).arg(shelf.window()->y())));
    shelf.show();
    QTRY_COMPARE(shelf.window()->y(), start);
    shelf.hide();
    shelf.hide();
    QVERIFY(shelf.closing());
    QTest::qWait(60);
    shelf.toggle();  // the hot key while it slides: it comes back and stays
    QVERIFY(!shelf.closing());
    QTest::qWait(400);
    QVERIFY(shelf.window()->isVisible());
    QTRY_COMPARE(shelf.window()->y(), start);
  }

  // A new text item: saved with text it stays at the front; left empty it goes.
  void aNewTextItemIsKeptOnlyWithText() {
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("new-text").toStdString(), options);
    controller.store().add(text_capture("older"), "A", "a",
                           static_cast<double>(QDateTime::currentSecsSinceEpoch()) - 60);
    ShelfView shelf(controller);
    shelf.show();
    QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
    QCOMPARE(shelf.handleKey(Qt::Key_N, Qt::ControlModifier, "n"), 1);
    QCOMPARE(controller.store().entries().size(), std::size_t(2));
    QTRY_VERIFY(shelf.previewWindow()->isVisible());
    QVERIFY(shelf.previewWindow()
                ->rootContext()
                ->contextProperty("preview")
                .value<QObject*>()
                ->property("editing")
                .toBool());
    shelf.hidePreview();  // nothing typed: the item goes again
    QCOMPARE(controller.store().entries().size(), std::size_t(1));
    QCOMPARE(controller.store().entries().front().preview, std::string("older"));
    shelf.newTextItem();
    const std::string id = controller.store().entries().front().id;
    shelf.saveEdit(id, "   \n ");  // only white space: not saved, and gone when the preview closes
    QCOMPARE(controller.store().entries().size(), std::size_t(1));
    shelf.newTextItem();
    const std::string kept = controller.store().entries().front().id;
    shelf.saveEdit(kept, "https://example.org/notes");
    QCOMPARE(controller.store().entries().size(), std::size_t(2));
    QCOMPARE(controller.store().entries().front().id, kept);
    QCOMPARE(controller.store().entries().front().kind, ClipKind::link);  // saved as a link
    QVERIFY(!shelf.previewWindow()->isVisible());
  }

  // Ctrl+N, a click on another card, then Backspace or the card menu's
  // Delete, all through the X server: the empty new item goes when its
  // preview closes and the clicked card is removed, the shelf still running.
  void removingACardWhileANewItemIsOpenRemovesOnlyThatCard() {
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("remove-after-new").toStdString(), options);
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    for (const char* t : {"kept one", "kept two", "to remove by key", "to remove by menu"})
      controller.store().add(text_capture(t), "A", "a", now - 60);
    ShelfView shelf(controller);
    shelf.show();
    QQuickView* view = shelf.window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTest::qWait(300);  // slid in: the cards stay where the pointer goes
    auto texts = [&] {
      QStringList out;
      for (const ClipEntry& e : controller.store().entries()) out << QString::fromStdString(e.preview);
      return out;
    };
    auto index_of = [&](const char* preview) {
      const auto& cards = shelf.model().cards();
      for (std::size_t i = 0; i < cards.size(); ++i)
        if (cards[i].entries.front().preview == preview) return static_cast<int>(i);
      return -1;
    };
    auto focus = [&] {
      QCOMPARE(QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(view->winId())}), 0);
    };
    auto click_card = [&](int index) {
      QTRY_VERIFY(!card_centre(view, index).isNull());
      const QPoint at = card_centre(view, index);
      QCOMPARE(
          QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}),
          0);
      QTRY_COMPARE(shelf.selection(), index);
    };
    for (const char* gone : {"to remove by key", "to remove by menu"}) {
      const std::size_t before = controller.store().entries().size();
      focus();
      QCOMPARE(QProcess::execute("xdotool", {"key", "ctrl+n"}), 0);
      QTRY_COMPARE(controller.store().entries().size(), before + 1);
      QTRY_VERIFY(shelf.previewWindow()->isVisible());
      QCOMPARE(shelf.model().cards().size(), before + 1);
      const int index = index_of(gone);
      QVERIFY(index > 0);
      click_card(index);
      if (QString(gone).endsWith("key")) {
        focus();
        QCOMPARE(QProcess::execute("xdotool", {"key", "BackSpace"}), 0);
      } else {
        std::unique_ptr<QMenu> menu = shelf.cardMenu(index);
        QAction* remove = nullptr;
        for (QAction* action : menu->actions())
          if (action->text() == (shelf.english() ? QStringLiteral("Delete") : QStringLiteral("删除"))) remove = action;
        QVERIFY(remove != nullptr);
        remove->trigger();
      }
      QTRY_VERIFY(!texts().contains(QString::fromUtf8(gone)));
      QVERIFY2(!texts().contains(QString()), qPrintable(texts().join('|')));  // the empty new item went too
      QVERIFY(view->isVisible());
    }
    QStringList left = texts();
    left.sort();
    QCOMPARE(left, (QStringList{"kept one", "kept two"}));
    QCOMPARE(shelf.model().cards().size(), std::size_t(2));
  }

  // The retention chosen in the shelf holds for the next history too: after
  // the history goes off and on, and after a move to another folder.
  void theChosenRetentionHoldsForTheNextHistory() {
    ControllerOptions options;
    options.tick_ms = 60000;
    options.retention = stored_retention_seconds;
    ClipboardSession session(options);
    const std::string first = temp.filePath("retention-one").toStdString();
    const std::string second = temp.filePath("retention-two").toStdString();
    session.configure("{\"active\":true,\"dir\":\"" + first + "\"}");
    QVERIFY(session.current() != nullptr);
    for (const auto& [title, days] :
         std::vector<std::pair<QString, double>>{{shelf_english() ? "A Week" : QString::fromUtf8("1 周"), 7},
                                                 {shelf_english() ? "A Day" : QString::fromUtf8("1 天"), 1}}) {
      {
        ShelfView shelf(*session.current());
        std::unique_ptr<QMenu> more = shelf.moreMenu();
        QAction* choice = find_action(*more, title);
        QVERIFY2(choice != nullptr, qPrintable(title));
        choice->trigger();
        QCOMPARE(session.current()->store().retention_seconds(), days * 86400);
      }
      session.configure("{\"active\":false,\"dir\":\"" + first + "\"}");
      QVERIFY(session.current() == nullptr);
      session.configure("{\"active\":true,\"dir\":\"" + first + "\"}");
      QCOMPARE(session.current()->store().retention_seconds(), days * 86400);
      session.configure("{\"active\":true,\"dir\":\"" + second + "\"}");
      QCOMPARE(session.current()->store().retention_seconds(), days * 86400);
      session.configure("{\"active\":true,\"dir\":\"" + first + "\"}");
    }
  }

  // A file manager's copy naming a FIFO called "photo.png" (another X client
  // owns it): the card and its preview show while nothing writes to the
  // FIFO, the shelf answering all the while.
  void aCopiedFifoNamedLikeAPictureNeverHoldsTheShelf() {
    ControllerOptions options;
    options.tick_ms = 100;
    ClipboardController controller(temp.filePath("fifo").toStdString(), options);
    const QString fifo = temp.filePath("photo.png");
    QCOMPARE(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString list = temp.filePath("fifo-list");
    QFile out(list);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QUrl::fromLocalFile(fifo).toEncoded() + "\r\n");
    out.close();
    QProcess owner;
    owner.start(QString::fromStdString(zarp::checkout::build_path(CLIPBOARD_PEER).string()),
                {"own", "text/uri-list=" + list});
    QVERIFY(owner.waitForReadyRead(20000));
    QTRY_COMPARE_WITH_TIMEOUT(controller.store().entries().size(), std::size_t(1), 10000);
    QCOMPARE(controller.store().entries().front().kind, ClipKind::file);
    ShelfView shelf(controller);
    shelf.show();
    QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
    shelf.showPreview(0);
    QTRY_VERIFY_WITH_TIMEOUT(shelf.previewWindow()->isVisible(), 10000);
    QObject* preview = shelf.previewWindow()->rootContext()->contextProperty("preview").value<QObject*>();
    QCOMPARE(preview->property("entry").toMap().value("kind").toString(), QString("image"));
    QCOMPARE(preview->property("entry").toMap().value("detail").toString(), QString());  // no size read
    // The loop still turns: a key is handled at once.
    QCOMPARE(shelf.handleKey(Qt::Key_Escape, 0, ""), 1);
    QVERIFY(!shelf.previewing());
    owner.kill();
    owner.waitForFinished(5000);
  }

  // A shelf made anew over a stored history (as after a restart) opens with
  // its selected first card whole in view, the strip's margin beside it; a
  // white picture's card keeps its white label on a dark band.
  void aNewShelfOpensWithItsFirstCardInView() {
    ControllerOptions options;
    options.tick_ms = 60000;
    const std::string dir = temp.filePath("restart").toStdString();
    {
      ClipboardController before(dir, options);
      const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
      for (int i = 0; i < 12; ++i)
        before.store().add(text_capture("card " + std::to_string(i)), "A", "a", now - 100 + i);
      QImage white(400, 300, QImage::Format_RGB32);
      white.fill(Qt::white);
      before.store().add(png_capture(white), "Paint", "paint", now);
      before.stop();
    }
    ClipboardController controller(dir, options);
    ShelfView shelf(controller);
    shelf.show();
    QQuickView* view = shelf.window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTest::qWait(400);
    QCOMPARE(shelf.selection(), 0);
    QQuickItem* first = nullptr;
    for (QQuickItem* item : items_of(view->contentItem()))
      if (QString(item->metaObject()->className()).startsWith("ClipCardView") &&
          item->property("card").toMap().value("index").toInt() == 0)
        first = item;
    QVERIFY2(
        first != nullptr,
        qPrintable(QString("%1 entries, %2 cards").arg(controller.store().entries().size()).arg(shelf.cards().size())));
    const QPointF left = first->mapToScene(QPointF(0, 0));
    QVERIFY2(left.x() >= 25, qPrintable(QString::number(left.x())));
    // The label's band over the white picture: dark behind the title.
    const QImage shot = view->grabWindow();
    const QPointF band = first->mapToScene(QPointF(first->width() - 30, 8));
    QVERIFY2(qGray(shot.pixel(band.toPoint())) < 120, qPrintable(QString::number(qGray(shot.pixel(band.toPoint())))));
  }

  // The program restarted: the shelf is made anew over the history a run
  // before left on disk, while its window is away, and opens with its
  // selected first card whole in view beside the strip's margin. (It once
  // opened scrolled by a card's width: the strip took its place while it was
  // 0 px wide.) Whatever kind the newest copy is, and wherever the last run
  // left the strip.
  void aShelfAfterARestartOpensAtItsFirstCard_data() {
    QTest::addColumn<bool>("newestIsPicture");
    QTest::newRow("text first") << false;
    QTest::newRow("picture first") << true;
  }
  void aShelfAfterARestartOpensAtItsFirstCard() {
    QFETCH(bool, newestIsPicture);
    ControllerOptions options;
    options.tick_ms = 60000;
    const std::string dir = temp.filePath(newestIsPicture ? "restart-picture" : "restart-text").toStdString();
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    {
      ClipboardController before(dir, options);
      for (int i = 0; i < 10; ++i)
        QVERIFY(before.store().add(copied_by_peer(temp, {{"text/plain", "note " + QByteArray::number(i)}}), "A", "a",
                                   now - 100 + i));
      QImage grey(400, 300, QImage::Format_RGB32);
      grey.fill(QColor(90, 90, 90));
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      grey.save(&buffer, "PNG");
      QVERIFY(before.store().add(newestIsPicture ? copied_by_peer(temp, {{"image/png", png}})
                                                 : copied_by_peer(temp, {{"text/plain", "the newest note"}}),
                                 "B", "b", now));
      // This run's shelf ends scrolled to its far end.
      ShelfView shelf(before);
      shelf.show();
      QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
      for (int i = 0; i < 10; ++i) QCOMPARE(shelf.handleKey(Qt::Key_Right, 0, ""), 1);
      QTRY_VERIFY(card_left(shelf.window(), 0).value_or(-1) < 0);
      shelf.hide();
      QTRY_VERIFY(!shelf.window()->isVisible());
      before.stop();
    }
    ClipboardController controller(dir, options);
    QCOMPARE(controller.store().entries().size(), std::size_t(11));
    ShelfView shelf(controller);
    shelf.show();
    QQuickView* view = shelf.window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(shelf.selection(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(card_left(view, 0).value_or(-1) >= 25,
                              qPrintable(QString::number(card_left(view, 0).value_or(-1))), 5000);
    QTest::qWait(300);  // and it stays there once the slide in is done
    QVERIFY2(card_left(view, 0).value_or(-1) >= 25, qPrintable(QString::number(card_left(view, 0).value_or(-1))));
    if (!newestIsPicture) save_shot(view, "clipboard-shelf-after-restart");
  }

  // Copying a large picture from the shelf reads its payload on the store's
  // writer, never on the GUI thread: while the writer is held up the shelf's
  // loop keeps serving keys and the shelf stays up; the copy lands (and the
  // shelf goes) once the writer moves on. A card removed while its payload
  // is read still copies what was asked for, and stays removed.
  void aLargeCopyIsReadOffTheGuiThread() {
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("large-copy").toStdString(), options);
    const QByteArray png = noise_png(1400);
    QVERIFY(png.size() > 5 * 1024 * 1024);
    const ClipCapture copied = copied_by_peer(temp, {{"image/png", png}});
    QCOMPARE(copied.reps.size(), std::size_t(1));
    QVERIFY(controller.store().add(copied, "Paint", "paint", static_cast<double>(QDateTime::currentSecsSinceEpoch())));
    const std::string id = controller.store().entries().front().id;
    controller.store().drain();
    ShelfView shelf(controller);
    for (const bool removed_meanwhile : {false, true}) {
      // Another program's copy first, so ours is seen to land.
      (void)copied_by_peer(temp, {{"text/plain", "something else"}});
      QCOMPARE(read_by_peer({"image/png"}).value("image/png"), QByteArray());
      shelf.show();
      QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
      QCOMPARE(shelf.selection(), 0);
      const auto hold = hold_writer(controller.store());
      shelf.copy();
      QCOMPARE(hold->load(), int(kWriterHeld));  // the copy did not wait for the writer
      QCOMPARE(shelf.handleKey(Qt::Key_Right, 0, ""), 1);
      QCOMPARE(shelf.handleKey(Qt::Key_Left, 0, ""), 1);
      QTest::qWait(200);
      QCOMPARE(hold->load(), int(kWriterHeld));
      QVERIFY(shelf.window()->isVisible() && !shelf.closing());
      if (removed_meanwhile) shelf.remove();
      hold->store(kWriterReleased);
      QTRY_VERIFY_WITH_TIMEOUT(!shelf.window()->isVisible(), 10000);
      QVERIFY(shelf.notice().isEmpty());
      QCOMPARE(read_by_peer({"image/png"}).value("image/png"), png);
      controller.store().drain();
      const bool kept = std::any_of(controller.store().entries().begin(), controller.store().entries().end(),
                                    [&](const ClipEntry& e) { return e.id == id; });
      QCOMPARE(kept, !removed_meanwhile);
      QCOMPARE(std::filesystem::exists(controller.store().item_path(id, 0)), !removed_meanwhile);
    }
  }

  // Where the window manager announces KWin's blur behind windows in the
  // root window's _NET_SUPPORTED, the shelf and its preview ask for it;
  // where it does not, they carry no such property (the plain surface).
  void theShelfAsksForBlurOnlyWhereOffered() {
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("blur").toStdString(), options);
    auto has_blur = [](QWindow* window) {
      QProcess xprop;
      xprop.start("xprop", {"-id", QString::number(window->winId()), "_KDE_NET_WM_BLUR_BEHIND_REGION"});
      xprop.waitForFinished(10000);
      return xprop.readAllStandardOutput().contains("_KDE_NET_WM_BLUR_BEHIND_REGION(CARDINAL)");
    };
    {
      ShelfView plain(controller);
      QVERIFY(!has_blur(plain.window()));
      QVERIFY(!has_blur(plain.previewWindow()));
    }
    // What KWin puts on the root window (xprop writes it as KWin would).
    QCOMPARE(QProcess::execute("xprop", {"-root", "-f", "_NET_SUPPORTED", "32a", "-set", "_NET_SUPPORTED",
                                         "_KDE_NET_WM_BLUR_BEHIND_REGION"}),
             0);
    {
      ShelfView blurred(controller);
      QVERIFY(has_blur(blurred.window()));
      QVERIFY(has_blur(blurred.previewWindow()));
      QCOMPARE(blurred.window()->format().alphaBufferSize(), 8);
    }
    QCOMPARE(QProcess::execute("xprop", {"-root", "-remove", "_NET_SUPPORTED"}), 0);
  }

  // A capture button hides the shelf and starts its capture once the shelf is away.
  void aCaptureButtonStartsItsCaptureAfterTheShelfHides() {
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("capture").toStdString(), options);
    std::vector<ClipCaptureKind> asked;
    QElapsedTimer clock;
    qint64 after = -1;
    ShelfHooks hooks;
    hooks.capture = [&](ClipCaptureKind kind) {
      asked.push_back(kind);
      after = clock.elapsed();
    };
    ShelfView shelf(controller, hooks);
    QVERIFY(shelf.captureAvailable());
    shelf.show();
    QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
    clock.start();
    shelf.captureFromShelf(static_cast<int>(ClipCaptureKind::fullScreen));
    QVERIFY(shelf.closing());  // sliding out
    QVERIFY(asked.empty());
    QTRY_VERIFY(!shelf.window()->isVisible());
    QTRY_COMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked.front(), ClipCaptureKind::fullScreen);
    QVERIFY(after >= 240);
    // Without a capture controller the buttons do nothing.
    ShelfView bare(controller);
    QVERIFY(!bare.captureAvailable());
  }

  // The hover tip waits 0.35 s after the pointer came (again) and goes at once.
  void theHoverTipWaitsAndGoesAtOnce() {
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("qrc:/clipboard/ClipTip.qml")));
    QObject* tip = view.rootObject();
    QVERIFY(tip != nullptr);
    tip->setProperty("hovered", true);
    QTest::qWait(250);
    tip->setProperty("hovered", false);
    QElapsedTimer again;
    again.start();
    tip->setProperty("hovered", true);  // out and in again: the wait starts afresh
    // When it shows, seen from the time it came again (a look after a fixed
    // sleep would find it shown whenever a busy machine overslept).
    QVERIFY(QTest::qWaitFor([&] { return tip->property("shown").toBool(); }, 5000));
    QVERIFY2(again.elapsed() >= 300, qPrintable(QString::number(again.elapsed())));
    tip->setProperty("hovered", false);
    QVERIFY(!tip->property("shown").toBool());
  }

  // The menus as they open: the card's items, and the pause item after a pause.
  void theMenusHoldTheirItems() {
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("menus").toStdString(), options);
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    controller.store().add(picture(Qt::red, Qt::blue), "Shot", "shot", now - 10);
    controller.store().add(text_capture("words"), "Editor", "editor", now);
    ShelfView shelf(controller);
    const bool en = shelf.english();
    auto text_menu = shelf.cardMenu(0);
    QCOMPARE(menu_titles(*text_menu),
             en ? QStringList(
                      {"Paste", "Paste as Plain Text", "Copy", "Rename…", "Edit…", "Preview", "Pin to", "-", "Delete"})
                : QStringList({"粘贴", "以纯文本粘贴", "复制", "重命名…", "编辑…", "预览", "固定到", "-", "删除"}));
    auto image_menu = shelf.cardMenu(1);
    QVERIFY(menu_titles(*image_menu).contains(en ? "Annotate…" : "标注…"));
    QVERIFY(menu_titles(*image_menu).contains(en ? "Open" : "打开"));
    auto more = shelf.moreMenu();
    QVERIFY(menu_titles(*more).contains(en ? "Pause" : "暂停记录"));
    shelf.pauseRecording(60);
    more = shelf.moreMenu();
    const QString until = QDateTime::currentDateTime().addSecs(3600).toString("HH:mm");
    QVERIFY2(menu_titles(*more).contains(en ? "Resume (paused until " + until + ")" : "恢复记录（原定 " + until + "）"),
             qPrintable(menu_titles(*more).join(" | ")));
    shelf.pauseRecording(0);
    QVERIFY(menu_titles(*shelf.moreMenu()).contains(en ? "Resume" : "恢复记录"));
    shelf.resumeRecording();
    // The Pin to submenu with no pinboards holds only "New Pinboard…".
    for (QAction* action : text_menu->actions())
      if (action->menu() != nullptr)
        QCOMPARE(menu_titles(*action->menu()), QStringList({en ? "New Pinboard…" : "新建钉板…"}));
  }

  // The preview above the card, its bubble's tail at the card's centre; the
  // recognised text of a picture goes onto the real X clipboard as a copy of
  // another program's would, and the history records it.
  void thePreviewShowsAnEntryAndItsRecognisedText() {
    ControllerOptions options;
    options.tick_ms = 60000;  // the test looks at the clipboard itself (tick)
    ClipboardController controller(temp.filePath("preview").toStdString(), options);
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    controller.store().add(
        text_capture("Lunch at noon with the design team,\nthen the quarterly review.\nBring the printed numbers."),
        "Mail", "thunderbird", now - 400);
    controller.store().add(text_capture("https://example.org/docs/clipboard"), "Firefox", "firefox", now - 300);
    controller.store().add(text_capture("#2383E2"), "Inkscape", "org.inkscape.Inkscape", now - 200);
    controller.store().add(picture_with_text("Hello", "World"), "Screenshot", "screenshot", now - 60);
    ShelfView shelf(controller);
    shelf.show();
    QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
    // What another program had copied before stays until the text replaces it.
    QGuiApplication::clipboard()->setText("before");
    QTRY_VERIFY_WITH_TIMEOUT((controller.tick(), controller.store().entries().front().preview == "before"), 5000);
    QTest::qWait(400);
    shelf.showPreview(1);
    QQuickView* bubble = shelf.previewWindow();
    QTRY_VERIFY(bubble->isVisible());
    // 520 × 220 pixels: 260 × 110 points, held to 360 × 240 (once the
    // picture is decoded off the GUI thread: a loaded machine takes a while).
    QTRY_COMPARE_WITH_TIMEOUT(bubble->size(), QSize(360 + 16, 240 + 84), 10000);
    QVERIFY(bubble->geometry().bottom() < shelf.window()->geometry().top() + 60 + 8);
    save_screen("clipboard-preview-image");
    // 72 DPI, as Qt writes it: one pixel a point.
    QVERIFY2(shown_texts(bubble).contains(QString::fromUtf8("520 × 220")), qPrintable(shown_texts(bubble).join(" | ")));

    QObject* previewer = bubble->rootContext()->contextProperty("preview").value<QObject*>();
    // What is read, not how soon: next to other busy tests the engine takes
    // longer than the seconds a user is given, and then it answers nothing.
    QVERIFY(qobject_cast<ClipPreviewer*>(previewer));
    qobject_cast<ClipPreviewer*>(previewer)->recognitionLimit = std::chrono::seconds(40);
    QSignalSpy recognised(previewer, SIGNAL(recognized(QString)));
    QVERIFY(QMetaObject::invokeMethod(previewer, "recognize"));
    QVERIFY(recognised.wait(50000));
    QTest::qWait(200);  // the status drawn
    save_screen("clipboard-preview-recognized");
    QCOMPARE(recognised.first().first().toString(), QString("Hello\nWorld"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("Hello\nWorld"));
    QCOMPARE(previewer->property("status").toString(),
             shelf.english() ? QString("Copied 11 recognized characters") : QString("已复制识别出的 11 个字"));
    // No own-write mark: the next tick records it as a new entry.
    QTRY_VERIFY((controller.tick(), controller.store().entries().front().preview == "Hello\nWorld"));

    // The text preview with its counts, then the colour and the link.
    shelf.showPreview(static_cast<int>(shelf.model().cards().size()) - 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        shown_texts(bubble).contains(shelf.english() ? "89 characters · 3 lines" : "89 个字符 · 3 行"), 10000);
    QTest::qWait(400);  // drawn, for the picture
    save_screen("clipboard-preview-text");
    shelf.hidePreview();
    QVERIFY(!bubble->isVisible());
  }

  // A video file previews playing, muted and looping (Qt Multimedia); its
  // card shows the frame and length read through FFmpeg.
  void aVideoPlaysMutedInThePreview() {
    const QString movie = temp.filePath("clip.mp4");
    QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=640x360:rate=25:duration=3", "-pix_fmt", "yuv420p", movie}),
             0);
    ControllerOptions options;
    options.tick_ms = 60000;
    ClipboardController controller(temp.filePath("video").toStdString(), options);
    const ClipCapture file =
        file_list_copied(temp, {QUrl::fromLocalFile(movie).toString(QUrl::FullyEncoded).toStdString()});
    QCOMPARE(file.urls.size(), std::size_t(1));
    controller.store().add(file, "Files", "org.gnome.Nautilus",
                           static_cast<double>(QDateTime::currentSecsSinceEpoch()));
    ShelfView shelf(controller);
    shelf.show();
    QVERIFY(QTest::qWaitForWindowExposed(shelf.window()));
    // The card's length badge, once the frame is made.
    QTRY_COMPARE(shelf.cards().front().toMap()["duration"].toString(), QString("0:03"));
    shelf.showPreview(0);
    QQuickView* bubble = shelf.previewWindow();
    QTRY_VERIFY(bubble->isVisible());
    QTRY_VERIFY(bubble->rootObject() != nullptr);
    if (bubble->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
      // No GPU scene graph: the frame FFmpeg read stands in for the player.
      QObject* frame = bubble->rootObject()->findChild<QObject*>("videoFrame");
      QVERIFY(frame != nullptr);
      QTRY_VERIFY(frame->property("visible").toBool());
      QVERIFY(frame->property("source").toString().startsWith("image://clip/thumb/"));
      QTest::qWait(300);
      save_screen("clipboard-preview-video");
      return;
    }
    QObject* player = nullptr;
    QTRY_VERIFY((player = bubble->rootObject()->findChild<QObject*>("player")) != nullptr);
    QObject* media = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const auto all = bubble->rootObject()->findChildren<QObject*>();
          for (QObject* o : all)
            if (o->metaObject()->indexOfProperty("playbackState") >= 0) media = o;
          return media != nullptr && media->property("playbackState").toInt() == 1;  // playing
        }(),
        10000);
    QCOMPARE(media->property("loops").toInt(), -1);                        // MediaPlayer.Infinite
    QVERIFY(media->property("audioOutput").value<QObject*>() == nullptr);  // silent
    QVERIFY(media->property("position").toLongLong() >= 0);
    const qint64 first = media->property("position").toLongLong();
    QTRY_VERIFY(media->property("position").toLongLong() > first);  // it moves on
    QTest::qWait(800);
    // Shown while the shelf was still sliding in: it sits above the card's final place.
    QVERIFY(bubble->geometry().bottom() < shelf.window()->geometry().top() + 60 + 8);
    save_screen("clipboard-preview-video-playing");
    shelf.hidePreview();
  }
};

int main(int argc, char** argv) {
  // The shelf's stored choices go to a folder of this run, never the home's.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  use_language_under_test();
  qmlRegisterType<zarp::native_island::SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
  ShelfViewTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "shelf_view_test.moc"
