#include "controller/symbol_glyph_item.h"

#include <QPainter>
#include <algorithm>

#include "shared/svg_glyph.h"

namespace zarp::native_island {

namespace {
constexpr double kIconBox = 24;  // Lucide's view box
}  // namespace

SymbolGlyphItem::SymbolGlyphItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SymbolGlyphItem::setSymbol(const QString& symbol) {
  if (symbol_ == symbol) return;
  symbol_ = symbol;
  outline_ = symbol_outline(symbol);
  emit symbolChanged();
  update();
}

void SymbolGlyphItem::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  emit colorChanged();
  update();
}

void SymbolGlyphItem::paint(QPainter* painter) {
  const QPainterPath outline = outline_;
  if (outline.isEmpty()) return;
  const double scale = std::min(width(), height()) / kIconBox;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate((width() - kIconBox * scale) / 2, (height() - kIconBox * scale) / 2);
  painter->scale(scale, scale);
  painter->fillPath(outline, color_);
}

}  // namespace zarp::native_island
