// The video window: a movie playing under a bar of Trim, Export GIF, Copy
// and Save. Trim shows our own range control (two handles over the movie's
// length) and cuts the kept range by passthrough; each new file (a trimmed
// movie, a GIF) is told through `onChange`, Copy asks `onCopy`, Save copies
// the movie into the Videos folder under a free name.
#pragma once

#include <QWidget>

#include <functional>

class QMediaPlayer;
class QLabel;
class QPushButton;

namespace zarp::capture {

// Two handles over [0, 1]: the kept range of the movie.
class RangeControl : public QWidget {
 public:
  explicit RangeControl(QWidget* parent = nullptr);
  double low() const { return low_; }
  double high() const { return high_; }
  void setRange(double low, double high);
  std::function<void(double low, double high)> changed = [](double, double) {};

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  double at(double x) const;
  double low_ = 0, high_ = 1;
  int dragging_ = 0;  // 1 the low handle, 2 the high one
};

// The window's size for a movie of `pixels` on a visible area of `visible`:
// half the pixels, within 70 % of the area (the 40-point bar included), at
// least 480 wide.
QSize video_window_size(const QSize& pixels, const QSize& visible);

class CaptureVideoWindow : public QWidget {
 public:
  explicit CaptureVideoWindow(QString file);
  ~CaptureVideoWindow() override;

  QString file() const { return file_; }
  std::function<void(const QString&)> onChange = [](const QString&) {};
  std::function<void(const QString&)> onCopy = [](const QString&) {};
  std::function<void(const QString&)> reveal = [](const QString&) {};

  void trim(double startSeconds, double endSeconds);
  void exportGIF();
  void copyVideo() { onCopy(file_); }
  void saveVideo();
  RangeControl* range() const { return range_; }
  // After Export GIF: where the GIF went (or that it failed), and the button
  // that shows it in the file manager.
  QLabel* gifStatus() const { return gifStatus_; }
  QPushButton* showGifButton() const { return showGif_; }
  void showTrimming(bool on);

 private:
  void load(const QString& file, bool play);

  QString file_;
  double duration_ = 0;
  QMediaPlayer* player_ = nullptr;
  RangeControl* range_ = nullptr;
  QWidget* trimRow_ = nullptr;
  QLabel* rangeText_ = nullptr;
  QLabel* gifStatus_ = nullptr;
  QPushButton* showGif_ = nullptr;
  QString gif_;
};

}  // namespace zarp::capture
