// A tray item for the tray suites, in a process of its own:
//   tray_peer qt <file>       a Qt program's QSystemTrayIcon with a menu;
//                             "Say hello" writes "hello" to <file>
//   tray_peer program <file>  the program's own status item; a click on it
//                             writes "clicked" to <file>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>

#include "zarp/shell/status_item.h"

namespace {
void write_file(const QString& path, const char* text) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  if (argc < 3) return 2;
  const QString mode = argv[1], out = argv[2];
  if (mode == "qt") {
    app.setApplicationDisplayName("Peer Notes");
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      painter.setBrush(QColor(255, 149, 0));
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(2, 2, 18, 18);
    }
    auto* icon = new QSystemTrayIcon(QIcon(pixmap), &app);
    auto* menu = new QMenu;
    QObject::connect(menu->addAction("Say &hello"), &QAction::triggered, [out] { write_file(out, "hello"); });
    menu->addSeparator();
    menu->addAction("Quit peer", &app, &QApplication::quit);
    icon->setContextMenu(menu);
    icon->setToolTip("Peer Notes");
    icon->show();
    return app.exec();
  }
  if (mode == "program") {
    // A dark panel's theme: the template icon is drawn in its light text.
    QPalette dark = app.palette();
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    app.setPalette(dark);
    zarp::shell::StatusItemConfig config;
    config.tooltip = "Zarp Calendar";
    config.title = "Zarp Calendar";
    config.icon_size = 16;
    config.icon_rgba.assign(16 * 16 * 4, 0);
    for (int y = 3; y < 13; ++y)
      for (int x = 2; x < 14; ++x) config.icon_rgba[(y * 16 + x) * 4 + 3] = 255;
    config.on_click = [out](const zarp::shell::ScreenRect&) { write_file(out, "clicked"); };
    auto item = zarp::shell::build_status_item(config);
    if (!item.ok()) return 3;
    return app.exec();
  }
  return 2;
}
