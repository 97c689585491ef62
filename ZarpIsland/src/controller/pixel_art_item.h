// Pixel art in the island's views: rows of characters drawn as square cells
// ("#" the colour, "+" the colour at 0.42, "s" the sand colour).
#pragma once

#include <QColor>
#include <QHash>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QVariantMap>

namespace zarp::native_island {

class PixelArtItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QStringList rows READ rows WRITE setRows NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(double px READ px WRITE setPx NOTIFY changed)
  // Cells by character (one-letter keys to colours); when set, it replaces
  // the "#", "+" and "s" drawing (the cat's portrait).
  Q_PROPERTY(QVariantMap palette READ palette WRITE setPalette NOTIFY changed)

 public:
  explicit PixelArtItem(QQuickItem* parent = nullptr);
  QStringList rows() const { return rows_; }
  void setRows(const QStringList& rows);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  double px() const { return px_; }
  void setPx(double px);
  QVariantMap palette() const { return palette_; }
  void setPalette(const QVariantMap& palette);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  void resize();
  QStringList rows_;
  QColor color_ = Qt::white;
  double px_ = 2;
  QVariantMap palette_;
  QHash<QChar, QColor> cells_;
};

}  // namespace zarp::native_island
