#include "panels/tray_items/sni_tray.h"

#include "panels/tray_items/tray_icon_image.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QtEndian>

#include <map>

namespace zarp::native_island {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

QVariant plain(const QVariant& v) {
  if (v.canConvert<QDBusVariant>()) return qvariant_cast<QDBusVariant>(v).variant();
  return v;
}

QString program_name(std::int32_t pid) {
  if (pid <= 0) return {};
  // The program's file name; the kernel's short name is cut at 15 bytes.
  const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
  if (!exe.isEmpty()) return QFileInfo(exe).fileName();
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!comm.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(comm.readAll()).trimmed();
}

// dbusmenu's "_" mnemonics ("__" a plain one) as Qt's "&".
QString menu_label(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '&') out += "&&";
    else if (c == '_' && i + 1 < text.size() && text[i + 1] == '_') out += '_', ++i;
    else if (c == '_') out += '&';
    else out += c;
  }
  return out;
}

// dbusmenu's layout node, (ia{sv}av): id, properties, children as variants.
constexpr const char* kLayoutSignature = "(ia{sv}av)";

// What one menu read may hold. A real tray menu has a few dozen entries a
// level or three deep; a peer that sends more is cut off, not followed.
struct LayoutBudget {
  int entriesLeft = kSniMenuMostEntries;
};

// One node, already checked to have the layout's signature. Children whose
// variant does not hold a layout node are skipped, never demarshalled as
// one (a wrong type read from libdbus is a crash, not an error); below the
// deepest level and past the entry budget the children are skipped too.
SniMenuEntry read_layout(const QDBusArgument& arg, int depth, LayoutBudget& budget) {
  SniMenuEntry entry;
  QVariantMap props;
  arg.beginStructure();
  arg >> entry.id >> props;
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    if (depth >= kSniMenuDeepestLevel || budget.entriesLeft <= 0) continue;
    const QVariant v = child.variant();
    if (v.userType() != qMetaTypeId<QDBusArgument>()) continue;
    const QDBusArgument node = qvariant_cast<QDBusArgument>(v);
    if (node.currentSignature() != QLatin1String(kLayoutSignature)) continue;
    --budget.entriesLeft;
    entry.children.push_back(read_layout(node, depth + 1, budget));
  }
  arg.endArray();
  arg.endStructure();
  entry.label = menu_label(plain(props.value("label")).toString().left(kSniMenuLongestLabel));
  if (props.contains("enabled")) entry.enabled = plain(props.value("enabled")).toBool();
  if (props.contains("visible")) entry.visible = plain(props.value("visible")).toBool();
  entry.separator = plain(props.value("type")).toString() == "separator";
  return entry;
}

// The largest of the pixmaps a(iiay) at the argument's position, read past.
QImage largest_pixmap(const QDBusArgument& arg) {
  QImage best;
  arg.beginArray();
  while (!arg.atEnd()) {
    int w = 0, h = 0;
    QByteArray bytes;
    arg.beginStructure();
    arg >> w >> h >> bytes;
    arg.endStructure();
    if (w <= 0 || h <= 0 || w > 1024 || h > 1024 || bytes.size() != w * h * 4) continue;
    if (!best.isNull() && w * h <= best.width() * best.height()) continue;
    QImage image(w, h, QImage::Format_ARGB32);
    const auto* src = reinterpret_cast<const quint32*>(bytes.constData());
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) line[x] = qFromBigEndian(src[y * w + x]);
    }
    best = image;
  }
  arg.endArray();
  return best;
}

// The title of a ToolTip property, (sa(iiay)ss): icon name, pixmaps, title, text.
QString tool_tip_title(const QVariant& value) {
  const QVariant v = plain(value);
  if (!v.canConvert<QDBusArgument>()) return {};
  const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
  if (arg.currentType() != QDBusArgument::StructureType) return {};
  QString icon, title, text;
  arg.beginStructure();
  arg >> icon;
  largest_pixmap(arg);
  arg >> title >> text;
  arg.endStructure();
  return title.split('\n').value(0).trimmed();
}

}  // namespace

std::pair<QString, QString> sniAddress(const QString& entry) {
  const int slash = entry.indexOf('/');
  if (slash < 0) return {entry, QStringLiteral("/StatusNotifierItem")};
  return {entry.left(slash), entry.mid(slash)};
}

QImage sniLargestPixmap(const QVariant& value) {
  const QVariant v = plain(value);
  if (!v.canConvert<QDBusArgument>()) return {};
  return largest_pixmap(qvariant_cast<QDBusArgument>(v));
}

