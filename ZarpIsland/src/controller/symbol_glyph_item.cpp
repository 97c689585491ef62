/*
 * Draws a named symbol through the SVG renderer that symbol_renderer() gives for the name and
 * colour. Each setter picks the renderer before it signals, so a view that reads known on
 * symbolChanged gets the new answer.
 */
#include "controller/symbol_glyph_item.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

#include "shared/svg_glyph.h"

namespace zarp::native_island {

SymbolGlyphItem::SymbolGlyphItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

SymbolGlyphItem::~SymbolGlyphItem() = default;

void SymbolGlyphItem::pickRenderer() { renderer_ = symbol_renderer(symbol_, color_); }

void SymbolGlyphItem::setSymbol(const QString& symbol) {
  if (symbol_ == symbol) return;
  symbol_ = symbol;
  pickRenderer();
  emit symbolChanged();
  update();
}

void SymbolGlyphItem::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  pickRenderer();
  emit colorChanged();
  update();
}

void SymbolGlyphItem::paint(QPainter* painter) {
  if (!renderer_) return;
  // A square box in the middle of the item, as the icon is square.
  const double side = std::min(width(), height());
  painter->setRenderHint(QPainter::Antialiasing);
  // The colour's alpha acts on the icon as a whole.
  painter->setOpacity(color_.alphaF());
  // An item of 30 by 20 gets a box of 20 by 20 at (5, 0).
  renderer_->render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

}  // namespace zarp::native_island
