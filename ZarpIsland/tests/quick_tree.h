// What the windowed entry tests share: a top-level Qt Quick window found by
// its title, and an item found by its object name in the visual tree.
#pragma once

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace zarp::native_island::testing {

inline QQuickWindow* quick_window_titled(const QString& title) {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->title() == title) return qobject_cast<QQuickWindow*>(window);
  return nullptr;
}

// By the visual tree, as the probe walks it: a repeater's items are not its
// QObject children.
inline QQuickItem* find_item(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

}  // namespace zarp::native_island::testing
