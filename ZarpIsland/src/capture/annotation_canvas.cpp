/*
 * Holds the geometry of the annotation editor and turns pointer events into model changes. A press
 * starts a draft, drags move its end, and the release hands it to the model as a mark or a crop.
 * Counters skip the draft and are added on the press; texts are added by `commitText` once typing
 * ends. Tool, colour and width are read from the model at the press or commit.
 */
#include "capture/annotation_canvas.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarp::capture {

ImageLayout image_layout(const QSizeF& bounds, const QSize& image) {
  // An empty image would divide by zero below; the default layout has scale 1 and no offsets.
  if (image.isEmpty()) return {};
  // The limit of 1 keeps small images from being enlarged. An image of 2000 × 1000 in bounds of
  // 1000 × 800 gets scale 0.5 and offsets 0 and 150.
  const double s = std::min({bounds.width() / image.width(), bounds.height() / image.height(), 1.0});
  return {s, (bounds.width() - s * image.width()) / 2, (bounds.height() - s * image.height()) / 2};
}

QPointF constrainPoint(AnnotationTool tool, const QPointF& from, const QPointF& p) {
  const QPointF d = p - from;
  switch (tool) {
    case AnnotationTool::rectangle:
    case AnnotationTool::ellipse:
    case AnnotationTool::highlight:
    case AnnotationTool::pixelate:
    case AnnotationTool::crop: {
      // The longer side wins and each axis keeps its direction: a drag of (30, -50) becomes (50,
      // -50).
      const double side = std::max(std::abs(d.x()), std::abs(d.y()));
      return from + QPointF(d.x() < 0 ? -side : side, d.y() < 0 ? -side : side);
    }
    case AnnotationTool::arrow:
    case AnnotationTool::line: {
      const double step = std::numbers::pi / 4;
      // Rounds to the nearest eighth of a turn and keeps the length: a drag of (10, 4), about 22
      // degrees, turns level and is about 10.8 long.
      const double angle = std::round(std::atan2(d.y(), d.x()) / step) * step;
      const double length = std::hypot(d.x(), d.y());
      return from + length * QPointF(std::cos(angle), std::sin(angle));
    }
    case AnnotationTool::text:
    case AnnotationTool::counter: return p;
  }
  return p;
}

// The upper limit is applied last, so on a small area it beats the minimum: 700 points of width
// give 630, not 720.
QSizeF editor_window_size(const QSize& pixels, double scale, const QSizeF& visible) {
  return QSizeF(std::min(0.9 * visible.width(), std::max(pixels.width() / scale, 720.0)),
                std::min(0.9 * visible.height(), std::max(pixels.height() / scale + 44, 420.0)));
}

std::optional<QPointF> AnnotationInput::press(QPointF p) {
  switch (model_.tool) {
    case AnnotationTool::counter:
      model_.addMark({AnnotationTool::counter, p, p, model_.color, model_.width, {}, model_.nextNumber()});
      return std::nullopt;
    case AnnotationTool::text: return p;
    default: draft_ = Annotation{model_.tool, p, p, model_.color, model_.width, {}, 0}; return std::nullopt;
  }
}

void AnnotationInput::drag(QPointF p, bool shift) {
  if (!draft_) return;
  // The start stays fixed and the end is worked out from the raw point each time, so letting go of
  // Shift takes effect on the next drag.
  draft_->to = shift ? constrainPoint(draft_->tool, draft_->from, p) : p;
}

void AnnotationInput::release() {
  if (!draft_) return;
  // Empties the draft before anything else, so even a drag too short to keep leaves none behind.
  Annotation mark = *std::exchange(draft_, std::nullopt);
  const QPointF d = mark.to - mark.from;
  // A click or a tiny slip makes no mark: (2, 2) is about 2.8 long and is dropped, (3, 1) is about
  // 3.2 and is kept.
  if (std::hypot(d.x(), d.y()) <= 3) return;
  if (mark.tool == AnnotationTool::crop) model_.setCrop(normalised(mark.from, mark.to));
  else model_.addMark(std::move(mark));
}

// 17 significant digits bring a double back exactly when `commitText` parses it.
QString point_identifier(QPointF p) { return QStringLiteral("%1,%2").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17); }

void AnnotationInput::commitText(const QString& text, const QString& identifier) {
  const QString trimmed = text.trimmed();
  std::vector<double> numbers;
  for (const QString& piece :
       (identifier.isEmpty() ? QStringLiteral("0,0") : identifier).split(',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const double value = piece.toDouble(&ok);
    if (ok) numbers.push_back(value);
  }
  // Pieces that are no numbers were skipped above, and exactly two must remain. An empty
  // identifier stands for the point 0,0, while a malformed one adds no text.
  if (trimmed.isEmpty() || numbers.size() != 2) return;
  const QPointF at(numbers[0], numbers[1]);
  model_.addMark({AnnotationTool::text, at, at, model_.color, model_.width, trimmed, 0});
}

}  // namespace zarp::capture
