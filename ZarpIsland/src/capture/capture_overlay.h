// The floating result cards: one small window per finished capture at the
// bottom-left of its screen, newer ones below older ones; hover controls
// (Copy, Save, Close, Pin, Annotate), a short confirmation after copy and
// save, a context menu, a swipe to the left that sends a card away, and a
// vertical two-finger scroll that tucks the stack below the screen's bottom
// edge and brings it back.
#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/capture_files.h"
#include "capture/capture_types.h"
#include "capture/overlay_geometry.h"

namespace zarp::capture {

class CaptureThumbnail;

struct CaptureActions {
  std::function<void(CaptureThumbnail&)> copy, save, annotate, pin, open;
};

// What the cards ask of the desktop (the module installs the island's own).
struct OverlayServices {
  std::function<void(const QString& file)> reveal;      // the file manager
  std::function<void(const QString& file)> mail;        // xdg-email --attach
  std::function<void(const CaptureResult&)> quickLook;  // the Quick Look window
  std::function<std::optional<std::filesystem::path>()> work_folder = capture_work_folder;
};

// The services new overlays take unless given others; the module installs
// the desktop's (the file manager, xdg-email) when the island starts.
const OverlayServices& default_overlay_services();
void set_default_overlay_services(OverlayServices services);

class CaptureThumbnail : public QWidget {
  Q_OBJECT
 public:
  CaptureThumbnail(CaptureResult result, const CaptureActions* actions, const OverlayServices* services);

  const CaptureResult& result() const { return result_; }
  CaptureFiles files;
  bool leaving = false;
  bool hidden() const { return hidden_; }
  void setHidden(bool on);
  SwipeTracker swipe;

  std::function<void()> onReveal = [] {}, onHide = [] {};
  std::function<void(CaptureThumbnail&)> onClose = [](CaptureThumbnail&) {};

  // The file that stands for the result (a screenshot's working PNG, once).
  std::optional<std::filesystem::path> fileURL();
  // Starts the exit to the left; the overlay removes the card at its end.
  void leave();
  void showFlash(const QString& text);
  QString flashText() const { return flash_; }
  bool hovering() const { return hovering_; }
  // A recording card's information bar: the movie's length (empty until it
  // is read, and when it cannot be) and the file's size now.
  QString infoDuration() const;
  QString infoSize() const;
  // The context menu's entries as shown now (their texts, separators empty).
  QStringList menuEntries();
  // Save As onto `target` (the safe form: a copy beside it, then a rename
  // over it; onto the card's own file nothing happens).
  bool saveAs(const std::filesystem::path& target);
  // Moves the stored file (a recording, or a screenshot's saved copy) to
  // the desktop's trash, then dismisses the card.
  void moveToTrash();

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 signals:
  void scrolled(CaptureThumbnail* card, QWheelEvent* event);

 private:
  void annotateOrEdit();
  void setHovering(bool on);
  std::optional<std::filesystem::path> storedFile() const;
  QRectF cardArea() const;
  void paintVideoInfo(QPainter& p, const QRectF& card) const;

  CaptureResult result_;
  const CaptureActions* actions_;
  const OverlayServices* services_;
  QImage preview_;
  std::optional<double> seconds_;  // a recording's length, once read
  bool hidden_ = false, hovering_ = false;
  std::optional<QPointF> pressedAt_;
  QString flash_;
  std::vector<QWidget*> controls_;
};

class CaptureOverlay : public QObject {
  Q_OBJECT
 public:
  explicit CaptureOverlay(OverlayServices services = default_overlay_services());
  ~CaptureOverlay() override;

  CaptureActions actions;
  OverlayServices services;

  void add(const CaptureResult& result, const QRect& screenFrame);
  // Every card, newest first, leaving ones too until they are gone.
  const std::vector<CaptureThumbnail*>& items() const { return items_; }
  std::vector<CaptureThumbnail*> active() const;
  bool hidden() const { return hidden_; }
  bool moving() const { return moving_; }
  void tuck();
  void reveal();
  // Every card not yet leaving slides out (the controller's shut-down).
  void dismissAll();
  void handleScroll(CaptureThumbnail* card, ScrollPhase phase, double dx, double dy, bool inverted);

 private:
  void layout(CaptureThumbnail* added, std::optional<QRectF> frame);
  void slide(double offset, int ms, const QRectF& frame);
  std::optional<QRectF> stackFrame() const;
  void remove(CaptureThumbnail& card);

  std::vector<CaptureThumbnail*> items_;
  bool hidden_ = false, moving_ = false;
  std::optional<QRectF> frame_;
};

}  // namespace zarp::capture
