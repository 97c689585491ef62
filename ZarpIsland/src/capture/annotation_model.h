// The annotation editor's data and drawing: the screenshot (base), its
// marks in drawing order, the next mark's tool, colour and width, a crop,
// the undo and redo stacks; drawing the marks over the base with QPainter,
// our own pixelation (cell averages) and the finished image. Mark
// coordinates are base-image pixels, top-left origin. Main thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace zarp::capture {

enum class AnnotationTool { arrow, rectangle, ellipse, line, text, highlight, pixelate, counter, crop };
inline constexpr std::array<AnnotationTool, 9> kAnnotationTools = {
    AnnotationTool::arrow,    AnnotationTool::rectangle, AnnotationTool::ellipse,
    AnnotationTool::line,     AnnotationTool::text,      AnnotationTool::highlight,
    AnnotationTool::pixelate, AnnotationTool::counter,   AnnotationTool::crop};
QString tool_name(AnnotationTool tool);
std::optional<AnnotationTool> tool_named(const QString& name);

struct Annotation {
  AnnotationTool tool = AnnotationTool::arrow;
  QPointF from, to;
  QColor color;
  double width = 7;
  QString text;
  int number = 0;
  bool operator==(const Annotation&) const = default;
};

// The ten toolbar colours (red second, the default) and the three widths.
const std::array<QColor, 10>& annotationPalette();
inline constexpr std::array<double, 3> kAnnotationWidths = {4, 7, 11};

// Sizes derived from a mark's width.
double arrow_head_length(double width);  // max(4.5 × width, 14)
int text_font_size(double width);        // width × 30 ÷ 7, rounded
double counter_radius(double width);     // max(3.2 × width, 14)
// The pixelation's cell: max(width ÷ 90, 12) pixels.
double pixel_cell(int imageWidth);
// Every cell of the image (from the top-left corner) filled with its average.
std::optional<QImage> pixelateImage(const QImage& image);
// The opposite corners as a rectangle.
QRectF normalised(const QPointF& a, const QPointF& b);

// Draws the base and then the marks, in base-image pixels.
void drawMarks(QPainter& painter, const std::vector<Annotation>& marks, const QImage& base,
               const std::optional<QImage>& pixelated);
// The finished picture at the base's pixels, cut to the crop's whole-pixel
// rectangle when the crop is at least 2 × 2; none when the crop misses the
// image.
std::optional<QImage> renderImage(const std::vector<Annotation>& marks, const QImage& base,
                                  const std::optional<QRectF>& crop);

class AnnotationModel : public QObject {
  Q_OBJECT
 public:
  explicit AnnotationModel(QImage base);

  const QImage& base() const { return base_; }
  const std::optional<QImage>& pixelated();
  const std::vector<Annotation>& marks() const { return marks_; }
  bool canUndo() const { return !history_.empty(); }
  bool canRedo() const { return !redo_.empty(); }

  AnnotationTool tool = AnnotationTool::arrow;
  QColor color = annotationPalette()[1];
  double width = 7;
  const std::optional<QRectF>& crop() const { return crop_; }

  int nextNumber() const;
  void pushHistory();
  void undoStep();
  void redoStep();
  // Edits: each records its undo step first.
  void addMark(Annotation mark);
  void setCrop(QRectF crop);
  void setTool(AnnotationTool t);
  void setColor(QColor c);
  void setWidth(double w);
  std::optional<QImage> render() const { return renderImage(marks_, base_, crop_); }

 signals:
  void changed();

 private:
  QImage base_;
  std::optional<std::optional<QImage>> pixelated_;
  std::vector<Annotation> marks_;
  std::vector<std::vector<Annotation>> history_, redo_;
  std::optional<QRectF> crop_;
};

}  // namespace zarp::capture
