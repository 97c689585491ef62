// Another X client for the capture tests: a window of four known colours
// (red, green, blue, yellow quadrants), placed where asked; once on screen
// it prints "<window id> <x> <y> <width> <height>" (global) and waits,
// drawing itself again every 200 ms (a compositing manager started after it
// holds what it draws from then on). The quadrants are also the window's
// background in the X server, so that a part of it uncovered (when a window
// over it goes) shows them at once rather than when this program has got
// round to drawing, which on a busy machine can be after a test's grab.
// With a third argument "animate" a white bar crosses it once a second,
// drawn every 30 ms.
#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <X11/Xlib.h>

#include <cstdio>

namespace {

class Quadrants : public QRasterWindow {
 public:
  bool animate = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width() / 2, h = height() / 2;
    p.fillRect(0, 0, w, h, QColor(255, 0, 0));
    p.fillRect(w, 0, width() - w, h, QColor(0, 255, 0));
    p.fillRect(0, h, w, height() - h, QColor(0, 0, 255));
    p.fillRect(w, h, width() - w, height() - h, QColor(255, 255, 0));
    if (animate) {
      // A white bar crossing the window once a second.
      const qint64 ms = QDateTime::currentMSecsSinceEpoch() % 1000;
      p.fillRect(QRectF(ms * width() / 1000.0, 0, 20, height()), Qt::white);
    }
    if (!told_) {
      told_ = true;
      QTimer::singleShot(300, this, [this] {
        const QPoint g = mapToGlobal(QPoint(0, 0));
        std::printf("%llu %d %d %d %d\n", static_cast<unsigned long long>(winId()), g.x(), g.y(), width(), height());
        std::fflush(stdout);
      });
    }
  }

 private:
  bool told_ = false;
};

// The quadrants as the window's background pixmap (pixels as a TrueColor
// visual of depth 24 or 32 takes them, as Xvfb's default visual is).
void set_quadrant_background(QWindow& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;
  Display* d = x11->display();
  const auto id = static_cast<Window>(window.winId());
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(d, id, &attributes) == 0) return;
  const int width = attributes.width, height = attributes.height, w = width / 2, h = height / 2;
  const Pixmap background = XCreatePixmap(d, id, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                          static_cast<unsigned>(attributes.depth));
  GC gc = XCreateGC(d, background, 0, nullptr);
  const struct {
    unsigned long pixel;
    int x, y, width, height;
  } parts[] = {{0xffff0000, 0, 0, w, h},
               {0xff00ff00, w, 0, width - w, h},
               {0xff0000ff, 0, h, w, height - h},
               {0xffffff00, w, h, width - w, height - h}};
  for (const auto& part : parts) {
    XSetForeground(d, gc, part.pixel);
    XFillRectangle(d, background, gc, part.x, part.y, static_cast<unsigned>(part.width),
                   static_cast<unsigned>(part.height));
  }
  XFreeGC(d, gc);
  XSetWindowBackgroundPixmap(d, id, background);
  XFreePixmap(d, background);  // the window keeps its own reference
  XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  Quadrants window;
  window.setTitle(QStringLiteral("capture peer"));
  window.setGeometry(argc > 2 ? QString(argv[1]).toInt() : 100, argc > 2 ? QString(argv[2]).toInt() : 100, 300, 200);
  window.animate = argc > 3 && QString(argv[3]) == QLatin1String("animate");
  window.show();
  set_quadrant_background(window);
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, &window, [&window] { window.update(); });
  repaint.start(window.animate ? 30 : 200);
  return app.exec();
}
