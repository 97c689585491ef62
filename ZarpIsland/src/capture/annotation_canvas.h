// The annotation canvas's rules apart from its widget: where the image sits
// in the canvas, Shift's constraints, and what a press, a drag, a release
// and a typed text do to the model.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "capture/annotation_model.h"

namespace zarp::capture {

struct ImageLayout {
  double s = 1, ox = 0, oy = 0;  // scale (at most 1) and the centring offsets
  QPointF toImage(QPointF canvas) const { return (canvas - QPointF(ox, oy)) / s; }
  QPointF toCanvas(QPointF image) const { return image * s + QPointF(ox, oy); }
};
ImageLayout image_layout(const QSizeF& bounds, const QSize& image);

// Shift held: squares for the box tools, 45-degree steps at the drag's
// length for arrows and lines.
QPointF constrainPoint(AnnotationTool tool, const QPointF& from, const QPointF& p);

// The editor window's size for an image of `pixels` at `scale` on a visible
// area of `visible` (points): at least 720 × 420 with the 44-point toolbar,
// at most nine tenths of the area.
QSizeF editor_window_size(const QSize& pixels, double scale, const QSizeF& visible);

class AnnotationInput {
 public:
  explicit AnnotationInput(AnnotationModel& model) : model_(model) {}
  // Image coordinates. A press with the text tool answers the point where a
  // text field opens; the others answer none.
  std::optional<QPointF> press(QPointF p);
  void drag(QPointF p, bool shift);
  void release();
  const std::optional<Annotation>& draft() const { return draft_; }
  // The text field's end: its text and its identifier ("x,y" of the point).
  void commitText(const QString& text, const QString& identifier);

 private:
  AnnotationModel& model_;
  std::optional<Annotation> draft_;
};

// "x,y" for a text field's identifier.
QString point_identifier(QPointF p);

}  // namespace zarp::capture
