/*
 * Paints a recording's outline, click rings and keystroke caption. The outline functions keep no
 * state, but frame, shape and painting all assume the area starts kOutlineMargin inside the
 * window, so they must change together. ClickLayer holds rings and caption under one mutex;
 * drawInto takes a pruned copy through state() and paints it with paint_click_layer after the lock
 * is released.
 */
#include "capture/recording_layer.h"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>

namespace zarp::capture {

namespace {

// The red of the take's outline.
const QColor kOutlineRed(255, 59, 48);

}  // namespace

QRect outline_frame(const QRect& area) {
  return area.adjusted(-kOutlineMargin, -kOutlineMargin, kOutlineMargin, kOutlineMargin);
}

QRegion outline_ring(const QSize& area, bool dashed, bool translucent) {
  const QRect inside(QPoint(kOutlineMargin, kOutlineMargin), area);
  // The line covers the second pixel outside; the red band reaches into the
  // margin's last one.
  const int reach = dashed && translucent ? kOutlineMargin : 2;
  // For a 100 by 50 area the window is 120 by 70 and `inside` starts at (10, 10): reach 10 keeps
  // the whole window, reach 2 a one-pixel line, both minus the area grown by one pixel.
  return QRegion(inside.adjusted(-reach, -reach, reach, reach)).subtracted(QRegion(inside.adjusted(-1, -1, 1, 1)));
}

void paint_outline(QPainter& p, const QSize& window, bool dashed) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  // One point outside the area on every side.
  const QRectF r = QRectF(QPointF(0, 0), QSizeF(window)).adjusted(9, 9, -9, -9);
  if (dashed) {
    QColor band = kOutlineRed;
    band.setAlphaF(0.2f);
    p.setPen(QPen(band, 8));
    p.drawRect(r.adjusted(-4.5, -4.5, 4.5, 4.5));
    p.setPen(QPen(kOutlineRed, 1));
  } else {
    p.setPen(QPen(Qt::white, 1));
  }
  // The pen is centred on its path: 9 - 0.5 = 8.5 puts the line from 8 to 9 in the window, the
  // pixel outline_ring keeps in both forms. It comes after the band, which it overlaps.
  p.drawRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));
  p.restore();
}

RingLook ring_look(double age) {
  // The clamp holds a ring stamped after `now` at its first look. At 0.1 s, t is 0.5: radius 20,
  // stroke 0.45, fill 0.125.
  const double t = std::clamp(age / kRingSeconds, 0.0, 1.0);
  return {25 * (0.6 + 0.4 * t), 0.9 * (1 - t), 0.25 * (1 - t)};
}

void paint_click_layer(QPainter& p, const QSizeF& size, const ClickLayerState& state, LayerClock::time_point now,
                       const QColor& accent, const QFont& font) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const ClickRing& ring : state.rings) {
    const RingLook look = ring_look(std::chrono::duration<double>(now - ring.start).count());
    QColor stroke = accent, fill = accent;
    stroke.setAlphaF(static_cast<float>(look.strokeAlpha));
    fill.setAlphaF(static_cast<float>(look.fillAlpha));
    const QRectF square(ring.point.x() - look.radius, ring.point.y() - look.radius, 2 * look.radius, 2 * look.radius);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(square);
    p.setPen(QPen(stroke, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(square);
  }
  if (state.keyText) {
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(*state.keyText), h = metrics.height();
    // 24 points above the bottom edge, centred, 45 points high.
    const QRectF pill(size.width() / 2 - w / 2 - 16, size.height() - 24 - 45, w + 32, 45);
    // For a 400 by 300 area and text 60 wide, the pill is 92 wide from x 154, and runs from y 231
    // to 276.
    QPainterPath path;
    path.addRoundedRect(pill, 11.25, 11.25);
    p.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.7f));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(pill.left() + 16, pill.center().y() - h / 2, w, h), Qt::AlignLeft | Qt::AlignTop, *state.keyText);
  }
  p.restore();
}

QFont caption_font() {
  QFont font;
  // In pixels, so the screen's DPI does not change it; drawInto's painter scale turns it into
  // frame pixels.
  font.setPixelSize(24);
  font.setWeight(QFont::DemiBold);
  return font;
}

void ClickLayer::addRing(QPointF point, LayerClock::time_point now) {
  std::lock_guard guard(lock_);
  state_.rings.push_back({point, now});
}

// The text stays until the next call, and nullopt takes it away: state() ages only the rings.
void ClickLayer::setKeyText(std::optional<QString> text) {
  std::lock_guard guard(lock_);
  state_.keyText = std::move(text);
}

ClickLayerState ClickLayer::state(LayerClock::time_point now) {
  std::lock_guard guard(lock_);
  // A ring is dropped once older than its life; the others keep their order.
  std::erase_if(state_.rings, [&](const ClickRing& ring) {
    return std::chrono::duration<double>(now - ring.start).count() > kRingSeconds;
  });
  // Copied while the lock is held, so the caller can paint without blocking addRing or setKeyText.
  return state_;
}

void ClickLayer::drawInto(QImage& frame, double scale, LayerClock::time_point now) {
  const ClickLayerState shown = state(now);
  if (shown.rings.empty() && !shown.keyText) return;
  QPainter p(&frame);
  p.scale(scale, scale);
  // A 2000 by 1000 frame at scale 2 is painted as 1000 by 500 points; `scale` must not be zero.
  paint_click_layer(p, QSizeF(frame.width() / scale, frame.height() / scale), shown, now, accent_, font_);
}

bool key_is_captioned(unsigned modifiers, unsigned long keysym) {
  // Tested first: pressing Alt while Control is held carries Control's mask and would pass the
  // test below.
  const bool modifier_key = (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) ||
                            (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Last_Group_Lock) || keysym == XK_Mode_switch ||
                            keysym == XK_Num_Lock;
  if (modifier_key) return false;
  return (modifiers & (kModControl | kModAlt | kModSuper)) != 0 || keysym == XK_Return;
}

QString key_caption(unsigned modifiers, unsigned long keysym) {
  QString text;
  if (modifiers & kModControl) text += QStringLiteral("⌃");
  if (modifiers & kModAlt) text += QStringLiteral("⌥");
  if (modifiers & kModShift) text += QStringLiteral("⇧");
  if (modifiers & kModSuper) text += QStringLiteral("⌘");
  // Matched before the character lookup, which gives control characters for Return, Tab, BackSpace
  // and Escape, and a blank for space.
  switch (keysym) {
    case XK_Return: return text + QStringLiteral("↩");
    case XK_Tab: return text + QStringLiteral("⇥");
    case XK_space: return text + QStringLiteral("Space");
    case XK_BackSpace: return text + QStringLiteral("⌫");
    case XK_Escape: return text + QStringLiteral("Esc");
    case XK_Left: return text + QStringLiteral("←");
    case XK_Right: return text + QStringLiteral("→");
    case XK_Down: return text + QStringLiteral("↓");
    case XK_Up: return text + QStringLiteral("↑");
    default: break;
  }
  // The key's own character (xkbcommon knows every keysym's), none for a
  // control character.
  const char32_t c = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
  // A keysym without a character gives 0 and adds nothing, leaving only the modifiers' signs.
  // Control and Shift with `a` give "⌃⇧A".
  if (c >= 0x20 && c != 0x7f) text += QString::fromUcs4(&c, 1).toUpper();
  return text;
}

}  // namespace zarp::capture
