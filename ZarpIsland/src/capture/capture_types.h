// The records every capture passes around: one frozen screen, one finished
// capture, one window that window mode can pick, and what an open selection
// is for. Rectangles are global desktop coordinates in logical pixels (Qt's
// points) with the origin at the top-left corner of the virtual desktop, the
// X server's own orientation; frozen images are in device pixels, top-left.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

#include <cstdint>
#include <optional>

namespace zarp::capture {

struct CaptureFrozen {
  QPointer<QScreen> screen;
  QRect frame;   // the screen's geometry when it was frozen
  QImage image;  // device pixels of that screen
};

struct CaptureResult {
  enum class Kind { image, video };
  Kind kind = Kind::image;
  QImage image;    // image: the picture
  QByteArray png;  // image: its PNG bytes
  QString video;   // video: the movie's absolute path

  static CaptureResult ofImage(QImage image, QByteArray png) {
    return {Kind::image, std::move(image), std::move(png), {}};
  }
  static CaptureResult ofVideo(QString path) { return {Kind::video, {}, {}, std::move(path)}; }
  bool isImage() const { return kind == Kind::image; }
};

struct CaptureWindow {
  std::uint32_t id = 0;  // the X window
  QRect frame;           // global, logical pixels
  bool operator==(const CaptureWindow&) const = default;
};

enum class Purpose { screenshot, recording, pick };

}  // namespace zarp::capture
