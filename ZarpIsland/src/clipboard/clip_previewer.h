// The preview beside the shelf's selected card: a frameless window shaped
// as a speech bubble (an X11 shape mask, so it needs no compositor) that
// shows the card's first entry (qml/clipboard/ClipPreview.qml) with its
// copy, open, save and text-recognition actions. A video plays muted and
// looping through Qt Multimedia; without it the view shows the video's frame.
// Main thread; the recognition runs on a worker.
#pragma once

#include <QObject>
#include <QRectF>
#include <QVariantMap>

#include <chrono>
#include <optional>
#include <string>

#include "clipboard/clip_preview.h"
#include "platform_ocr/text_recognition.h"

class QQuickView;

namespace zarp::clip {

class ShelfView;

class ClipPreviewer : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap entry READ entry NOTIFY changed)
  Q_PROPERTY(double tail READ tail NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
 public:
  explicit ClipPreviewer(ShelfView& shelf);
  ~ClipPreviewer() override;

  // Shows or moves the preview for `entry`; the same entry in the same mode
  // only moves it (its status and draft stay).
  void show(const ClipEntry& entry, bool editing, double anchor_x, double card_top, const QRectF& visible);
  void hide();
  bool visible() const;
  const std::optional<std::string>& shown() const { return shown_; }
  QQuickView* window() const { return view_; }
  // How long a recognition may take before it answers with no text.
  std::chrono::milliseconds recognitionLimit = native_island::ocr::kRecognitionLimit;

  QVariantMap entry() const { return fields_; }
  double tail() const { return tail_; }
  QString status() const { return status_; }
  bool editing() const { return editing_; }

  Q_INVOKABLE void close();
  Q_INVOKABLE void copy();
  Q_INVOKABLE void openTarget();
  Q_INVOKABLE void save(const QString& draft);
  Q_INVOKABLE void recognize();

 signals:
  void changed();
  // A recognition ended (its text already on the clipboard when not empty).
  void recognized(const QString& text);

 private:
  struct Place {
    double anchor_x = 0, card_top = 0;
    QRectF visible;
  };
  void present(const PreviewBody& body, const std::string& full_text, const std::string& detail);
  void place();

  ShelfView& shelf_;
  QQuickView* view_ = nullptr;
  std::optional<std::string> shown_;
  ClipEntry entry_;
  PreviewBody body_;
  QVariantMap fields_;
  double tail_ = 0;
  QString status_;
  bool editing_ = false;
  int generation_ = 0;  // a new view's state (status) starts afresh
  bool ready_ = false;  // the shown entry's files are read and its view made
  Place place_;
};

}  // namespace zarp::clip
