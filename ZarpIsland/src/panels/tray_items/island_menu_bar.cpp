/*
 * Polls the tray on a thread-pool worker and hands each result back to the main thread, where it
 * replaces the published items and signals a change if something differs. One flag keeps reads
 * from overlapping, and a running move holds them off as well. Menus take the same route: the
 * entries are read on a worker, then shown from the main thread. Panels share the poll through a
 * user count, so each start needs its release.
 */
#include "panels/tray_items/island_menu_bar.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QThreadPool>

#include "shared/language.h"

namespace zarp::native_island {

IslandMenuBar& IslandMenuBar::shared() {
  // Made on first use and never destroyed, so its destructor does not run during static teardown,
  // when the application object may be gone.
  static IslandMenuBar* bar =
      new IslandMenuBar(QDBusConnection::sessionBus(), std::make_unique<UnavailableWindowServer>());
  return *bar;
}

IslandMenuBar::IslandMenuBar(QDBusConnection bus, std::unique_ptr<MenuBarWindowServer> server, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), server_(std::move(server)) {
  english = [] { return islandEnglish(); };
  timer_.setInterval(2000);
  connect(&timer_, &QTimer::timeout, this, [this] { scan(); });
  noticeClear_.setSingleShot(true);
  connect(&noticeClear_, &QTimer::timeout, this, [this] {
    notice_.reset();
    emit changed();
  });
}

IslandMenuBar::~IslandMenuBar() {
  *alive_ = false;
  // The menu has no parent, so one still open has to be deleted here. The pointer is null once the
  // menu has deleted itself, and deleting null does nothing.
  delete menu_.data();
}

// The first user gets a read at once instead of waiting out the first 2 seconds; later users join
// the running timer.
void IslandMenuBar::start() {
  ++users_;
  if (timer_.isActive()) return;
  scan();
  timer_.start();
}

void IslandMenuBar::release() {
  // Held at zero, so a surplus release cannot make the count negative and upset the next start. A
  // read already under way still delivers its result.
  users_ = std::max(0, users_ - 1);
  if (users_ == 0) timer_.stop();
}

void IslandMenuBar::scan() {
  // A read may take longer than the 2-second interval, so ticks are dropped while one is out.
  if (scanning_ || moving_) return;
  scanning_ = true;
  // The worker just carries this pointer; it is tested in the queued call on the application's
  // thread, since the manager may be deleted during the read. The call is posted to the
  // application object for the same reason.
  QPointer<IslandMenuBar> self(this);
  QDBusConnection bus = bus_;
  QThreadPool::globalInstance()->start([self, bus] {
    SniScan read = readStatusNotifierItems(bus);
    // A read that outlives the application has no one to tell.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, read = std::move(read)]() mutable {
          if (self) self->finishScan(std::move(read));
        },
        Qt::QueuedConnection);
  });
}

void IslandMenuBar::finishScan(SniScan read) {
  scanning_ = false;
  // The first read signals even when the tray is empty, so that panels learn that loading is over.
  bool any = !loaded_ || watcher_ != read.watcher;
  loaded_ = true;
  watcher_ = read.watcher;
  std::vector<IslandMenuBarItem> items;
  std::vector<QImage> pictures;
  double x = 0;
  for (const SniItem& sni : read.items) {
    // Emplace leaves a known key's number alone. Entries are not removed, so an item that leaves
    // the tray and returns under the same key gets its old number back.
    auto [it, fresh] = ids_.emplace(sni.key, nextId_);
    if (fresh) ++nextId_;
    IslandMenuBarItem item;
    item.id = it->second;
    // The tray draws its icons square unless the picture is wider.
    const double aspect =
        sni.image.isNull() || sni.image.height() == 0 ? 1.0 : double(sni.image.width()) / sni.image.height();
    // A 44 by 22 picture gets a width of 44, while an 11 by 22 one keeps the square 22. The frames
    // are laid end to end from 0 and are not screen positions.
    item.frame = QRectF(x, 0, 22 * std::max(1.0, aspect), 22);
    x += item.frame.width();
    item.visible = sni.status != "Passive";
    item.image = sni.image;
    item.imageKey = sni.image.isNull() ? 0 : sni.image.cacheKey();
    item.app = sni.app;
    item.pid = sni.pid;
    item.title = sni.title.isEmpty() ? sni.id : sni.title;
    if (!sni.image.isNull()) pictures.push_back(sni.image);
    items.push_back(std::move(item));
  }
  // A steady tray keeps its pictures' identities: no redraw for equal pixels.
  for (IslandMenuBarItem& item : items)
    for (const IslandMenuBarItem& old : items_)
      if (old.id == item.id && old.image == item.image) item.image = old.image, item.imageKey = old.imageKey;
  // Done after the loops above, which read these items. Pointers handed out earlier by sniItem end
  // here.
  read_ = std::move(read.items);
  // No vote, as when there are no usable pictures, keeps the previous tone.
  if (const std::optional<bool> vote = lightGlyphVote(pictures); vote && *vote != lightGlyphs_) {
    lightGlyphs_ = *vote;
    any = true;
  }
  if (items != items_) {
    items_ = std::move(items);
    any = true;
  }
  if (any) emit changed();
}

