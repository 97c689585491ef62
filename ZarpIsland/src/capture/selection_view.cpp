/*
 * Turns mouse and key input over a frozen picture of one screen into a choice of area, window or
 * whole screen, and paints that choice as it is made. The panel passes its events to the selection
 * state and then asks for a repaint; the painting only reads the state. A choice leaves through
 * onDone in global coordinates, and an empty outcome means nothing was chosen. Pointer positions
 * are kept in view coordinates, so the frame's top-left corner is added before they are compared
 * with window frames or reported.
 */
#include "capture/selection_view.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "model/settings_store.h"
#include "shared/language.h"

namespace zarp::capture {

namespace {

// Empty until the preference is first read or set, which spares the settings file a read on each
// repaint. There is no lock, so reader and setter belong on one thread.
std::optional<bool>& crosshair_flag() {
  static std::optional<bool> flag;
  return flag;
}

// A missing value, or any spelling besides these three, such as "True", counts as off.
bool stored_true(const std::optional<std::string>& value) {
  return value && (*value == "true" || *value == "1" || *value == "YES");
}

QFont digits_font(double size, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(size);
  font.setWeight(weight);
  return font;
}

void fill_rounded(QPainter& p, const QRectF& r, double radius, const QColor& color) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  p.fillPath(path, color);
}

void paint_loupe(QPainter& p, const SelectionState& s, QPointF mouse) {
  const auto cut = cropFrozen(s.frozen(), loupe_source(mouse, s.frozen().frame));
  if (!cut) return;
  const QRectF r = loupe_rect(mouse, s.bounds());
  QPainterPath rounded;
  rounded.addRoundedRect(r, 10, 10);
  // The shadow: a few widening rings fading out under the loupe.
  for (int i = 10; i >= 1; i -= 3) {
    QPainterPath ring;
    // i runs 10, 7, 4, 1, so the rings reach 5, 3.5, 2 and 0.5 pixels beyond the loupe, all
    // shifted down by 3. They overlap, so the shadow darkens towards the loupe: the alphas are 2,
    // 11, 20 and 29 of 255.
    ring.addRoundedRect(r.translated(0, 3).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 10 + i / 2.0, 10 + i / 2.0);
    p.fillPath(ring, QColor(0, 0, 0, static_cast<int>(0.35 * 255 * (11 - i) / 30)));
  }
  p.fillPath(rounded, Qt::black);
  p.save();
  p.setClipPath(rounded);
  // Unsmoothed scaling keeps the magnified pixels as hard squares. The restore below brings
  // smoothing back and drops the clip.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(r, *cut);
  p.restore();
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(r.center().x() - 3.5, r.center().y() - 3.5, 7, 7));
  p.setPen(QPen(QColor(255, 255, 255, static_cast<int>(0.85 * 255)), 1.5));
  p.drawPath(rounded);
  const QFont font = digits_font(10, QFont::Medium);
  const QString text = coordinate_text(mouse, s.frozen().frame);
  const QFontMetricsF metrics(font);
  const double tw = metrics.horizontalAdvance(text), th = metrics.height();
  const QRectF back(r.center().x() - tw / 2 - 5, r.bottom() - 6 - (th + 2), tw + 10, th + 2);
  fill_rounded(p, back, 4, QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(back.adjusted(5, 1, -5, -1), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

bool crosshairEnabled() {
  auto& flag = crosshair_flag();
  if (!flag)
    flag = stored_true(
        native_island::SettingsStore(native_island::SettingsStore::default_path()).read("captureCrosshair"));
  return *flag;
}

void setCrosshairEnabled(bool on) {
  native_island::SettingsStore(native_island::SettingsStore::default_path())
      .write("captureCrosshair", on ? "true" : "false");
  // A filled flag is not read from the file again, so it has to change here for the next paint to
  // see the new value.
  crosshair_flag() = on;
}

QString recording_hint_text() {
  return native_island::pick("Click to record the whole screen · Drag for an area · Space for a window · Esc to cancel",
                             "单击录制整个屏幕 · 拖动选择区域 · 空格选窗口 · Esc 取消");
}

SelectionState::SelectionState(CaptureFrozen frozen, WindowSource windows)
    : frozen_(std::move(frozen)), source_(std::move(windows)) {}

const std::vector<CaptureWindow>& SelectionState::windows() {
  // The source is asked at most once, at the first hit test; even an empty list is kept. Later
  // hits therefore match one fixed list while the real windows move on.
  if (!windows_) windows_ = source_ ? source_() : std::vector<CaptureWindow>{};
  return *windows_;
}

std::optional<CaptureWindow> SelectionState::hit(QPointF view) {
  // Window frames are global: on a screen whose frame starts at x 1920, view x 10 is looked up as
  // 1930.
  return window_at(windows(), view + QPointF(frozen_.frame.topLeft()));
}

void SelectionState::mouseMoved(QPointF p) {
  mouse = p;
  if (windowMode) hovered = hit(p);
}

void SelectionState::mouseDown(QPointF p) {
  if (!windowMode) {
    start = current = p;
    return;
  }
  // In window mode the press already decides, using the window found by the last move or key and
  // not the press position. With no window there, the empty outcome cancels.
  if (hovered) onDone({hovered->frame, hovered->id});
  else onDone({});
}

void SelectionState::mouseDragged(QPointF p) { current = mouse = p; }

void SelectionState::mouseUp(QPointF) {
  if (windowMode) return;
  if (start && current) {
    const QRectF r = drag_rect(*start, *current);
    if (is_area_drag(r)) {
      // Moved to global first, then grown outwards to whole pixels: a span from 10.4 to 20.2
      // becomes 10 to 21, so no touched pixel is lost.
      onDone({r.translated(frozen_.frame.topLeft()).toAlignedRect(), std::nullopt});
      return;
    }
  }
  // Reached when the drag was too small to count as an area. Either the click takes the whole
  // screen, or the points are cleared and the selection waits for another drag.
  if (clickSelectsScreen) {
    onDone({frozen_.frame, std::nullopt});
    return;
  }
  start.reset();
  current.reset();
}

bool SelectionState::key(int qtKey) {
  if (qtKey == Qt::Key_Space) {
    windowMode = !windowMode;
    // Looks under the resting pointer at once, so a window is highlighted without a mouse move. A
    // hovered window left over from earlier is harmless outside window mode, where selectionRect
    // ignores it.
    if (windowMode && mouse) hovered = hit(*mouse);
    return true;
  }
  if (qtKey == Qt::Key_Escape) {
    onDone({});
    return true;
  }
  return false;
}

std::optional<QRectF> SelectionState::selectionRect() const {
  if (!windowMode) {
    if (start && current) return drag_rect(*start, *current);
    return std::nullopt;
  }
  if (hovered) return QRectF(hovered->frame).translated(-QPointF(frozen_.frame.topLeft()));
  return std::nullopt;
}

void paint_selection(QPainter& p, const SelectionState& s, bool crosshair, const QColor& accent) {
  if (!p.isActive()) return;
  const QRectF bounds = s.bounds();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(bounds, s.frozen().image);
  const auto selection = s.selectionRect();
  QPainterPath dim;
  // With the odd-even rule the selection, lying inside the bounds, counts as a hole and stays
  // undimmed.
  dim.setFillRule(Qt::OddEvenFill);
  dim.addRect(bounds);
  if (selection) dim.addRect(*selection);
  p.fillPath(dim, QColor(0, 0, 0, static_cast<int>(0.38 * 255)));
  std::optional<QRectF> loupe;
  // Worked out before the loupe is painted because the size label's placement takes its rectangle
  // into account.
  if (s.mouse) loupe = loupe_rect(*s.mouse, bounds);
  if (selection) {
    p.setBrush(Qt::NoBrush);
    p.setPen(s.windowMode ? QPen(accent, 3) : QPen(Qt::white, 1));
    // Half a pixel inwards puts the one-pixel line on pixel centres, so for a whole-pixel
    // selection it stays sharp and inside the edge.
    p.drawRect(selection->adjusted(0.5, 0.5, -0.5, -0.5));
    if (!s.windowMode) {
      const QFont font = digits_font(12, QFont::DemiBold);
      const QString text = size_text(*selection);
      const QFontMetricsF metrics(font);
      const QRectF box =
          size_label_rect(*selection, QSizeF(metrics.horizontalAdvance(text), metrics.height()), bounds, loupe);
      fill_rounded(p, box, 6, QColor(0, 0, 0, static_cast<int>(0.72 * 255)));
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(box.adjusted(8, 3, -8, -3), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
  }
  if (s.windowMode) return;
  if (crosshair && s.mouse && !s.dragging()) {
    const QPointF m = *s.mouse;
    // The wide faint white line goes down first and the thin dark one over it, so the cross shows
    // on both dark and light pictures.
    for (const QPen& pen : {QPen(QColor(255, 255, 255, static_cast<int>(0.15 * 255)), 3),
                            QPen(QColor(0, 0, 0, static_cast<int>(0.4 * 255)), 1)}) {
      p.setPen(pen);
      p.drawLine(QPointF(bounds.left(), m.y()), QPointF(bounds.right(), m.y()));
      p.drawLine(QPointF(m.x(), bounds.top()), QPointF(m.x(), bounds.bottom()));
    }
  }
  if (s.mouse) paint_loupe(p, s, *s.mouse);
  // A press sets both drag points, so the hint disappears with the press, before the pointer has
  // moved.
  if (s.clickSelectsScreen && !s.dragging()) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Medium);
    const QString text = recording_hint_text();
    const QFontMetricsF metrics(font);
    const QRectF box = hint_rect(QSizeF(metrics.horizontalAdvance(text), metrics.height()), bounds);
    fill_rounded(p, box, box.height() / 2, QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box.adjusted(14, 7, -14, -7), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

CaptureSelectionPanel::CaptureSelectionPanel(CaptureFrozen frozen, SelectionState::WindowSource windows)
    : state_(std::move(frozen), std::move(windows)) {
  setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint);
  if (state_.frozen().screen) setScreen(state_.frozen().screen);
  setGeometry(state_.frozen().frame);
  refreshCursor();
}

// Follows windowMode only when called: code that changes the mode through state() has to call this
// itself.
void CaptureSelectionPanel::refreshCursor() { setCursor(state_.windowMode ? Qt::PointingHandCursor : Qt::CrossCursor); }

void CaptureSelectionPanel::takeInput() {
  wantsInput_ = true;
  requestActivate();
  // Before the window is exposed only the wish is recorded, and exposeEvent calls this again. A
  // refused keyboard grab leaves grabbed_ false, so the next expose tries once more.
  if (!isExposed()) return;
  grabbed_ = setKeyboardGrabEnabled(true);
  setMouseGrabEnabled(true);
}

void CaptureSelectionPanel::exposeEvent(QExposeEvent* event) {
  QRasterWindow::exposeEvent(event);
  // The keyboard can only be grabbed by a window on screen.
  if (isExposed() && wantsInput_ && !grabbed_) takeInput();
}

void CaptureSelectionPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint_selection(painter, state_, crosshairEnabled(), QGuiApplication::palette().color(QPalette::Highlight));
}

void CaptureSelectionPanel::mouseMoveEvent(QMouseEvent* e) {
  // Move events carry no single button, so the held ones are tested. While the left button is down
  // the hovered window is not looked up again.
  if (e->buttons() & Qt::LeftButton) state_.mouseDragged(e->position());
  else state_.mouseMoved(e->position());
  update();
}

void CaptureSelectionPanel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // onDone may run inside this call and the panel is used again afterwards, so a handler must not
  // delete the panel directly; the release and key handlers have the same rule.
  state_.mouseDown(e->position());
  update();
}

void CaptureSelectionPanel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  state_.mouseUp(e->position());
  update();
}

void CaptureSelectionPanel::keyPressEvent(QKeyEvent* e) {
  if (!state_.key(e->key())) {
    QRasterWindow::keyPressEvent(e);
    return;
  }
  // Space may have switched the mode, and the cursor's shape depends on it.
  refreshCursor();
  update();
}

}  // namespace zarp::capture