SniScan readStatusNotifierItems(const QDBusConnection& bus) {
  SniScan scan;
  QDBusMessage ask = QDBusMessage::createMethodCall(kSniWatcherService, "/StatusNotifierWatcher", kProperties, "Get");
  ask << QString(kSniWatcherService) << QString("RegisteredStatusNotifierItems");
  const QDBusMessage reply = bus.call(ask, QDBus::Block, kSniCallTimeoutMs * 5);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return scan;
  scan.watcher = true;
  const QStringList entries = plain(reply.arguments().first()).toStringList();
  // Every item is asked at once; the slow ones are left out.
  std::vector<std::pair<SniItem, QDBusPendingCall>> asked;
  for (const QString& entry : entries) {
    SniItem item;
    item.key = entry;
    std::tie(item.service, item.path) = sniAddress(entry);
    QDBusMessage all = QDBusMessage::createMethodCall(item.service, item.path, kProperties, "GetAll");
    all << QString(kItemInterface);
    asked.emplace_back(std::move(item), bus.asyncCall(all, kSniCallTimeoutMs));
  }
  // The owners' process ids, asked at once too, once per service.
  std::map<QString, QDBusPendingCall> owners;
  for (const auto& [item, call] : asked)
    if (!owners.count(item.service)) {
      QDBusMessage pid = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetConnectionUnixProcessID");
      pid << item.service;
      owners.emplace(item.service, bus.asyncCall(pid, kSniCallTimeoutMs));
    }
  std::map<QString, std::pair<std::int32_t, QString>> programs;
  for (auto& [service, call] : owners) {
    call.waitForFinished();
    QDBusPendingReply<uint> pid = call;
    const std::int32_t number = pid.isError() ? 0 : static_cast<std::int32_t>(pid.value());
    programs[service] = {number, program_name(number)};
  }
  for (auto& [item, call] : asked) {
    call.waitForFinished();
    QDBusPendingReply<QVariantMap> props = call;
    if (props.isError()) continue;
    const QVariantMap p = props.value();
    item.id = plain(p.value("Id")).toString();
    // What the user reads on hovering the icon first, as a tray shows it.
    item.title = tool_tip_title(p.value("ToolTip"));
    if (item.title.isEmpty()) item.title = plain(p.value("Title")).toString();
    item.status = plain(p.value("Status")).toString();
    item.iconName = plain(p.value("IconName")).toString();
    item.itemIsMenu = plain(p.value("ItemIsMenu")).toBool();
    const QVariant menu = plain(p.value("Menu"));
    item.menuPath = menu.canConvert<QDBusObjectPath>() ? qvariant_cast<QDBusObjectPath>(menu).path() : menu.toString();
    if (item.menuPath == "/NO_DBUSMENU") item.menuPath.clear();
    item.image = sniLargestPixmap(p.value("IconPixmap"));
    // A bare name only: a name with a folder in it would reach files
    // outside the themes.
    if (item.image.isNull() && !item.iconName.isEmpty() && !item.iconName.contains('/')) {
      const QIcon icon = QIcon::fromTheme(item.iconName);
      if (!icon.isNull()) item.image = icon.pixmap(44, 44).toImage();
      else item.image = trayThemeIcon(plain(p.value("IconThemePath")).toString(), item.iconName, 44);
    }
    std::tie(item.pid, item.app) = programs[item.service];
    scan.items.push_back(std::move(item));
  }
  return scan;
}

std::vector<SniMenuEntry> readSniMenu(const QDBusConnection& bus, const QString& service, const QString& menuPath) {
  if (menuPath.isEmpty()) return {};
  QDBusMessage show = QDBusMessage::createMethodCall(service, menuPath, kMenuInterface, "AboutToShow");
  show << 0;
  bus.call(show, QDBus::Block, kSniCallTimeoutMs * 5);
  QDBusMessage ask = QDBusMessage::createMethodCall(service, menuPath, kMenuInterface, "GetLayout");
  ask << 0 << -1 << QStringList{"label", "enabled", "visible", "type"};
  const QDBusMessage reply = bus.call(ask, QDBus::Block, kSniCallTimeoutMs * 5);
  // The answer must be (revision, layout) exactly; anything else is read as
  // no menu rather than demarshalled as one.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u") + kLayoutSignature)
    return {};
  const QVariant layout = reply.arguments().at(1);
  if (layout.userType() != qMetaTypeId<QDBusArgument>()) return {};
  const QDBusArgument root = qvariant_cast<QDBusArgument>(layout);
  if (root.currentSignature() != QLatin1String(kLayoutSignature)) return {};
  LayoutBudget budget;
  return read_layout(root, 0, budget).children;
}

void sendSniMenuClick(const QDBusConnection& bus, const QString& service, const QString& menuPath, int id) {
  QDBusMessage event = QDBusMessage::createMethodCall(service, menuPath, kMenuInterface, "Event");
  event << id << QString("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
        << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
  bus.asyncCall(event, kSniCallTimeoutMs * 5);
}

void askSniContextMenu(const QDBusConnection& bus, const SniItem& item, int x, int y) {
  QDBusMessage menu = QDBusMessage::createMethodCall(item.service, item.path, kItemInterface, "ContextMenu");
  menu << x << y;
  const QDBusMessage reply = bus.call(menu, QDBus::Block, kSniCallTimeoutMs * 5);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  QDBusMessage activate = QDBusMessage::createMethodCall(item.service, item.path, kItemInterface, "Activate");
  activate << x << y;
  bus.asyncCall(activate, kSniCallTimeoutMs * 5);
}

}  // namespace zarp::native_island