void IslandMenuBar::setDrag(std::optional<IslandMenuBarDrag> drag) {
  if (drag == drag_) return;
  drag_ = std::move(drag);
  emit changed();
}

// The result points into the latest read and lasts until the next one is taken in. A number whose
// item has since left the tray gives null.
const SniItem* IslandMenuBar::sniItem(std::uint32_t id) const {
  for (const auto& [key, number] : ids_)
    if (number == id)
      for (const SniItem& item : read_)
        if (item.key == key) return &item;
  return nullptr;
}

// True means that the request was queued, not that a menu appeared.
bool IslandMenuBar::openMenu(std::uint32_t id) {
  const SniItem* found = sniItem(id);
  if (!found) return false;
  // A copy, because a scan may replace the list while the worker runs.
  const SniItem item = *found;
  const QPoint at = QCursor::pos();
  QPointer<IslandMenuBar> self(this);
  QDBusConnection bus = bus_;
  QThreadPool::globalInstance()->start([self, bus, item, at] {
    if (item.menuPath.isEmpty()) {
      askSniContextMenu(bus, item, at.x(), at.y());
      return;
    }
    std::vector<SniMenuEntry> entries = readSniMenu(bus, item.service, item.menuPath);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, item, entries = std::move(entries)]() mutable {
          if (self) self->showMenu(item, std::move(entries));
        },
        Qt::QueuedConnection);
  });
  return true;
}

void IslandMenuBar::showMenu(const SniItem& item, std::vector<SniMenuEntry> entries) {
  // One menu at a time: the previous one goes even if the new item turns out to have no entries.
  delete menu_.data();
  if (entries.empty()) {
    // A menu that does not answer: the item shows its own.
    const QPoint at = QCursor::pos();
    QDBusConnection bus = bus_;
    QThreadPool::globalInstance()->start([bus, item, at] { askSniContextMenu(bus, item, at.x(), at.y()); });
    return;
  }
  auto* menu = new QMenu;
  menu->setObjectName("tray-item-menu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // A std::function so that it can call itself for submenus. It captures by reference, which holds
  // because it runs only within this call; the click handlers outlive it and so copy the service,
  // path and entry id.
  std::function<void(QMenu*, const std::vector<SniMenuEntry>&)> fill = [&](QMenu* into,
                                                                           const std::vector<SniMenuEntry>& list) {
    for (const SniMenuEntry& entry : list) {
      if (!entry.visible) continue;
      if (entry.separator) {
        into->addSeparator();
        continue;
      }
      if (!entry.children.empty()) {
        fill(into->addMenu(entry.label), entry.children);
        continue;
      }
      QAction* action = into->addAction(entry.label);
      action->setEnabled(entry.enabled);
      connect(action, &QAction::triggered, this, [this, service = item.service, path = item.menuPath, id = entry.id] {
        sendSniMenuClick(bus_, service, path, id);
      });
    }
  };
  fill(menu, entries);
  menu_ = menu;
  menu->popup(QCursor::pos());
  emit changed();
}

void IslandMenuBar::move(std::uint32_t id, const IslandMenuBarDrop& drop) {
  if (moving_) return;
  const bool en = english();
  if (!server_->available()) {
    showNotice(pick(en, "This desktop's tray keeps its own order: icons can't be moved from here",
                    "这个桌面的托盘自己决定图标的顺序，不能在这里移动"));
    return;
  }
  // Labels are taken before the move so that its notice can name the icons it pushed in or out.
  std::map<std::uint32_t, QString> labels;
  for (const IslandMenuBarItem& item : items_) labels[item.id] = menuBarLabel(item);
  moving_ = id;
  emit changed();
  // The fake servers of the tests answer at once; a real one would run on
  // a worker, as the scan does.
  const MenuBarMoveRun run = performMenuBarMove(*server_, id, drop, labels, MenuBarScreen{0, 0, 1e9}, hiddenShift_);
  // Cleared before the scan below, which would otherwise return without reading.
  moving_.reset();
  // The shift found beside a hidden target becomes the starting value for the next move.
  if (run.result.placed && run.targetHidden) hiddenShift_ = run.shift;
  if (auto text = menuBarMoveNotice(run.result, en)) showNotice(*text);
  emit changed();
  scan();
}

void IslandMenuBar::showNotice(const QString& text) {
  notice_ = text;
  // Starting again resets the countdown, so a new notice gets its full 6 seconds.
  noticeClear_.start(6000);
  emit changed();
}

}  // namespace zarp::native_island
