#include "zarp/shell/status_item.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace zarp::shell {

std::string status_item_tooltip(const std::string& tooltip, const std::string& title) {
  return title.empty() ? tooltip : tooltip + " — " + title;
}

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

}  // namespace

Status build_status_item(const StatusItemConfig& config) {
  if (config.icon_size <= 0 ||
      config.icon_rgba.size() != static_cast<std::size_t>(config.icon_size * config.icon_size * 4))
    return fail("status item: the icon is not a square RGBA image");
  if (QGuiApplication::instance() == nullptr) return fail("status item: the event loop has not started");
  // Lives as long as the process, like the macOS status item.
  auto* icon = new QSystemTrayIcon(template_icon(config), QGuiApplication::instance());
  icon->setToolTip(QString::fromStdString(status_item_tooltip(config.tooltip, config.title)));
  QObject::connect(icon, &QSystemTrayIcon::activated,
                   [on_click = config.on_click](QSystemTrayIcon::ActivationReason why) {
                     if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::Context) && on_click) on_click();
                   });
  // Without a tray host (a bare X server) the icon simply stays hidden.
  icon->show();
  return ok();
}

}  // namespace zarp::shell
