// The installed island in a test, as a user reaches a tab: its window, its
// named controls and their texts, clicks on them, the body at rest, and
// the island opened on one tab.
#pragma once

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <string>

#include "quick_tree.h"
#include "zarp/island/zarp_island.h"

namespace zarp::native_island::testing {

inline QQuickWindow* island_window() { return quick_window_titled("Zarp Island"); }

inline QQuickItem* control(const QString& name) {
  QQuickWindow* window = island_window();
  return window == nullptr ? nullptr : find_item(window->contentItem(), name);
}

inline QString text_of(const QString& name) {
  QQuickItem* item = control(name);
  return item ? item->property("text").toString() : QString();
}

inline void click(const QString& name) {
  QQuickItem* item = control(name);
  QVERIFY2(item != nullptr && item->isVisible(), qPrintable(name));
  QTest::mouseClick(island_window(), Qt::LeftButton, Qt::NoModifier,
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The body has come to the size it springs to.
inline bool settled(QObject* controller) {
  return controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble() &&
         controller->property("shownWidth").toDouble() == controller->property("bodyWidth").toDouble();
}

struct OpenIsland {
  QObject* controller = nullptr;
  QObject* model = nullptr;
};

// Opens the installed island on `tab` and waits for its page `pageName`
// and for the body to come to rest.
inline void open_on_tab(int tab, const QString& pageName, OpenIsland& out) {
  QTRY_VERIFY(island_window() != nullptr && !island_window()->contentItem()->childItems().isEmpty());
  QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
  QVERIFY(context != nullptr);
  out.controller = qvariant_cast<QObject*>(context->contextProperty("controller"));
  out.model = qvariant_cast<QObject*>(context->contextProperty("island"));
  QVERIFY(out.controller != nullptr && out.model != nullptr);
  QVERIFY(QMetaObject::invokeMethod(out.controller, "bodyClicked"));
  QVERIFY(QMetaObject::invokeMethod(out.model, "clickTab", Q_ARG(int, tab)));
  QTRY_VERIFY(control(pageName) != nullptr);
  QTRY_VERIFY(settled(out.controller));
}

// The front end's language reaches the island with its snapshots, as in the
// program: a snapshot with the `locale` of the suite's LANGUAGE.
inline void send_front_end_language() {
  const bool english = !qEnvironmentVariable("LANGUAGE").startsWith(QLatin1String("zh"));
  const std::string snapshot =
      std::string(R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":false,)"
                  R"("rounds":0,"focusMs":0,"events":[],"locale":")") +
      (english ? "en" : "zh-CN") + "\"}";
  zarp_island_update(snapshot.c_str());
}

}  // namespace zarp::native_island::testing
