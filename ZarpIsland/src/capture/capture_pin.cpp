#include "capture/capture_pin.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "shared/language.h"

namespace zarp::capture {

QSizeF pin_size(const QSize& pixels, double scale) { return QSizeF(pixels.width() / scale, pixels.height() / scale); }

CapturePin::CapturePin(QImage image, QPointF bottomLeft)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), image_(std::move(image)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAccessibleName(native_island::pick("Pinned screenshot", "钉住的截图"));
  QScreen* main = QGuiApplication::primaryScreen();
  const QSizeF size = pin_size(image_.size(), main ? main->devicePixelRatio() : 2);
  resize(size.toSize());
  move(QPointF(bottomLeft.x(), bottomLeft.y() - size.height()).toPoint());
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

void CapturePin::mousePressEvent(QMouseEvent* e) { grab_ = e->globalPosition() - QPointF(pos()); }

void CapturePin::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) move((e->globalPosition() - grab_).toPoint());
}

void CapturePin::mouseDoubleClickEvent(QMouseEvent*) { close(); }

}  // namespace zarp::capture
