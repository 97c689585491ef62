/*
 * Draws annotation marks over a screenshot and keeps the editable state behind them. The canvas
 * and renderImage() share drawMarks(), which paints the base and then the marks in list order, so
 * the preview and the finished picture differ just in the painter's transform. Marks are plain
 * values, and history keeps whole copies of the list. Changes made through AnnotationModel's
 * methods emit changed, which tells listeners to redraw. The base is set at construction, which is
 * why its pixelated copy can be computed once and kept.
 */
#include "capture/annotation_model.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarp::capture {

namespace {

QFont mark_font(double size, QFont::Weight weight) {
  // Marks are drawn in image pixels: a font size here is in pixels.
  QFont font = QGuiApplication::font();
  // Qt accepts pixel sizes above zero, so a tiny size is rounded and then lifted to 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  font.setWeight(weight);
  return font;
}

// Text as glyph outlines from its top-left corner.
QPainterPath text_path(const QString& text, const QFont& font, QPointF topLeft) {
  // addText() expects the baseline, so the ascent is added to turn the top-left corner into it.
  // Outlines can be filled and then stroked with the same path, and they scale with the painter
  // like any other shape.
  QPainterPath path;
  path.addText(topLeft + QPointF(0, QFontMetricsF(font).ascent()), font, text);
  return path;
}

// Changes pen, composition mode and clip without putting them back; drawMarks() wraps the call in
// save() and restore(), so one mark's settings do not reach the next.
void draw_mark(QPainter& p, const Annotation& m, const QImage& base, const std::optional<QImage>& pixelated) {
  QPen pen(m.color, m.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF box = normalised(m.from, m.to);
  switch (m.tool) {
    case AnnotationTool::arrow: {
      const double a = std::atan2(m.to.y() - m.from.y(), m.to.x() - m.from.x());
      const double length = arrow_head_length(m.width);
      const QPointF along(std::cos(a), std::sin(a));
      // The shaft ends inside the head, so its round cap does not blunt the tip. At width 7 the
      // head is 31.5 long and the shaft stops 25.2 short of the end point.
      p.drawLine(m.from, m.to - 0.8 * length * along);
      const double half = std::numbers::pi / 7;
      QPainterPath head;
      head.moveTo(m.to);
      // The two back corners lie one head length behind the tip, turned by a seventh of pi (about
      // 26 degrees) to either side of the shaft.
      head.lineTo(m.to - length * QPointF(std::cos(a - half), std::sin(a - half)));
      head.lineTo(m.to - length * QPointF(std::cos(a + half), std::sin(a + half)));
      head.closeSubpath();
      head.setFillRule(Qt::WindingFill);
      p.fillPath(head, m.color);
      break;
    }
    case AnnotationTool::rectangle: p.drawRoundedRect(box, m.width, m.width); break;
    case AnnotationTool::ellipse: p.drawEllipse(box); break;
    case AnnotationTool::line: p.drawLine(m.from, m.to); break;
    case AnnotationTool::text: {
      const int size = text_font_size(m.width);
      const QPainterPath path = text_path(m.text, mark_font(size, QFont::DemiBold), m.from);
      p.fillPath(path, m.color);
      // Drawn after the fill, so the thin white edge stays visible and sets the text off from a
      // similar background. A size of 30 gives an outline of 0.75.
      p.strokePath(path, QPen(Qt::white, size * 0.025, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      break;
    }
    case AnnotationTool::highlight: {
      QColor tint = m.color;
      tint.setAlphaF(0.35);
      // Multiplying darkens: a white page takes on the tint while black text stays black, so what
      // lies under the highlight remains readable.
      p.setCompositionMode(QPainter::CompositionMode_Multiply);
      p.fillRect(box, tint);
      break;
    }
    case AnnotationTool::pixelate:
      if (pixelated) {
        // The whole pixelated picture is drawn at its own place and the clip lets just the box
        // through. The cells therefore keep to the image's grid wherever the box begins.
        p.setClipRect(box, Qt::IntersectClip);
        p.drawImage(QRectF(0, 0, base.width(), base.height()), *pixelated);
      }
      break;
    case AnnotationTool::counter: {
      // Width 7 gives a radius of 22.4 and digits of 25 pixels; width 4 would give 12.8 and is
      // raised to 14.
      const double r = counter_radius(m.width);
      QPainterPath circle;
      circle.addEllipse(m.from, r, r);
      p.fillPath(circle, m.color);
      const QFont font = mark_font(1.1 * r, QFont::Bold);
      const QString digits = QString::number(m.number);
      const QFontMetricsF metrics(font);
      // Half the text's width and height are taken off, because text_path() wants the top-left
      // corner while the mark stores the circle's centre.
      const QPointF topLeft = m.from - QPointF(metrics.horizontalAdvance(digits) / 2, metrics.height() / 2);
      p.fillPath(text_path(digits, font, topLeft), Qt::white);
      break;
    }
    // A crop leaves no ink: the canvas shades around it and renderImage() cuts the result.
    case AnnotationTool::crop: break;
  }
}

}  // namespace

QString tool_name(AnnotationTool tool) {
  // Indexed by the enumerator's value, so the order has to match AnnotationTool. A tool added
  // there needs its name at the same position here.
  static const char* names[] = {"arrow",     "rectangle", "ellipse", "line", "text",
                                "highlight", "pixelate",  "counter", "crop"};
  return QString::fromLatin1(names[static_cast<int>(tool)]);
}

// Compares against tool_name() for each tool, so the two directions cannot drift apart. The match
// is case-sensitive, and an unknown name gives no tool.
std::optional<AnnotationTool> tool_named(const QString& name) {
  for (AnnotationTool t : kAnnotationTools)
    if (tool_name(t) == name) return t;
  return std::nullopt;
}

// The order matters to others: color_name() matches its names by position, and the model's default
// colour is entry 1.
const std::array<QColor, 10>& annotationPalette() {
  static const std::array<QColor, 10> palette = {
      QColor(QRgb(0xFF000000)), QColor(QRgb(0xFFF93442)), QColor(QRgb(0xFFFF8C00)), QColor(QRgb(0xFFFFE100)),
      QColor(QRgb(0xFF40D652)), QColor(QRgb(0xFF2ECFC2)), QColor(QRgb(0xFF007AFF)), QColor(QRgb(0xFF8A52FF)),
      QColor(QRgb(0xFFFF2E6B)), QColor(QRgb(0xFFFFFFFF))};
  return palette;
}

double arrow_head_length(double width) { return std::max(4.5 * width, 14.0); }
// The three toolbar widths 4, 7 and 11 give sizes of 17, 30 and 47.
int text_font_size(double width) { return static_cast<int>(std::lround(width * 30 / 7)); }
double counter_radius(double width) { return std::max(width * 3.2, 14.0); }
// An image 1920 wide gets cells of about 21.3 pixels; up to a width of 1080 the minimum of 12
// applies.
double pixel_cell(int imageWidth) { return std::max(imageWidth / 90.0, 12.0); }

// Lets a drag run in any direction: from (50, 40) to (10, 60) gives x 10, y 40, width 40, height
// 20.
QRectF normalised(const QPointF& a, const QPointF& b) {
  return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
}

std::optional<QImage> pixelateImage(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  // Puts the pixels into 32-bit values with separate, unmultiplied alpha, which the QRgb casts
  // below depend on.
  const QImage source = image.convertToFormat(QImage::Format_ARGB32);
  QImage out(source.size(), QImage::Format_ARGB32);
  const double cell = pixel_cell(source.width());
  for (double top = 0; top < source.height(); top += cell) {
    // Cells may have a fractional size, so edges are cut to whole pixels. With 21.33 the rows run
    // 0 to 21, 21 to 42 and 42 to 64: each begins where the last ended, leaving no gap or overlap.
    const int y0 = static_cast<int>(top), y1 = std::min(source.height(), static_cast<int>(top + cell));
    for (double left = 0; left < source.width(); left += cell) {
      const int x0 = static_cast<int>(left), x1 = std::min(source.width(), static_cast<int>(left + cell));
      quint64 sum[4] = {0, 0, 0, 0};
      for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = x0; x < x1; ++x) {
          sum[0] += qRed(row[x]);
          sum[1] += qGreen(row[x]);
          sum[2] += qBlue(row[x]);
          sum[3] += qAlpha(row[x]);
        }
      }
      // Cells at the right and bottom border may be cut short, so the divisor is the number of
      // pixels really summed.
      const quint64 n = static_cast<quint64>(y1 - y0) * static_cast<quint64>(x1 - x0);
      if (n == 0) continue;
      const QRgb average = qRgba(static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n),
                                 static_cast<int>(sum[2] / n), static_cast<int>(sum[3] / n));
      for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        std::fill(row + x0, row + x1, average);
      }
    }
  }
  return out;
}

