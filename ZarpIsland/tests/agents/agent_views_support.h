// What the agents tab's offscreen view tests share: the module's own QML
// types that the open session's view uses (the reply text and the hover
// tips), a click at an item's centre, and a picture of the window when
// ZARP_SCREENSHOT_DIR names a folder.
#pragma once

#include <QtQml/qqml.h>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "controller/transcript_text_item.h"
#include "tips/island_tip_window.h"

namespace zarp::native_island::testing {

inline void register_session_view_types() {
  static const bool once = [] {
    qmlRegisterType<TranscriptTextItem>("ZarpIsland", 1, 0, "TranscriptText");
    register_island_tips();
    return true;
  }();
  (void)once;
}

inline void click_centre(QQuickWindow& window, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

inline void save_shot(QQuickWindow& window, const QString& name) {
  const QString folder = qEnvironmentVariable("ZARP_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  window.grabWindow().save(folder + "/" + name + ".png");
}

}  // namespace zarp::native_island::testing
