/*
 * Puts one image in its own frameless, topmost window. The constructor settles size and position;
 * afterwards the wheel changes only the size and a drag only the position, and painting stretches
 * the image over whatever size the window then has. The window deletes itself when closed, so a
 * plain pointer to it dangles from then on.
 */
#include "capture/capture_pin.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "shared/language.h"

namespace zarp::capture {

// An image of 2880 by 1800 pixels at scale 2 gives 1440 by 900 points; the scale must not be zero.
QSizeF pin_size(const QSize& pixels, double scale) { return QSizeF(pixels.width() / scale, pixels.height() / scale); }

CapturePin::CapturePin(QImage image, QPointF bottomLeft)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), image_(std::move(image)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAccessibleName(native_island::pick("Pinned screenshot", "钉住的截图"));
  QScreen* main = QGuiApplication::primaryScreen();
  const QSizeF size = pin_size(image_.size(), main ? main->devicePixelRatio() : 2);
  resize(size.toSize());
  // Above the card, kept inside the screen (the card's window reaches past
  // the screen's left edge by its shadow's margin).
  QPoint at = QPointF(bottomLeft.x(), bottomLeft.y() - size.height()).toPoint();
  if (QScreen* screen =
          QGuiApplication::screenAt(bottomLeft.toPoint()) ? QGuiApplication::screenAt(bottomLeft.toPoint()) : main) {
    const QRect area = screen->availableGeometry();
    // right() is the last column inside, hence the + 1: on a screen from 0 to 1919 a 600-wide pin
    // starts at 1320 at most. For a pin wider than the screen, max keeps the upper bound from
    // falling below the lower, which std::clamp forbids.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
  }
  move(at);
}

void CapturePin::wheelEvent(QWheelEvent* e) {
  // The wheel resizes the pin, its aspect kept: a tenth a notch, from 40 px
  // on its shorter side up to the screen.
  const double notches = e->angleDelta().y() / 120.0;
  if (notches == 0) return;
  QScreen* screen = this->screen();
  const QSize limit = screen ? screen->availableGeometry().size() : QSize(4096, 4096);
  const QSizeF current = size();
  double factor = std::pow(1.1, notches);
  const double shorter = std::min(current.width(), current.height());
  factor = std::max(factor, 40.0 / shorter);
  // The screen's limit comes after the 40 px floor, so it wins where the two conflict.
  factor = std::min({factor, limit.width() / current.width(), limit.height() / current.height()});
  resize(QSizeF(current.width() * factor, current.height() * factor).toSize());
  e->accept();
}

void CapturePin::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(rect()), 6, 6);
  p.setClipPath(rounded);
  p.drawImage(QRectF(rect()), image_);
}

void CapturePin::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) close();
  else QWidget::keyPressEvent(e);
}

// The cursor's offset from the window's corner, which a drag subtracts again so that the same spot
// stays under the cursor.
void CapturePin::mousePressEvent(QMouseEvent* e) { grab_ = e->globalPosition() - QPointF(pos()); }

void CapturePin::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) move((e->globalPosition() - grab_).toPoint());
}

void CapturePin::mouseDoubleClickEvent(QMouseEvent*) { close(); }

}  // namespace zarp::capture
