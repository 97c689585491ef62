// A symbol of the island's views, by its symbol name, drawn from the shared
// table's Lucide icon through Qt SVG in `color`, fitted into the item.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <memory>

class QSvgRenderer;

namespace zarp::native_island {

class SymbolGlyphItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // False for a name without an icon; views then show their own fallback.
  Q_PROPERTY(bool known READ known NOTIFY symbolChanged)

 public:
  explicit SymbolGlyphItem(QQuickItem* parent = nullptr);
  ~SymbolGlyphItem() override;

  QString symbol() const { return symbol_; }
  void setSymbol(const QString& symbol);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  bool known() const { return renderer_ != nullptr; }

  void paint(QPainter* painter) override;

 signals:
  void symbolChanged();
  void colorChanged();

 private:
  void pickRenderer();

  QString symbol_;
  QColor color_ = Qt::white;
  // Picked on the GUI thread; paint() runs while that thread waits.
  std::shared_ptr<QSvgRenderer> renderer_;
};

}  // namespace zarp::native_island
