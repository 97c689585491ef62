// The cat tab in the installed island under X (Xvfb): a fresh line typed
// out, a tap shows it whole, "Talk with me" opens the chat and sends the
// "cat-chat" action, whose reply becomes the line; the persona picker
// switches the voice. With ZARP_E2E_SCREENSHOTS it saves island-cat-line.png
// (the quick replies) and island-cat.png (after the reply), "-zh" in Chinese.
#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "quick_tree.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;

namespace {
std::vector<std::string> sent;
void host(const char* json) { sent.emplace_back(json); }
std::string snapshot(bool english) {
  return std::string(R"({"revision":2,"tasks":[],"notes":[],)"
                     R"("ideas":[],"enabled":true,"calendarGranted":false,"rounds":0,"focusMs":0,"events":[],"locale":")") +
         (english ? "en" : "zh-CN") + "\"}";
}
QQuickWindow* island_window() { return native_island::testing::quick_window_titled("Zarp Island"); }
QQuickItem* control(const QString& name) {
  QQuickWindow* window = island_window();
  return window == nullptr ? nullptr : native_island::testing::find_item(window->contentItem(), name);
}
QString textOf(const QString& name) {
  QQuickItem* item = control(name);
  return item ? item->property("text").toString() : QString();
}
void click(const QString& name) {
  QQuickItem* item = control(name);
  QVERIFY2(item != nullptr && item->isVisible(), qPrintable(name));
  QTest::mouseClick(island_window(), Qt::LeftButton, Qt::NoModifier,
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}
// The body has come to the size it springs to.
bool settled(QObject* controller) {
  return controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble() &&
         controller->property("shownWidth").toDouble() == controller->property("bodyWidth").toDouble();
}
std::optional<Json> lastAction(const std::string& action) {
  for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
    auto parsed = parse_json(*it);
    if (parsed && parsed.value().is_object() && parsed.value().value("action", "") == action) return parsed.value();
  }
  return std::nullopt;
}
}  // namespace

class CatTabTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;

 private slots:
  void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toUtf8()); }

  void the_cat_talks_and_answers_through_the_companion() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    zarp_island_install(&host);
    zarp_island_update(snapshot(english).c_str());
    QTRY_VERIFY(island_window() != nullptr && !island_window()->contentItem()->childItems().isEmpty());
    QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
    QVERIFY(context != nullptr);
    QObject* controller = qvariant_cast<QObject*>(context->contextProperty("controller"));
    QObject* model = qvariant_cast<QObject*>(context->contextProperty("island"));
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 3)));
    QTRY_VERIFY(control("cat-page") != nullptr);
    // A line of the default persona, typed out to its end mark.
    QTRY_VERIFY(textOf("cat-line").endsWith(QChar(0x25BE)));
    QVERIFY(!textOf("cat-line").contains(QChar(0x258D)));
    QTRY_VERIFY(settled(controller));  // the body has sprung open

    // Another line: typing restarts; a tap shows it whole.
    const QString before = textOf("cat-line");
    click("cat-say-another");
    QTRY_VERIFY(textOf("cat-line") != before);
    click("cat-bubble");
    QTRY_VERIFY(textOf("cat-line").endsWith(QChar(0x25BE)));
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(island_window()->grabWindow().save(folder + (english ? "/island-cat-line.png" : "/island-cat-line-zh.png")));
    }

    // "Talk with me": the chat row and the action, with the persona as its mode.
    click("cat-reply-0");
    QTRY_VERIFY(control("cat-chat-row")->isVisible());
    QTRY_VERIFY2(lastAction("cat-chat").has_value(), sent.empty() ? "nothing sent" : sent.back().c_str());
    const Json action = *lastAction("cat-chat");
    QCOMPARE(action["text"], Json(english ? "Talk with me" : "陪我聊两句"));
    QCOMPARE(action["mode"], Json("quillon"));
    QCOMPARE(action["history"], Json::array());
    QTRY_VERIFY(control("cat-thinking")->isVisible());
    const std::string reply = english ? "Meow. Let's sort the forms together." : "喵，我们一起把表格理一理。";
    zarp_island_ack(dump_json(Json{{"requestId", action["requestId"]}, {"reply", reply}}).c_str());
    QTRY_COMPARE(textOf("cat-line"), QString::fromStdString(reply) + QChar(0x25BE));
    QCOMPARE(textOf("cat-chat-field"), QString());
    QVERIFY(!control("cat-thinking")->isVisible());
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(island_window()->grabWindow().save(folder + (english ? "/island-cat.png" : "/island-cat-zh.png")));
    }
    // Escape closes the chat row.
    QQuickItem* field = control("cat-chat-field");
    field->forceActiveFocus();
    QTest::keyClick(island_window(), Qt::Key_Escape);
    QTRY_VERIFY(!control("cat-chat-row")->isVisible());

    // The persona picker: psych.
    const double closedHeight = controller->property("bodyHeight").toDouble();
    click("cat-persona-picker");
    QTRY_VERIFY(control("cat-persona-list")->isVisible());
    // The list makes the page taller: the body springs to its new height first.
    QTRY_VERIFY(controller->property("bodyHeight").toDouble() > closedHeight && settled(controller));
    click("cat-persona-psych");
    QTRY_VERIFY(!control("cat-persona-list")->isVisible());
    QCOMPARE(textOf("cat-persona-name"), english ? QString("Psychology") : QString("心理学"));
    zarp_island_destroy();
  }
};

QTEST_MAIN(CatTabTest)
#include "cat_tab_test.moc"
