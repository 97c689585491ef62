// What the windowed entry tests share: a top-level Qt Quick window found by
// its title, the hover label's window, an item found by its object name in
// the visual tree, and the text items that show a given text.
#pragma once

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <vector>

namespace zarp::native_island::testing {

inline QQuickWindow* quick_window_titled(const QString& title) {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->title() == title) return qobject_cast<QQuickWindow*>(window);
  return nullptr;
}

// The shared hover label's window, while it shows.
inline QQuickWindow* shown_tip() {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->isVisible() && (window->flags() & Qt::WindowType_Mask) == Qt::ToolTip)
      return qobject_cast<QQuickWindow*>(window);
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

// A Text or TextEdit on show whose text holds a given piece: its format
// (0 is plain text for both) and the view file that declares it.
struct ShownText {
  QQuickItem* item;
  QString text;
  int format;
  QString file;
};

inline void collect_texts(QQuickItem* item, const QString& piece, std::vector<ShownText>& out) {
  if (item == nullptr) return;
  if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) &&
      item->property("text").toString().contains(piece)) {
    QQmlContext* context = qmlContext(item);
    out.push_back({item, item->property("text").toString(), item->property("textFormat").toInt(),
                   context ? context->baseUrl().fileName() : QString()});
  }
  for (QQuickItem* child : item->childItems()) collect_texts(child, piece, out);
}

inline std::vector<ShownText> texts_showing(QQuickItem* root, const QString& piece) {
  std::vector<ShownText> out;
  collect_texts(root, piece, out);
  return out;
}

}  // namespace zarp::native_island::testing
