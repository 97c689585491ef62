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

#include "island_tab.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;
using namespace zarp::native_island::testing;

namespace {
std::vector<std::string> sent;
void host(const char* json) { sent.emplace_back(json); }
std::string snapshot(bool english) {
  return std::string(
             R"({"revision":2,"tasks":[],"notes":[],)"
             R"("ideas":[],"enabled":true,"calendarGranted":false,"rounds":0,"focusMs":0,"events":[],"locale":")") +
         (english ? "en" : "zh-CN") + "\"}";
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
    OpenIsland island;
    open_on_tab(3, "cat-page", island);
    QObject* controller = island.controller;
    // A line of the default persona, typed out to its end mark.
    QTRY_VERIFY(text_of("cat-line").endsWith(QChar(0x25BE)));
    QVERIFY(!text_of("cat-line").contains(QChar(0x258D)));

    // Another line: typing restarts; a tap shows it whole.
    const QString before = text_of("cat-line");
    click("cat-say-another");
    QTRY_VERIFY(text_of("cat-line") != before);
    click("cat-bubble");
    QTRY_VERIFY(text_of("cat-line").endsWith(QChar(0x25BE)));
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(
          island_window()->grabWindow().save(folder + (english ? "/island-cat-line.png" : "/island-cat-line-zh.png")));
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
    QTRY_COMPARE(text_of("cat-line"), QString::fromStdString(reply) + QChar(0x25BE));
    QCOMPARE(text_of("cat-chat-field"), QString());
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
    QCOMPARE(text_of("cat-persona-name"), english ? QString("Psychology") : QString("心理学"));
    zarp_island_destroy();
  }
};

QTEST_MAIN(CatTabTest)
#include "cat_tab_test.moc"
