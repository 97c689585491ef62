/*
 * Shows character art as a scene graph texture and keeps the textures of earlier frames in the
 * node. The setters change the rows, the palette or the cell size and call update();
 * updatePaintNode() then looks the frame up by its joined rows, or draws it with drawFrame() and
 * makes a texture of it. A new palette or cell size raises generation_, which makes the node let
 * go of its textures at the next paint, while new rows alone leave them in place.
 */
#include "controller/pixel_sprite_item.h"

#include "controller/frame_clock.h"
#include "controller/window_sight.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QtQml>

#include <cmath>
#include <map>
#include <memory>

namespace zarp::native_island {

namespace {

// The textures live with the node, which the scene graph deletes on its
// own thread; they are kept by frame (the rows joined) within one
// generation of palette and size. A cat has a few dozen frames; the cap
// only guards against rows that never repeat.
constexpr int kKeptFrames = 96;

class SpriteNode : public QSGSimpleTextureNode {
 public:
  // Matches no item's generation_, which starts at 0 and counts up, so a new node takes over the
  // item's number at its first paint.
  int generation = -1;
  std::map<QString, std::unique_ptr<QSGTexture>> textures;
};

}  // namespace

PixelSpriteItem::PixelSpriteItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void PixelSpriteItem::setRows(const QStringList& rows) {
  if (rows_ == rows) return;
  // The implicit size depends only on the row count and the first row's length, so a frame of the
  // same shape skips resize(). Comparing the counts first also keeps rows_.first() from being
  // called on an empty list.
  const bool sized = rows.size() == rows_.size() && (rows.isEmpty() || rows.first().size() == rows_.first().size());
  rows_ = rows;
  if (!sized) resize();
  emit rowsChanged();
  update();
}

void PixelSpriteItem::setPalette(const QVariantMap& palette) {
  if (palette_ == palette) return;
  palette_ = palette;
  cells_.clear();
  for (auto it = palette.begin(); it != palette.end(); ++it)
    if (it.key().size() == 1) cells_.insert(it.key().front(), it.value().value<QColor>());
  // The colours are baked into the textures but are not part of their key, so without a new number
  // the old colours would come back.
  ++generation_;
  emit paletteChanged();
  update();
}

void PixelSpriteItem::setPx(double px) {
  if (px_ == px) return;
  px_ = px;
  ++generation_;
  resize();
  emit pxChanged();
  update();
}

void PixelSpriteItem::resize() {
  const int columns = rows_.isEmpty() ? 0 : static_cast<int>(rows_.first().size());
  setImplicitSize(px_ * columns, px_ * rows_.size());
}

QImage PixelSpriteItem::drawFrame(const QStringList& rows, const QHash<QChar, QColor>& cells, int scale) {
  const int columns = rows.isEmpty() ? 0 : static_cast<int>(rows.first().size());
  // At least one pixel each way, as a QImage without a size is null and cannot be painted on.
  QImage image(std::max(1, columns * scale), std::max(1, static_cast<int>(rows.size()) * scale),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) {
      const auto found = cells.constFind(rows[r][c]);
      if (found != cells.constEnd()) painter.fillRect(QRect(c * scale, r * scale, scale, scale), *found);
    }
  return image;
}

QSGNode* PixelSpriteItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<SpriteNode*>(old);
  if (rows_.isEmpty() || width() <= 0 || height() <= 0 || window() == nullptr) {
    // The kept textures go with the node, so frames are drawn anew once the item has rows and a
    // size again.
    delete node;
    return nullptr;
  }
  if (node == nullptr) {
    node = new SpriteNode;
    node->setFiltering(QSGTexture::Nearest);
  }
  // Stale frames go once the new one is set: the node must always hold a
  // live texture.
  std::map<QString, std::unique_ptr<QSGTexture>> stale;
  // The count is tested before a frame is added, so the map can reach 97 textures; the next paint
  // then empties it whole.
  if (node->generation != generation_ || node->textures.size() > kKeptFrames) {
    stale.swap(node->textures);
    node->generation = generation_;
  }
  const QString key = rows_.join(u'\n');
  auto found = node->textures.find(key);
  if (found == node->textures.end()) {
    // Cells take whole device pixels: px_ 2 at a ratio of 1.25 is 2.5, rounded to 3. The node's
    // rectangle below stays in px_ units.
    const int scale = std::max(1, static_cast<int>(std::lround(px_ * window()->effectiveDevicePixelRatio())));
    std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(drawFrame(rows_, cells_, scale)));
    found = node->textures.emplace(key, std::move(texture)).first;
    ++framesDrawn_;
    // Queued, as this may run on the render thread and the signal belongs on the item's own.
    QMetaObject::invokeMethod(this, &PixelSpriteItem::framesDrawnChanged, Qt::QueuedConnection);
  }
  node->setTexture(found->second.get());
  // Centred in whatever size the view gives.
  const int columns = static_cast<int>(rows_.first().size());
  const QSizeF art(px_ * columns, px_ * rows_.size());
  node->setRect(QRectF(QPointF((width() - art.width()) / 2, (height() - art.height()) / 2), art));
  return node;
}

void registerPixelSprite() {
  static const bool registered = [] {
    qmlRegisterType<PixelSpriteItem>("ZarpIsland", 1, 0, "PixelSprite");
    qmlRegisterType<FrameClock>("ZarpIsland", 1, 0, "FrameClock");
    qmlRegisterType<WindowSight>("ZarpIsland", 1, 0, "WindowSight");
    return true;
  }();
  (void)registered;
}

}  // namespace zarp::native_island
