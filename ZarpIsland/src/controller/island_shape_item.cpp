/*
 * Paints the island's outline as a filled Qt Quick item. A change of size, expansion or colour
 * only schedules a repaint through update(); paint() then builds the path afresh from the current
 * size, so there is no cached shape to keep in step.
 */
#include "controller/island_shape_item.h"

#include <QtQml/qqml.h>
#include <QPainter>

#include "controller/symbol_glyph_item.h"
#include "shared/shell_motion.h"

namespace zarp::native_island {

IslandShapeItem::IslandShapeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
  connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void IslandShapeItem::setExpansion(double expansion) {
  // An equal value stops here, so writing it again neither signals nor repaints.
  if (expansion_ == expansion) return;
  expansion_ = expansion;
  emit expansionChanged();
  update();
}

void IslandShapeItem::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  emit colorChanged();
  update();
}

void IslandShapeItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(island_shape_path(QRectF(0, 0, width(), height()), expansion_), color_);
}

void register_island_view_types() {
  qmlRegisterType<IslandShapeItem>("ZarpIsland", 1, 0, "IslandShape");
  qmlRegisterType<SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
}

}  // namespace zarp::native_island
