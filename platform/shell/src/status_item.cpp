/*
 * Puts an icon in the system tray and passes clicks on it to a callback, with the screen place
 * where a popup can be anchored. build_status_item checks the image, creates the Qt icon and wraps
 * it in an item that the rest of the program handles. The Qt application owns the icon, while a
 * static pointer keeps the latest item alive. The two have separate lifetimes, so the item watches
 * the icon through a QPointer and the click connection holds the item weakly.
 */
#include "zarp/shell/status_item.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace zarp::shell {

namespace {

// Only the alpha of the given image counts; the colour is the palette's text colour at the time of
// the call. The byte count must have been checked before, as build_status_item does.
QIcon template_icon(const StatusItemConfig& config) {
  const int n = config.icon_size;
  QImage image(n, n, QImage::Format_ARGB32);
  const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Four bytes a pixel in row order, alpha last. With n = 16, x = 2 and y = 1 the index is (16
      // + 2) * 4 + 3 = 75.
      const std::uint8_t alpha = config.icon_rgba[static_cast<std::size_t>((y * n + x) * 4 + 3)];
      image.setPixelColor(x, y, QColor(ink.red(), ink.green(), ink.blue(), alpha));
    }
  return QIcon(QPixmap::fromImage(image));
}

class TrayStatusItem final : public StatusItem {
 public:
  TrayStatusItem(QSystemTrayIcon* icon, std::string tooltip, std::string title,
                 std::function<void(const ScreenRect&)> on_click)
      : icon_(icon), tooltip_(std::move(tooltip)), title_(std::move(title)), on_click_(std::move(on_click)) {}

  Status set_tooltip(const std::string& tooltip) override {
    tooltip_ = tooltip;
    // The icon may be gone already; the stored text is updated either way.
    if (icon_) icon_->setToolTip(QString::fromStdString(tooltip));
    return ok();
  }
  Status set_title(const std::string& title) override {
    // Only remembered, as QSystemTrayIcon has no title to show.
    title_ = title;
    return ok();
  }
  Status set_visible(bool visible) override {
    if (icon_) icon_->setVisible(visible);
    visible_ = visible;
    return ok();
  }
  std::string tooltip() const override { return tooltip_; }
  std::string title() const override { return title_; }
  bool visible() const override { return visible_; }
  void click() override {
    if (on_click_) on_click_(anchor());
  }
  ScreenRect anchor() const override {
    // A StatusNotifierItem host keeps the icon's place to itself: the
    // pointer of the click stands in.
    const QRect place = icon_ ? icon_->geometry() : QRect();
    // An unknown place gives an empty rectangle. The answer is then one pixel at the pointer, so a
    // pointer at (300, 20) yields {300, 20, 1, 1}.
    if (place.isValid() && !place.isEmpty()) return {place.x(), place.y(), place.width(), place.height()};
    const QPoint pointer = QCursor::pos();
    return {pointer.x(), pointer.y(), 1, 1};
  }

 private:
  QPointer<QSystemTrayIcon> icon_;  // gone once the application quits
  std::string tooltip_, title_;
  std::function<void(const ScreenRect&)> on_click_;
  // Starts true because build_status_item shows the icon right away.
  bool visible_ = true;
};

std::shared_ptr<StatusItem>& last_item() {
  static std::shared_ptr<StatusItem> item;
  return item;
}

}  // namespace

Result<std::shared_ptr<StatusItem>> build_status_item(const StatusItemConfig& config) {
  // The size is tested first, so a negative one never reaches the comparison. An icon of size 16
  // needs 16 * 16 * 4 = 1024 bytes.
  if (config.icon_size <= 0 ||
      config.icon_rgba.size() != static_cast<std::size_t>(config.icon_size * config.icon_size * 4))
    return fail("status item: the icon is not a square RGBA image");
  if (QGuiApplication::instance() == nullptr) return fail("status item: the event loop has not started");
  // Lives as long as the process, like the macOS status item.
  auto* icon = new QSystemTrayIcon(template_icon(config), QGuiApplication::instance());
  auto item = std::make_shared<TrayStatusItem>(icon, config.tooltip, config.title, config.on_click);
  icon->setToolTip(QString::fromStdString(config.tooltip));
  QObject::connect(icon, &QSystemTrayIcon::activated,
                   [item = std::weak_ptr<TrayStatusItem>(item)](QSystemTrayIcon::ActivationReason why) {
                     // Lets through a plain click and a context-menu request; double and middle
                     // clicks are ignored.
                     if (why != QSystemTrayIcon::Trigger && why != QSystemTrayIcon::Context) return;
                     if (auto alive = item.lock()) alive->click();
                   });
  // Without a tray host (a bare X server) the icon simply stays hidden.
  icon->show();
  // Gone while the application is whole: its embedded window, destroyed
  // among the application's children after the widgets' teardown, crashed
  // the exit.
  QObject::connect(QGuiApplication::instance(), &QCoreApplication::aboutToQuit,
                   [guard = QPointer<QSystemTrayIcon>(icon)] { delete guard.data(); });
  // Keeps the item alive even if the caller drops the result. A later build takes its place here.
  last_item() = item;
  return std::shared_ptr<StatusItem>(item);
}

// Null until an item has been built.
std::shared_ptr<StatusItem> current_status_item() { return last_item(); }

}  // namespace zarp::shell
