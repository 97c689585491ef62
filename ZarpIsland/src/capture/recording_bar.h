// The recording's set-up bar (size fields, whole screen, choose again, the
// five switches, the pointer and frame-rate menu, Record GIF and Record
// Video, the notice) and the controls shown during a take (elapsed time,
// stop, restart, delete), painted with Qt Widgets over the recording's
// options; every action calls the closure the recorder gave.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

#include "capture/recording_options.h"

class QLabel;
class QToolButton;

namespace zarp::capture {

class RecordingBar : public QWidget {
 public:
  struct Actions {
    std::function<void(bool gif)> start;
    std::function<void(long long width, long long height)> resize;
    std::function<void()> fullScreen, reselect;
    std::function<void()> cancel;  // Escape: no take, nothing recorded
  };
  RecordingBar(RecordingOptions& options, Actions actions);
  // The fields from the options (when shown, after each size change and
  // after a failed commit).
  void syncSizeFields();
  // Return in either field: both read, or both put back.
  void commitSize();
  QLineEdit* widthField() const { return width_; }
  QLineEdit* heightField() const { return height_; }

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();
  RecordingOptions& options_;
  Actions actions_;
  QLineEdit *width_ = nullptr, *height_ = nullptr;
  QToolButton* full_ = nullptr;
  std::vector<QToolButton*> cells_;
  QLabel* notice_ = nullptr;
};

class RecordingControls : public QWidget {
 public:
  struct Actions {
    std::function<void()> stop, restart, remove;
  };
  RecordingControls(RecordingOptions& options, Actions actions);
  QString statusText() const;
  void setHint(std::optional<QString> hint);
  void clearHint(const QString& name);
  void refresh();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape while the panel has the keyboard stops the take, as the stop
  // button's label says; a press on its background takes the keyboard and
  // drags the panel.
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  RecordingOptions& options_;
  Actions actions_;
  std::optional<QString> hint_;
  QLabel* status_ = nullptr;
  QPoint grabbedAt_;
};

}  // namespace zarp::capture
