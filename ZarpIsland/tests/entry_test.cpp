// The module's C entry points in a Qt process without a display: nothing
// happens before install or after destroy, an installed island answers for
// its model, and a plugin's island card stands atop the open focus tab with
// its buttons reaching the core, and the compact bar shows the agents' calm
// pixel cat while nothing runs; the open body casts its shadow, and the
// leaving content shrinks and blurs unless motion is reduced.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>

#include <string>
#include <vector>

#include "quick_tree.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;

namespace {
std::vector<std::string> received;
int lostSingletons = 0;
void host(const char* json) { received.emplace_back(json); }

const char* kSnapshot =
    R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":false,"rounds":0,)"
    R"("focusMs":0,"events":[],"locale":"en"})";
QQuickWindow* island_window() { return zarp::native_island::testing::quick_window_titled("Zarp Island"); }
using zarp::native_island::testing::find_item;

QQuickItem* control(const char* name) {
  QQuickWindow* window = island_window();
  return window == nullptr ? nullptr : find_item(window->contentItem(), QString::fromUtf8(name));
}

const char* kIslandCard =
    R"([{"id":"k1","instance":"i1","workspaceEpoch":5,"revision":3,"projection":{"surface":"island","title":"Kettle",)"
    R"("text":"Boiling","deadline":null,"actions":[{"command":"pour","label":"Pour"}]}},)"
    R"({"id":"k2","instance":"i1","workspaceEpoch":5,"revision":3,"projection":{"surface":"tray","title":"Tray only",)"
    R"("text":"","actions":[]}}])";

QObject* context_object(const char* name) {
  QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
  return context == nullptr ? nullptr : qvariant_cast<QObject*>(context->contextProperty(name));
}

void set_preferences(const char* json) {
  if (char* answer = zarp_island_preferences(json)) zarp_island_free_string(answer);
}

}  // namespace

class EntryTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;

 private slots:
  void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toUtf8()); }
  // A shared singleton must outlive the island's engine: a later island
  // that finds it gone says so.
  void init() {
    lostSingletons = 0;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
      if (message.contains("is not available because")) ++lostSingletons;
    });
  }
  void cleanup() {
    qInstallMessageHandler(nullptr);
    QCOMPARE(lostSingletons, 0);
  }

  void nothing_happens_without_an_island() {
    zarp_island_update(kSnapshot);
    zarp_island_ack(R"({"requestId":"x"})");
    zarp_island_open_agent(R"({"session":"s"})");
    QCOMPARE(zarp_island_preferences("{}"), nullptr);
    zarp_island_destroy();
    QVERIFY(received.empty());
  }

  void an_installed_island_answers_and_goes_away() {
    zarp_island_install(&host);
    QCOMPARE(received.size(), std::size_t(1));
    QCOMPARE(received[0], std::string(R"({"action":"dock","menuBar":false})"));
    zarp_island_update(kSnapshot);

    char* answer = zarp_island_preferences(R"({"preferences":{"duration":45}})");
    QVERIFY(answer != nullptr);
    Json preferences = parse_json(answer).value();
    zarp_island_free_string(answer);
    QCOMPARE(preferences["duration"], Json(45));
    QCOMPARE(preferences["available"], Json(true));
    QCOMPARE(zarp_island_preferences(R"({"preferences":{"duration":30}})"), nullptr);
    // The main window's own change is not echoed back.
    QCOMPARE(received.size(), std::size_t(1));
    QVERIFY(QFile::exists(config_.filePath("app.zarp.calendar/native-settings.ini")));

    zarp_island_destroy();
    zarp_island_destroy();
    QCOMPARE(zarp_island_preferences("{}"), nullptr);
    // A fresh island reads what the first one stored.
    zarp_island_install(&host);
    answer = zarp_island_preferences("{}");
    QCOMPARE(parse_json(answer).value()["duration"], Json(45));
    zarp_island_free_string(answer);
    zarp_island_destroy();
  }

  void an_island_card_stands_atop_the_focus_tab_and_its_button_reaches_the_core() {
    static std::vector<std::string> commands;
    zarp_plugin_surfaces_install([](const char* json) { commands.emplace_back(json); });
    zarp_island_install(&host);
    zarp_island_update(kSnapshot);
    QVERIFY(island_window() != nullptr);
    QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
    QVERIFY(context != nullptr);
    QObject* controller = qvariant_cast<QObject*>(context->contextProperty("controller"));
    QObject* model = qvariant_cast<QObject*>(context->contextProperty("island"));
    QVERIFY(controller != nullptr && model != nullptr);
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 1)));
    QTRY_VERIFY(control("focus-page") != nullptr);
    QQuickItem* page = control("focus-page");
    const double without = page->implicitHeight();

    zarp_plugin_surfaces_update(kIslandCard);
    QTRY_VERIFY(control("plugin-surface-k1-island") != nullptr);
    QVERIFY(control("plugin-surface-k2-tray") == nullptr && control("plugin-surface-k2-island") == nullptr);
    QQuickItem* card = control("plugin-surface-k1-island");
    // First in the tab, above whatever state shows, and the tab grows by it.
    QQuickItem* state = nullptr;
    for (QQuickItem* child : card->parentItem()->childItems())
      if (child->objectName().startsWith("focus-state-")) state = child;
    QVERIFY(state != nullptr);
    QTRY_VERIFY(card->mapToScene({0, 0}).y() + card->height() <= state->mapToScene({0, 0}).y());
    QTRY_VERIFY(page->implicitHeight() >= without + card->height());

    QQuickItem* pour = control("plugin-surface-action-k1-pour");
    QVERIFY(pour != nullptr);
    QTRY_VERIFY(pour->isVisible() && pour->mapToScene({0, 0}).y() + pour->height() <= island_window()->height());
    // Pressed once the body has sprung to its new size and the window
    // followed it.
    const auto settled = [controller] {
      return controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble() &&
             controller->property("shownWidth").toDouble() == controller->property("bodyWidth").toDouble();
    };
    QTRY_VERIFY(settled());
    // With ZARP_E2E_SCREENSHOTS naming a folder: the open island with the
    // card, as the scene graph draws it.
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(island_window()->grabWindow().save(folder + "/island-focus-plugin-card.png"));
    }
    QTest::mouseClick(island_window(), Qt::LeftButton, Qt::NoModifier,
                      pour->mapToScene(QPointF(pour->width() / 2, pour->height() / 2)).toPoint());
    QTRY_COMPARE(commands.size(), std::size_t(1));
    Json command = parse_json(commands[0]).value();
    QCOMPARE(command["id"], Json("k1"));
    QCOMPARE(command["surface"], Json("island"));
    QCOMPARE(command["command"], Json("pour"));
    QCOMPARE(command["workspaceEpoch"], Json(5));

    // An empty list takes the card away again.
    zarp_plugin_surfaces_update("[]");
    QTRY_VERIFY(control("plugin-surface-k1-island") == nullptr);
    QTRY_COMPARE(page->implicitHeight(), without);
    zarp_island_destroy();
  }

  void the_compact_bar_shows_the_calm_cat_while_nothing_runs() {
    zarp_island_install(&host);
    zarp_island_update(kSnapshot);
    QTRY_VERIFY(control("riding-cat") != nullptr && control("riding-cat")->isVisible());
    QQuickItem* cat = control("riding-cat");
    QCOMPARE(QSizeF(cat->width(), cat->height()), QSizeF(22, 16));
    QQuickItem* glyph = control("compact-glyph");
    QCOMPARE(glyph->width(), 22.0);
    // The riding cat stands on the bar's glyph place.
    const auto scene = [](QQuickItem* item) {
      return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    QTRY_COMPARE(scene(cat).topLeft(), scene(glyph).topLeft());
    // No session reported: the calm cat, in the island's foreground.
    QTRY_VERIFY(island_window()->isExposed());
    QTest::qWait(200);
    const QImage shot = island_window()->grabWindow();
    const QRect place = scene(cat).toAlignedRect();
    int lit = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x)
        if (qGray(shot.pixel(x * shot.width() / island_window()->width(),
                             y * shot.height() / island_window()->height())) > 180)
          ++lit;
    QVERIFY2(lit >= 20, qPrintable(QString::number(lit)));
    QCOMPARE(control("riding-cat-sprite")->property("frame").toMap().value("calm").toBool(), true);
    zarp_island_destroy();
  }

  // Opening, the cat rides from the bar to the header row's agents tab
  // (its place there is clear); without that tab it stays away.
  void the_cat_rides_to_the_agents_tab_as_the_island_opens_data() {
    QTest::addColumn<bool>("agents");
    QTest::newRow("agents tab shown") << true;
    QTest::newRow("agents tab hidden") << false;
  }
  void the_cat_rides_to_the_agents_tab_as_the_island_opens() {
    QFETCH(bool, agents);
    zarp_island_install(&host);
    zarp_island_update(kSnapshot);
    set_preferences(agents ? R"({"preferences":{"showAgents":true}})" : R"({"preferences":{"showAgents":false}})");
    QObject* controller = context_object("controller");
    QTRY_VERIFY(control("riding-cat") != nullptr);
    QQuickItem* cat = control("riding-cat");
    const auto centre = [](QQuickItem* item) {
      return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    };
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    // On its way the cat is between its two places: some frame shows the
    // spring neither at its start nor at its end (on a loaded machine a
    // frame can come late and cover much of the way, so any value between
    // counts). A machine so loaded that one frame covers all of it still
    // shows the ride: the click leaves the spring at its start, and the end
    // comes a while later.
    const bool at_start = controller->property("shownExpansion").toDouble() <= 0.02;
    bool between = false;
    QElapsedTimer riding;
    riding.start();
    while (riding.elapsed() < 3000 && controller->property("shownExpansion").toDouble() < 0.99) {
      const double p = controller->property("shownExpansion").toDouble();
      if (p > 0.02 && p < 0.98) between = true;
      QTest::qWait(5);
    }
    const bool ridden = between || (at_start && riding.elapsed() >= 100);
    QTRY_VERIFY(controller->property("expanded").toBool());
    QTRY_COMPARE(controller->property("shownExpansion").toDouble(), 1.0);
    QCOMPARE(cat->isVisible(), agents);
    if (agents) {
      QVERIFY(ridden || controller->property("reduceMotion").toBool());
      QQuickItem* tab = control("tab-agents");
      QVERIFY(tab != nullptr);
      QTRY_VERIFY((centre(cat) - centre(tab)).manhattanLength() < 0.5);
    }
    zarp_island_destroy();
  }

  void the_content_leaves_shrunk_and_blurred_unless_motion_is_reduced_data() {
    QTest::addColumn<bool>("reduce");
    QTest::newRow("motion") << false;
    QTest::newRow("reduced motion") << true;
  }
  void the_content_leaves_shrunk_and_blurred_unless_motion_is_reduced() {
    QFETCH(bool, reduce);
    zarp_island_install(&host);
    zarp_island_update(kSnapshot);
    set_preferences(reduce ? R"({"preferences":{"exitBlur":6,"contentScale":0.9,"reduceMotion":true}})"
                           : R"({"preferences":{"exitBlur":6,"contentScale":0.9,"reduceMotion":false}})");
    QObject* controller = context_object("controller");
    QVERIFY(controller != nullptr);
    QQuickItem* shadow = control("island-shadow");
    QVERIFY(shadow != nullptr);
    QVERIFY(!shadow->isVisible());  // compact, the pointer away: no shadow
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(context_object("island"), "clickTab", Q_ARG(int, 1)));
    QTRY_VERIFY(controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble() &&
                controller->property("bodyHeight").toDouble() > 100);
    // Open: the expanded shadow, with motion or without.
    QVERIFY(shadow->isVisible());
    QCOMPARE(shadow->property("look").toMap().value("opacity").toDouble(), 0.7);
    QQuickItem* content = control("island-content");
    QTRY_COMPARE(content->opacity(), 1.0);
    QCOMPARE(content->scale(), 1.0);
    QCOMPARE(content->property("blur").toDouble(), 0.0);

    bool handled = false;
    QVERIFY(QMetaObject::invokeMethod(controller, "handleKey", Q_RETURN_ARG(bool, handled), Q_ARG(int, Qt::Key_Escape),
                                      Q_ARG(int, 0), Q_ARG(QString, QString())));
    QVERIFY(handled);
    double mostBlur = 0, leastScale = 1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400) {
      mostBlur = std::max(mostBlur, content->property("blur").toDouble());
      leastScale = std::min(leastScale, content->scale());
      QTest::qWait(10);
    }
    if (reduce) {
      QCOMPARE(mostBlur, 0.0);
      QCOMPARE(leastScale, 1.0);
    } else {
      QVERIFY2(mostBlur > 3, qPrintable(QString::number(mostBlur)));
      QVERIFY2(leastScale < 0.95, qPrintable(QString::number(leastScale)));
    }
    QTRY_VERIFY(!content->isVisible());
    QTRY_VERIFY(!shadow->isVisible());
    zarp_island_destroy();
  }
  // An image pasted into the journal's composer shows there as a thumbnail
  // (at most 36 high), and deleting it in the editor takes it out of the entry.
  // The clipboard history through its two C functions: a copy in this
  // process is recorded into the configured folder, switching it off writes
  // the history at once, and a clear of that folder removes it.
  void the_clipboard_history_records_into_the_configured_folder() {
    QTemporaryDir data;
    const std::string dir = (data.path() + "/scope").toStdString();
    zarp_clipboard_configure(("{\"active\":true,\"dir\":\"" + dir + "\"}").c_str());
    QCoreApplication::processEvents();
    QGuiApplication::clipboard()->setText("copied in the island's process");
    // A poll (every 0.5 s) takes it: its payload is written at once, the
    // history itself only by the store's own save a second later. The switch
    // off follows the payload, well before that save, however late the poll
    // came on a loaded machine (a fixed wait either missed a late poll or
    // came after the save of an early one).
    const QDir items(QString::fromStdString(dir + "/items"));
    QTRY_VERIFY_WITH_TIMEOUT(!items.entryList(QDir::Files).isEmpty(), 20000);
    zarp_clipboard_configure(("{\"active\":false,\"dir\":\"" + dir + "\"}").c_str());
    QTRY_VERIFY(QFile::exists(QString::fromStdString(dir + "/history.json")));
    QFile history(QString::fromStdString(dir + "/history.json"));
    QVERIFY(history.open(QIODevice::ReadOnly));
    QVERIFY(history.readAll().contains("copied in the island's process"));
    history.close();
    zarp_clipboard_clear((data.path() + "/other").toUtf8().constData());  // never configured: ignored
    zarp_clipboard_clear(dir.c_str());
    QTRY_VERIFY(!QFile::exists(QString::fromStdString(dir + "/history.json")));
  }

  // Takes that no history took (it was off when they ended) go once nothing
  // uses them; a run that ended while one was still shown left it noted in
  // the recordings folder's "loose-takes", one name a line. The next run's
  // first call removes those, but never one the running history names, nor
  // a take of the folder that is not noted.
  void loose_takes_of_an_earlier_run_go_unless_an_entry_names_them() {
    QTemporaryDir data;
    const QByteArray kept_data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString folder = data.path() + "/" ZARP_APP_IDENTIFIER "/recordings";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    auto make = [&](const QString& name) {
      QFile movie(folder + "/" + name);
      QVERIFY(movie.open(QIODevice::WriteOnly));
      movie.write("a movie");
    };
    const QString loose = "Zarp Recording 2026-12-30 01.00.00.mov", named = "Zarp Recording 2026-12-30 01.01.00.mov",
                  entry = "Zarp Recording 2026-12-30 01.02.00.mov";
    make(loose);
    make(named);
    make(entry);
    // The history holds a copy of the second take's file.
    const std::string dir = (data.path() + "/scope").toStdString();
    zarp_clipboard_configure(("{\"active\":true,\"dir\":\"" + dir + "\"}").c_str());
    QCoreApplication::processEvents();  // the history runs before the copy
    // As a file manager copies a file: GNOME's list, the URI list, the path.
    const QByteArray url = QUrl::fromLocalFile(folder + "/" + named).toEncoded();
    auto* files = new QMimeData;
    files->setData("x-special/gnome-copied-files", "copy\n" + url);
    files->setData("text/uri-list", url + "\r\n");
    files->setText(folder + "/" + named);
    QGuiApplication::clipboard()->setMimeData(files);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(QString::fromStdString(dir + "/items")).entryList(QDir::Files).size() > 0, 20000);
    zarp_clipboard_configure(("{\"active\":false,\"dir\":\"" + dir + "\"}").c_str());
    QTRY_VERIFY(QFile::exists(QString::fromStdString(dir + "/history.json")));
    // What a run that ended with both shown left behind.
    QFile list(folder + "/loose-takes");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write((loose + "\n" + named + "\n").toUtf8());
    list.close();

    zarp_clipboard_configure(("{\"active\":true,\"dir\":\"" + dir + "\"}").c_str());
    QTRY_VERIFY(!QFile::exists(folder + "/" + loose));
    QVERIFY(QFile::exists(folder + "/" + named));
    QVERIFY(QFile::exists(folder + "/" + entry));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(list.readAll()), named + "\n");  // still noted, for when no entry names it
    list.close();
    zarp_clipboard_configure(("{\"active\":false,\"dir\":\"" + dir + "\"}").c_str());
    QCoreApplication::processEvents();
    qputenv("XDG_DATA_HOME", kept_data_home);
  }

  void a_pasted_image_shows_inline_in_the_composer() {
    zarp_island_install(&host);
    zarp_island_update(kSnapshot);
    QObject* controller = context_object("controller");
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(context_object("island"), "clickTab", Q_ARG(int, 2)));
    QTRY_VERIFY(control("journal-editor") != nullptr && control("journal-editor")->isVisible());
    QQuickItem* editor = control("journal-editor");
    QTRY_VERIFY(controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble());
    QObject* journal = context_object("journalTab");
    journal->setProperty("text", "look");
    QTRY_COMPARE(editor->property("text").toString(), QString("look"));
    editor->setProperty("cursorPosition", 4);

    QImage red(400, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(red);
    bool pasted = false;
    QVERIFY(QMetaObject::invokeMethod(journal, "pasteImage", Q_RETURN_ARG(bool, pasted)));
    QVERIFY(pasted);
    const QString marked = QString("look") + QChar(0xFFFC);
    QTRY_COMPARE(editor->property("text").toString(), marked);
    QCOMPARE(journal->property("text").toString(), marked);
    QCOMPARE(editor->property("cursorPosition").toInt(), 5);  // after the new image

    // Drawn: 400 × 100 shrinks to 144 × 36 (the height bound wins).
    QTest::qWait(200);
    const QImage shot = island_window()->grabWindow();
    const QRect place = editor->mapRectToScene(QRectF(0, 0, editor->width(), editor->height())).toAlignedRect();
    const double scale = double(shot.width()) / island_window()->width();
    int reds = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x) {
        const QRgb p = shot.pixel(int(x * scale), int(y * scale));
        reds += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
      }
    QVERIFY2(std::abs(reds - 144 * 36) < 144, qPrintable(QString::number(reds)));

    // Backspace in the editor deletes the picture: the entry loses its image.
    editor->forceActiveFocus();
    QTest::keyClick(island_window(), Qt::Key_Backspace);
    QTRY_COMPARE(journal->property("text").toString(), QString("look"));
    QCOMPARE(journal->property("view").toMap().value("images").toInt(), 0);
    zarp_island_destroy();
  }
};

QTEST_MAIN(EntryTest)
#include "entry_test.moc"
