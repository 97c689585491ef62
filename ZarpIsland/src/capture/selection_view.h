// The selection over one frozen screen: its state and input rules
// (SelectionState, plain C++ driven by view coordinates), its drawing
// (paint_selection, QPainter) and the full-screen window that shows it
// (CaptureSelectionPanel). View coordinates are logical pixels from the
// screen's top-left corner; reported rectangles are global.
#pragma once

#include <QRasterWindow>

#include <functional>
#include <optional>
#include <vector>

#include "capture/capture_geometry.h"
#include "capture/capture_types.h"

class QPainter;

namespace zarp::capture {

// The "captureCrosshair" preference, read once from the settings file;
// setting it writes the file and the flag together.
bool crosshairEnabled();
void setCrosshairEnabled(bool on);

struct SelectionOutcome {
  std::optional<QRect> rect;            // global
  std::optional<std::uint32_t> window;  // with the window's frame as `rect`
};

class SelectionState {
 public:
  using WindowSource = std::function<std::vector<CaptureWindow>()>;
  SelectionState(CaptureFrozen frozen, WindowSource windows);

  const CaptureFrozen& frozen() const { return frozen_; }
  QRectF bounds() const { return QRectF(0, 0, frozen_.frame.width(), frozen_.frame.height()); }

  bool windowMode = false;
  bool clickSelectsScreen = false;
  std::function<void(SelectionOutcome)> onDone = [](SelectionOutcome) {};

  std::optional<QPointF> start, current, mouse;
  std::optional<CaptureWindow> hovered;

  void mouseMoved(QPointF p);
  void mouseDown(QPointF p);
  void mouseDragged(QPointF p);
  void mouseUp(QPointF p);
  // Qt key codes; false for keys it leaves to others.
  bool key(int qtKey);

  // The rectangle cut out of the dimming (view coordinates), if any.
  std::optional<QRectF> selectionRect() const;
  bool dragging() const { return start && current; }
  const std::vector<CaptureWindow>& windows();

 private:
  std::optional<CaptureWindow> hit(QPointF view);

  CaptureFrozen frozen_;
  WindowSource source_;
  std::optional<std::vector<CaptureWindow>> windows_;
};

// Draws the frozen screen, dimming, outline, size label, crosshair, loupe
// and hint for the state; `accent` outlines a hovered window.
void paint_selection(QPainter& painter, const SelectionState& state, bool crosshair, const QColor& accent);
// The hint's text in the island's language.
QString recording_hint_text();

class CaptureSelectionPanel : public QRasterWindow {
 public:
  CaptureSelectionPanel(CaptureFrozen frozen, SelectionState::WindowSource windows);
  SelectionState& state() { return state_; }
  // Takes the keyboard and the pointer (the panel bypasses the window
  // manager, which would otherwise give them).
  void takeInput();
  void refreshCursor();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void exposeEvent(QExposeEvent*) override;

 private:
  SelectionState state_;
  bool wantsInput_ = false, grabbed_ = false;
};

}  // namespace zarp::capture
