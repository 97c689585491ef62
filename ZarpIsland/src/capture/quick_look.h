// Quick Look of a result: a larger floating window with the picture, or the
// recording playing. At most one is open; opening another closes it.
// Escape and the close button close it.
#pragma once

#include <QSize>
#include <QWidget>

#include "capture/capture_types.h"

class QMediaPlayer;

namespace zarp::capture {

// Half the natural size, within 80 % of the area, at least 320 × 200;
// 640 × 400 without a size.
QSize quickLookSize(const QSize& natural, const QSize& area);

class CaptureQuickLook : public QWidget {
 public:
  explicit CaptureQuickLook(const CaptureResult& result);
  ~CaptureQuickLook() override;
  // Closes the open one and opens a new one for the result.
  static CaptureQuickLook* open(const CaptureResult& result);
  static CaptureQuickLook* current();

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  QMediaPlayer* player_ = nullptr;
};

}  // namespace zarp::capture