void drawMarks(QPainter& p, const std::vector<Annotation>& marks, const QImage& base,
               const std::optional<QImage>& pixelated) {
  // Drawn into a rectangle of its pixel size, so a device pixel ratio on the image cannot shrink
  // it against the marks' coordinates.
  p.drawImage(QRectF(0, 0, base.width(), base.height()), base);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const Annotation& mark : marks) {
    p.save();
    draw_mark(p, mark, base, pixelated);
    p.restore();
  }
}

std::optional<QImage> renderImage(const std::vector<Annotation>& marks, const QImage& base,
                                  const std::optional<QRectF>& crop) {
  if (base.isNull()) return std::nullopt;
  // Averaging the whole picture is costly, so it is done just when a pixelate mark will use it.
  // The model's stored copy is not reachable from this free function.
  const bool pixelates =
      std::any_of(marks.begin(), marks.end(), [](const Annotation& m) { return m.tool == AnnotationTool::pixelate; });
  const std::optional<QImage> pixelated = pixelates ? pixelateImage(base) : std::nullopt;
  QImage out(base.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is copied or returned.
    QPainter painter(&out);
    drawMarks(painter, marks, base, pixelated);
  }
  if (crop && crop->width() >= 2 && crop->height() >= 2) {
    // The crop grows outwards to whole pixels: from 10.4 to 20.2 becomes 10 to 21. The part beyond
    // the picture is cut off, and if nothing is left there is no result. A crop under 2 × 2 is
    // ignored and the full picture returned.
    const QRect cut = crop->toAlignedRect().intersected(out.rect());
    if (cut.isEmpty()) return std::nullopt;
    return out.copy(cut);
  }
  return out;
}

