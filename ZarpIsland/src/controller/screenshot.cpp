// The journal's screenshot: the island hides itself, the whole screen is
// grabbed from the X server 0.12 s later, and the picture, encoded off the
// GUI thread, goes into the journal entry. Nothing is written to disk.
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include "controller/island_controller.h"
#include "shared/png_encoding.h"
#include "shared/texts.h"

namespace zarp::native_island {

void IslandController::takeScreenshot() {
  const bool english = model_->english();
  if (QGuiApplication::platformName() != "xcb") {
    model_->setMessage(errors::kScreenshotFailed.pick(english));
    return;
  }
  view_->setOpacity(0);
  QTimer::singleShot(120, this, [this, english] {
    QScreen* screen = islandScreen();
    const QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    view_->setOpacity(1);
    if (picture.isNull()) {
      model_->setMessage(errors::kScreenshotFailed.pick(english));
      return;
    }
    encode_png_off_thread(picture.toImage(), this, [this, english](QByteArray png) {
      if (png.isEmpty()) model_->setMessage(errors::kScreenshotFailed.pick(english));
      else model_->insertJournalImage(std::move(png));
    });
  });
}

}  // namespace zarp::native_island
