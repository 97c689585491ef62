// The recorder's windows around and over its area on X11, and the global
// clicks and keys it draws into the picture:
// - `CaptureOutline`: the area's frame, in a window 10 points larger on
//   every side that is cut to that margin (an X bounding shape, so it needs
//   no compositing manager and the grab of the area never sees it) and lets
//   the pointer through (an empty input shape).
// - `CameraBubble`: the camera's picture in a 132 × 132 circle (also a
//   bounding shape) that the user can drag; it lies inside the area, so the
//   grab records it.
// - `GlobalInputWatch`: XInput 2 raw button and key presses of the whole
//   display, read on a connection and thread of its own and handed to the
//   main thread.
#pragma once

#include <QPoint>
#include <QVideoFrame>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace zarp::capture {

class CaptureOutline : public QWidget {
 public:
  CaptureOutline(const QRect& area, bool dashed);
  bool dashed() const { return dashed_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  bool dashed_;
};

// Whether the system offers a camera (Qt Multimedia's video inputs).
bool camera_available();

class CameraBubble : public QWidget {
 public:
  static constexpr int kSize = 132;
  // The bubble 16 points in from the area's bottom-right corner; the
  // default camera starts when there is one.
  explicit CameraBubble(const QRect& area);
  ~CameraBubble() override;
  // The sink the camera's frames arrive in (a test may feed it).
  QVideoSink* sink() const { return sink_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  QVideoSink* sink_;
  QMediaCaptureSession* session_ = nullptr;
  QCamera* camera_ = nullptr;
  QImage picture_;
  QPoint grab_;
};

class GlobalInputWatch {
 public:
  struct Hooks {
    // A left or right button press at the pointer's place on the root window.
    std::function<void(QPoint)> click;
    // A key press: the modifiers held (KeyModifier bits) and its keysym
    // without modifiers.
    std::function<void(unsigned, unsigned long)> key;
  };
  // Starts watching (on the main thread); the hooks run there, and none runs
  // once the watch is gone, even for events read before.
  explicit GlobalInputWatch(Hooks hooks);
  ~GlobalInputWatch();
  GlobalInputWatch(const GlobalInputWatch&) = delete;
  GlobalInputWatch& operator=(const GlobalInputWatch&) = delete;
  // Whether the display offers XInput 2 and the watch runs.
  bool running() const { return running_; }

 private:
  void run(void* display, int opcode);
  Hooks hooks_;
  // What the thread's events are handed to on the main thread: with it go
  // the events not yet delivered.
  std::unique_ptr<QObject> relay_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace zarp::capture