AnnotationModel::AnnotationModel(QImage base) : base_(std::move(base)) {}

const std::optional<QImage>& AnnotationModel::pixelated() {
  // The outer optional tells whether the work has been tried, the inner one whether it gave an
  // image. A null base is thus tried once rather than on every paint.
  if (!pixelated_) pixelated_ = pixelateImage(base_);
  return *pixelated_;
}

// Goes by the highest number among the present marks, not by a running count: after undoing
// counter 3, the next one is 3 again. With no counters it starts at 1.
int AnnotationModel::nextNumber() const {
  int highest = 0;
  for (const Annotation& m : marks_)
    if (m.tool == AnnotationTool::counter) highest = std::max(highest, m.number);
  return highest + 1;
}

// Must run before marks_ is changed, since it stores the list as it stands. A new edit also drops
// the redo steps, which would no longer fit the marks.
void AnnotationModel::pushHistory() {
  history_.push_back(marks_);
  redo_.clear();
}

void AnnotationModel::undoStep() {
  if (history_.empty()) return;
  // The current list moves to the redo stack and the last stored one takes its place. The history
  // entry is left moved-from, so it has to be popped right after.
  redo_.push_back(std::exchange(marks_, std::move(history_.back())));
  history_.pop_back();
  emit changed();
}

void AnnotationModel::redoStep() {
  if (redo_.empty()) return;
  history_.push_back(std::exchange(marks_, std::move(redo_.back())));
  redo_.pop_back();
  emit changed();
}

void AnnotationModel::addMark(Annotation mark) {
  pushHistory();
  marks_.push_back(std::move(mark));
  emit changed();
}

void AnnotationModel::setCrop(QRectF crop) {
  pushHistory();
  crop_ = crop;
  emit changed();
}

// Picking a tool, colour or width is no edit and records no undo step. Existing marks carry their
// own values and keep their look; the signal is still needed so that the toolbar follows.
void AnnotationModel::setTool(AnnotationTool t) {
  tool = t;
  emit changed();
}

void AnnotationModel::setColor(QColor c) {
  color = c;
  emit changed();
}

void AnnotationModel::setWidth(double w) {
  width = w;
  emit changed();
}

}  // namespace zarp::capture
