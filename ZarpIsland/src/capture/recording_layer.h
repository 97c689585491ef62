// What a screen recording draws around and into its picture, as plain
// QPainter code shared by the recorder, its windows and the tests: the
// outline that frames the area from outside (white before a take, red from
// its start), the click rings and the keystroke caption, and the caption's
// text for a key. Coordinates are the area's own, in points, top-left origin.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace zarp::capture {

using LayerClock = std::chrono::steady_clock;

// The outline's window: the area grown by this much on every side.
inline constexpr int kOutlineMargin = 10;
// The outline's window frame for an area, and the pixels of that window
// that show (in the window's coordinates, never the area nor the pixel next
// to it): the window's shape. Without a compositing manager the window
// cannot be see-through, and the red form's translucent band would show as
// a dark one: only its line shows then.
QRect outline_frame(const QRect& area);
QRegion outline_ring(const QSize& area, bool dashed, bool translucent);
// Draws the outline into a window of the area's size grown by the margin:
// a white line 1 point outside the area, or a red band from 1.5 to 9.5
// points outside it with a red line 1 point outside; nothing inside.
void paint_outline(QPainter& p, const QSize& window, bool dashed);

// A click ring lives this long, growing from 15 to 25 points as it fades.
inline constexpr double kRingSeconds = 0.2;
// A keystroke caption stays this long after its key.
inline constexpr int kCaptionMilliseconds = 1200;

struct ClickRing {
  QPointF point;
  LayerClock::time_point start;
};

struct ClickLayerState {
  std::vector<ClickRing> rings;
  std::optional<QString> keyText;
};

// The rings' radius and colours at an age, in seconds.
struct RingLook {
  double radius, strokeAlpha, fillAlpha;
};
RingLook ring_look(double age);

// Draws the layer over a picture of the area (`size` in points): the rings
// in the accent colour, then the caption's pill 24 points above the bottom.
void paint_click_layer(QPainter& p, const QSizeF& size, const ClickLayerState& state, LayerClock::time_point now,
                       const QColor& accent, const QFont& font);
// The caption's font: the system's, 24 points, semibold. Made on the main
// thread (it reads the application's font).
QFont caption_font();

// The layer of one take: written on the main thread (clicks, captions),
// read by the encoder's thread for every frame. Rings older than their life
// are dropped when read.
class ClickLayer {
 public:
  explicit ClickLayer(QColor accent) : accent_(accent), font_(caption_font()) {}
  void addRing(QPointF point, LayerClock::time_point now = LayerClock::now());
  void setKeyText(std::optional<QString> text);
  ClickLayerState state(LayerClock::time_point now = LayerClock::now());
  // Draws the layer into a frame of the area; the frame's pixels per point
  // is `scale`. Untouched when there is nothing to draw.
  void drawInto(QImage& frame, double scale, LayerClock::time_point now = LayerClock::now());

 private:
  std::mutex lock_;
  ClickLayerState state_;
  QColor accent_;
  QFont font_;
};

// X modifier masks as the key events carry them (Mod1 is Alt, Mod4 Super).
enum KeyModifier : unsigned {
  kModShift = 1u << 0,
  kModControl = 1u << 2,
  kModAlt = 1u << 3,
  kModSuper = 1u << 6,
};

// Whether a key press gets a caption: one with Control, Alt or Super held
// (Shift alone does not count), or Return alone. Modifier keys never do.
bool key_is_captioned(unsigned modifiers, unsigned long keysym);
// The caption of a key press: "⌃" Control, "⌥" Alt, "⇧" Shift, "⌘" Super in
// this order, then the key's name (Return "↩", Tab "⇥", space "Space",
// BackSpace "⌫", Escape "Esc", arrows "←→↓↑") or its unshifted character
// uppercased (nothing for a key without one). `keysym` is the key's keysym
// without modifiers (level 0).
QString key_caption(unsigned modifiers, unsigned long keysym);

}  // namespace zarp::capture
