// An agent's reply in a session's transcript, drawn by the journal's own
// renderer (its small Markdown dialect, web links only, no pictures), sized
// to its width; a click on a web link opens it.
#pragma once

#include <QTextDocument>

#include <memory>

#include "controller/link_text_item.h"

namespace zarp::native_island {

class TranscriptTextItem : public LinkTextItem {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY styleChanged)
  Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY styleChanged)
  Q_PROPERTY(bool light READ light WRITE setLight NOTIFY styleChanged)

 public:
  explicit TranscriptTextItem(QQuickItem* parent = nullptr);
  ~TranscriptTextItem() override;
  const QString& text() const { return text_; }
  void setText(const QString& text);
  double fontSize() const { return fontSize_; }
  void setFontSize(double size);
  bool light() const { return light_; }
  void setLight(bool light);

 signals:
  void styleChanged();

 protected:
  void geometryChange(const QRectF& next, const QRectF& old) override;
  QTextDocument* linkDocument() override { return doc_.get(); }
  void followLink(const QString& link) override;

 private:
  void render();
  void relayout();
  QString text_;
  double fontSize_ = 12.5;
  bool light_ = false;
  std::unique_ptr<QTextDocument> doc_;
};

}  // namespace zarp::native_island
