/*
 * Paints rows of characters as square cells with QPainter. A setter stores its value and asks for
 * a repaint, and new rows or a new cell size also change the implicit size; paint() then goes
 * through the cells and takes each one's colour from the palette or from the built-in marks.
 */
#include "controller/pixel_art_item.h"

#include <QPainter>

#include "shared/pixel_glyphs.h"

namespace zarp::native_island {

PixelArtItem::PixelArtItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PixelArtItem::setRows(const QStringList& rows) {
  if (rows_ == rows) return;
  rows_ = rows;
  resize();
}

void PixelArtItem::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  emit changed();
  update();
}

void PixelArtItem::setPx(double px) {
  if (px_ == px) return;
  px_ = px;
  resize();
}

void PixelArtItem::resize() {
  // The first row alone gives the width: 12 characters at px_ 2 make 24. With no rows the width
  // still counts 9 columns, while the height is 0.
  const int columns = rows_.isEmpty() ? 9 : static_cast<int>(rows_.first().size());
  setImplicitSize(px_ * columns, px_ * rows_.size());
  emit changed();
  update();
}

void PixelArtItem::setPalette(const QVariantMap& palette) {
  palette_ = palette;
  cells_.clear();
  for (auto it = palette.begin(); it != palette.end(); ++it)
    if (it.key().size() == 1) cells_.insert(it.key().front(), it.value().value<QColor>());
  emit changed();
  update();
}

void PixelArtItem::paint(QPainter* painter) {
  const int columns = rows_.isEmpty() ? 9 : static_cast<int>(rows_.first().size());
  // Centred in whatever size the view gives.
  const QPointF origin((width() - px_ * columns) / 2, (height() - px_ * rows_.size()) / 2);
  QColor faint = color_;
  faint.setAlphaF(color_.alphaF() * 0.42);
  const QColor sand(kHourglassSandColor);
  for (int r = 0; r < rows_.size(); ++r)
    for (int c = 0; c < rows_[r].size(); ++c) {
      const QChar cell = rows_[r][c];
      const QColor* fill = nullptr;
      // A palette without a one-letter key leaves cells_ empty, so the built-in marks stay in use.
      if (!cells_.isEmpty()) {
        auto found = cells_.constFind(cell);
        if (found != cells_.constEnd()) fill = &found.value();
      } else {
        fill = cell == u'#' ? &color_ : cell == u'+' ? &faint : cell == u's' ? &sand : nullptr;
      }
      if (fill) painter->fillRect(QRectF(origin.x() + c * px_, origin.y() + r * px_, px_, px_), *fill);
    }
}

}  // namespace zarp::native_island
