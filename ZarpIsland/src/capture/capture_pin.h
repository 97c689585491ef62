// A screenshot pinned to the screen: a frameless window above ordinary
// windows at the picture's size in points (pixels over the main screen's
// scale), kept inside its screen, dragged anywhere to move, resized with
// the wheel (its aspect kept), closed with Escape or a double click.
#pragma once

#include <QImage>
#include <QWidget>

namespace zarp::capture {

// The pin's size for an image on a screen of `scale`.
QSizeF pin_size(const QSize& pixels, double scale);

class CapturePin : public QWidget {
 public:
  // `bottomLeft`: where the pin's bottom-left corner goes (global).
  CapturePin(QImage image, QPointF bottomLeft);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  QImage image_;
  QPointF grab_;
};

}  // namespace zarp::capture
