// A symbol of the island's views, by its symbol name, drawn from the shared
// table's Lucide outline and tinted with `color`, fitted into the item.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>

namespace zarp::native_island {

class SymbolGlyphItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // False for a name without an icon; views then show their own fallback.
  Q_PROPERTY(bool known READ known NOTIFY symbolChanged)

 public:
  explicit SymbolGlyphItem(QQuickItem* parent = nullptr);

  QString symbol() const { return symbol_; }
  void setSymbol(const QString& symbol);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  bool known() const { return !outline_.isEmpty(); }

  void paint(QPainter* painter) override;

 signals:
  void symbolChanged();
  void colorChanged();

 private:
  QString symbol_;
  // Looked up on the GUI thread; paint() may run on the render thread.
  QPainterPath outline_;
  QColor color_ = Qt::white;
};

}  // namespace zarp::native_island
