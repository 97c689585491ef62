#include "zarp/shell/status_item.h"

#include "main_loop.h"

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

QIcon template_icon(const StatusItemConfig& config) {
  const int n = config.icon_size;
  QImage image(n, n, QImage::Format_ARGB32);
  const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const std::uint8_t alpha = config.icon_rgba[static_cast<std::size_t>((y * n + x) * 4 + 3)];
      image.setPixelColor(x, y, QColor(ink.red(), ink.green(), ink.blue(), alpha));
    }
  return QIcon(QPixmap::fromImage(image));
}

class TrayStatusItem final : public StatusItem {
 public:
  explicit TrayStatusItem(StatusItemConfig config)
      : config_(std::move(config)), tooltip_(config_.tooltip), title_(config_.title) {}

  Status set_tooltip(const std::string& tooltip) override {
    tooltip_ = tooltip;
    if (icon_) icon_->setToolTip(QString::fromStdString(tooltip));
    return ok();
  }
  Status set_title(const std::string& title) override {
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
    if (config_.on_click) config_.on_click(anchor());
  }
  ScreenRect anchor() const override {
    // Before Qt has started there is no icon, and no pointer to ask Qt for.
    if (QGuiApplication::instance() == nullptr) return {0, 0, 1, 1};
    // A StatusNotifierItem host keeps the icon's place to itself: the
    // pointer of the click stands in.
    const QRect place = icon_ ? icon_->geometry() : QRect();
    if (place.isValid() && !place.isEmpty()) return {place.x(), place.y(), place.width(), place.height()};
    const QPoint pointer = QCursor::pos();
    return {pointer.x(), pointer.y(), 1, 1};
  }

  // Once Qt has started: the icon, with what was set until then.
  void show_in_tray(std::weak_ptr<TrayStatusItem> self) {
    // Lives as long as the process, like the macOS status item.
    auto* icon = new QSystemTrayIcon(template_icon(config_), QGuiApplication::instance());
    icon_ = icon;
    icon->setToolTip(QString::fromStdString(tooltip_));
    QObject::connect(icon, &QSystemTrayIcon::activated, [self](QSystemTrayIcon::ActivationReason why) {
      if (why != QSystemTrayIcon::Trigger && why != QSystemTrayIcon::Context) return;
      if (auto alive = self.lock()) alive->click();
    });
    // Without a tray host (a bare X server) the icon simply stays hidden.
    icon->setVisible(visible_);
    // Gone while the application is whole: its embedded window, destroyed
    // among the application's children after the widgets' teardown, crashed
    // the exit.
    QObject::connect(QGuiApplication::instance(), &QCoreApplication::aboutToQuit,
                     [guard = QPointer<QSystemTrayIcon>(icon)] { delete guard.data(); });
  }

 private:
  StatusItemConfig config_;
  QPointer<QSystemTrayIcon> icon_;  // none before Qt starts; gone once it quits
  std::string tooltip_, title_;
  bool visible_ = true;
};

std::shared_ptr<StatusItem>& last_item() {
  static std::shared_ptr<StatusItem> item;
  return item;
}

}  // namespace

Result<std::shared_ptr<StatusItem>> build_status_item(const StatusItemConfig& config) {
  if (config.icon_size <= 0 ||
      config.icon_rgba.size() != static_cast<std::size_t>(config.icon_size * config.icon_size * 4))
    return fail("status item: the icon is not a square RGBA image");
  auto item = std::make_shared<TrayStatusItem>(config);
  when_qt_starts([item = std::weak_ptr<TrayStatusItem>(item)] {
    if (auto alive = item.lock()) alive->show_in_tray(alive);
  });
  last_item() = item;
  return std::shared_ptr<StatusItem>(item);
}

std::shared_ptr<StatusItem> current_status_item() { return last_item(); }

}  // namespace zarp::shell
