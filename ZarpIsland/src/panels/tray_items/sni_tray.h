// The desktop's tray over D-Bus: the items registered with the session's
// StatusNotifierWatcher, their properties (id, title, status, icon pixmap
// or themed icon name, menu), the owning process, and their menus through
// com.canonical.dbusmenu, or the item's own ContextMenu and Activate.
// The reads block their thread (never the main one); every call to a peer
// has a time-out of 100 ms, and the items are asked all at once.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace zarp::native_island {

struct SniItem {
  QString key;  // the watcher's entry: "service/path" or a bare service
  QString service, path;
  QString id, title, status, iconName, menuPath;
  bool itemIsMenu = false;
  QImage image;  // the largest pixmap, or the themed icon at 44 pixels; null when neither
  std::int32_t pid = 0;
  QString app;  // the owning program's name
};
struct SniScan {
  bool watcher = false;  // a StatusNotifierWatcher answered
  std::vector<SniItem> items;
};

inline constexpr const char* kSniWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr int kSniCallTimeoutMs = 100;

SniScan readStatusNotifierItems(const QDBusConnection& bus);
// Splits a watcher entry into service and object path.
std::pair<QString, QString> sniAddress(const QString& entry);
// The largest of an IconPixmap (a(iiay), ARGB32 in network byte order).
QImage sniLargestPixmap(const QVariant& value);

struct SniMenuEntry {
  int id = 0;
  QString label;  // mnemonics as "&"
  bool enabled = true, visible = true, separator = false;
  std::vector<SniMenuEntry> children;
};
// The most entries and levels of one item's menu that are read, and the
// longest label kept; the rest is left out.
inline constexpr int kSniMenuMostEntries = 1000;
inline constexpr int kSniMenuDeepestLevel = 8;
inline constexpr int kSniMenuLongestLabel = 200;
// The item's menu layout (empty when it has none, does not answer in time,
// or answers in another shape), within the bounds above.
std::vector<SniMenuEntry> readSniMenu(const QDBusConnection& bus, const QString& service, const QString& menuPath);
// "clicked" on a menu entry.
void sendSniMenuClick(const QDBusConnection& bus, const QString& service, const QString& menuPath, int id);
// The item's own menu at the pointer, or its activation when it has none.
void askSniContextMenu(const QDBusConnection& bus, const SniItem& item, int x, int y);

}  // namespace zarp::native_island
