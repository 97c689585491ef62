// Pixel art whose frames come and go (the cats): each distinct frame is
// drawn once into a texture and kept, so a frame that comes back is only
// swapped in, and a tick that leaves the rows as they were draws nothing.
// Rows of characters, one cell each; `palette` gives a colour per character
// (cells of other characters stay clear).
#pragma once

#include <QColor>
#include <QHash>
#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>

namespace zarp::native_island {

class PixelSpriteItem : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QStringList rows READ rows WRITE setRows NOTIFY rowsChanged)
  Q_PROPERTY(QVariantMap palette READ palette WRITE setPalette NOTIFY paletteChanged)
  Q_PROPERTY(double px READ px WRITE setPx NOTIFY pxChanged)
  // How many frames were drawn into textures so far (a frame shown again is
  // not drawn again).
  Q_PROPERTY(int framesDrawn READ framesDrawn NOTIFY framesDrawnChanged)

 public:
  explicit PixelSpriteItem(QQuickItem* parent = nullptr);
  QStringList rows() const { return rows_; }
  void setRows(const QStringList& rows);
  QVariantMap palette() const { return palette_; }
  void setPalette(const QVariantMap& palette);
  double px() const { return px_; }
  void setPx(double px);
  int framesDrawn() const { return framesDrawn_; }

  // The picture of `rows` with `cells` colours, `scale` device pixels a cell.
  static QImage drawFrame(const QStringList& rows, const QHash<QChar, QColor>& cells, int scale);

 signals:
  void rowsChanged();
  void paletteChanged();
  void pxChanged();
  void framesDrawnChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  void resize();
  QStringList rows_;
  QVariantMap palette_;
  QHash<QChar, QColor> cells_;
  double px_ = 2;
  int generation_ = 0;  // the palette's or the size's change: frames drawn before are stale
  int framesDrawn_ = 0;
};

// Registers PixelSprite and FrameClock in the ZarpIsland module once per process.
void registerPixelSprite();

}  // namespace zarp::native_island
