// Outside text in the module's real views, through its C entry points in a
// Qt process without a display: a title as a stranger's invitation may
// carry it (an image from a local listener, a bold word) shows as typed in
// the island, the tray panel, the plugin cards and the hover label, and the
// listener hears nothing; each view's engine refuses a remote URL outright,
// where a plain engine fetches it.
#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <set>
#include <string>

#include "quick_tree.h"
#include "request_listener.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;
using zarp::native_island::testing::find_item;
using zarp::native_island::testing::quick_window_titled;
using zarp::native_island::testing::RequestListener;
using zarp::native_island::testing::shown_tip;
using zarp::native_island::testing::texts_showing;

namespace {

void ignore(const char*) {}

QQuickWindow* island() { return quick_window_titled("Zarp Island"); }
QQuickWindow* tray() { return quick_window_titled("Zarp Calendar"); }

QQuickItem* control(QQuickWindow* window, const char* name) {
  return window == nullptr ? nullptr : find_item(window->contentItem(), QString::fromUtf8(name));
}

QObject* context_object(const char* name) {
  QQmlContext* context = QQmlEngine::contextForObject(island()->contentItem()->childItems().value(0));
  return context == nullptr ? nullptr : qvariant_cast<QObject*>(context->contextProperty(name));
}

Json task(const std::string& id, const std::string& title) {
  return Json{{"id", id},
              {"title", title},
              {"projectId", "p"},
              {"project", title},
              {"priority", 2},
              {"estimate", 30},
              {"due", ""},
              {"done", false},
              {"today", true},
              {"steps", Json::array({title})},
              {"stepIds", Json::array({"s1"})},
              {"notes", title},
              {"focusMs", 0}};
}

std::string snapshot(const std::string& title) {
  return dump_json(
      Json{{"revision", 1},
           {"tasks", Json::array({task("t1", title), task("t2", title)})},
           {"notes", Json::array()},
           {"ideas", Json::array({title})},
           {"enabled", true},
           {"calendarGranted", true},
           {"rounds", 0},
           {"focusMs", 0},
           // In progress all day long, yet no all-day item.
           {"events", Json::array({{{"id", "e1"}, {"title", title}, {"startMin", 0}, {"endMin", 1439.5}}})},
           {"locale", "en"}});
}

std::string cards(const std::string& title) {
  Json list = Json::array();
  for (const char* surface : {"island", "tray"})
    list.push_back({{"id", std::string("c-") + surface},
                    {"instance", "i1"},
                    {"workspaceEpoch", 1},
                    {"revision", 1},
                    {"projection",
                     {{"surface", surface},
                      {"title", title},
                      {"text", title},
                      {"deadline", nullptr},
                      {"actions", Json::array({{{"command", "go"}, {"label", title}}})}}}});
  return dump_json(list);
}

std::string tray_data(const std::string& title) {
  const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
  const auto item = [&](const char* id) {
    return Json{{"id", id},      {"title", title},          {"date", "d"},           {"startMin", 540},
                {"endMin", 600}, {"startMs", now - 60'000}, {"endMs", now + 600'000}};
  };
  return dump_json(Json{{"locale", "en"},
                        {"focus", item("f1")},
                        {"upcoming", Json::array({item("u1")})},
                        {"pluginFocus",
                         {{"title", title},
                          {"status", "running"},
                          {"deadline", now + 1'500'000},
                          {"remainingMs", 0},
                          {"instanceId", "t1"},
                          {"workspaceEpoch", 2}}}});
}

QQmlEngine* engine_of(QQuickWindow* window) {
  auto* view = qobject_cast<QQuickView*>(window);
  return view == nullptr ? nullptr : view->engine();
}

// An image at `url` made in `engine` (inside `window`'s scene): its status
// once loading has ended, 3 being an error.
int load_image(QQmlEngine& engine, QQuickWindow* window, const QString& url) {
  QQmlComponent component(&engine);
  component.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }").arg(url).toUtf8(), QUrl());
  std::unique_ptr<QObject> image(component.create());
  if (!image) return -1;
  if (window != nullptr) qobject_cast<QQuickItem*>(image.get())->setParentItem(window->contentItem());
  (void)QTest::qWaitFor([&] { return image->property("status").toInt() != 2; }, 10000);  // 2: loading
  return image->property("status").toInt();
}

}  // namespace

class OutsideTextTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    zarp_plugin_surfaces_install(&ignore);
    zarp_island_install(&ignore);
    zarp_tray_install(&ignore);
    QVERIFY(island() != nullptr && tray() != nullptr);
  }

  void a_tagged_title_shows_as_typed_in_every_view_and_fetches_nothing() {
    RequestListener listener;
    QVERIFY(listener.listening());
    const QString title = listener.taggedTitle();
    const std::string raw = title.toStdString();

    zarp_island_update(snapshot(raw).c_str());
    zarp_plugin_surfaces_update(cards(raw).c_str());
    zarp_tray_update(tray_data(raw).c_str());

    // The island: the compact bar, the focus tab with its card, the
    // journal's "[[" picker, the map with a place's hover label.
    QObject* controller = context_object("controller");
    QObject* model = context_object("island");
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 1)));
    QTRY_VERIFY(control(island(), "plugin-surface-c-island-island") != nullptr);
    std::set<QString> seen;
    const auto look = [&](QQuickWindow* window) {
      for (const auto& shown : texts_showing(window->contentItem(), QStringLiteral("<b>bold</b>"))) {
        // Plain text shows the title as typed, its markup included.
        QVERIFY2(shown.format == 0, qPrintable(shown.file + ": " + shown.text));
        QVERIFY2(shown.text.contains(title), qPrintable(shown.file + ": " + shown.text));
        seen.insert(shown.file);
      }
    };
    look(island());

    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 2)));
    QTRY_VERIFY(control(island(), "journal-editor") != nullptr);
    context_object("journalTab")->setProperty("text", "see [[");
    QTest::qWait(100);
    look(island());

    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 0)));
    QTRY_VERIFY(control(island(), "map-place-t1") != nullptr && control(island(), "map-place-t1")->isVisible());
    QQuickItem* place = control(island(), "map-place-t1");
    QTRY_VERIFY(controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble());
    QTest::mouseMove(island(), place->mapToScene(QPointF(place->width() / 2, place->height() / 2)).toPoint());
    QTRY_VERIFY(shown_tip() != nullptr);
    look(island());
    look(shown_tip());

    // The tray panel: the item in focus, the next one, the plugin's timer
    // and its card.
    const ZarpScreenRect anchor{388, 0, 24, 32};
    zarp_tray_toggle(&anchor);
    QTRY_VERIFY(control(tray(), "plugin-surface-c-tray-tray") != nullptr);
    QTRY_VERIFY(control(tray(), "tray-row-u1") != nullptr);
    look(tray());

    const std::set<QString> views = {"CompactBar.qml",    "FocusIdle.qml", "PluginCardView.qml",
                                     "JournalPage.qml",   "MapPage.qml",   "IslandTipLabel.qml",
                                     "TrayFocusCard.qml", "TrayRow.qml",   "TrayTimerCard.qml"};
    QStringList shown(seen.begin(), seen.end());
    for (const QString& view : views)
      QVERIFY2(seen.count(view) == 1, qPrintable(view + " shows no title: " + shown.join(" ")));

    // Whatever the views were going to load has been asked for by now.
    QTest::qWait(500);
    QCOMPARE(listener.connections(), 0);
    zarp_tray_hide();
  }

  void every_views_engine_refuses_remote_urls() {
    RequestListener listener;
    // A plain engine fetches it: the listener hears such a request.
    {
      QQmlEngine plain;
      load_image(plain, nullptr, listener.url("plain.png"));
      QTRY_VERIFY(listener.connections() >= 1);
    }
    const int before = listener.connections();
    // The island's, the tray panel's and the hover label's engines refuse it
    // without a request.
    QQuickWindow* tip = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
      if ((window->flags() & Qt::WindowType_Mask) == Qt::ToolTip) tip = qobject_cast<QQuickWindow*>(window);
    QVERIFY2(tip != nullptr, "the hover label has been shown before");
    for (QQuickWindow* window : {island(), tray(), tip}) {
      QQmlEngine* engine = engine_of(window);
      QVERIFY(engine != nullptr);
      QCOMPARE(load_image(*engine, window, listener.url("view.png")), 3);
    }
    QTest::qWait(300);
    QCOMPARE(listener.connections(), before);
  }

  void cleanupTestCase() {
    zarp_island_destroy();
    QCoreApplication::quit();
  }
};

QTEST_MAIN(OutsideTextTest)
#include "outside_text_test.moc"
