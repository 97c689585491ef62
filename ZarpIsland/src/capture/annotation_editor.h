// The annotation editor: a window with a one-row toolbar (tools, colours,
// widths, undo, redo, Copy, Save, Done) over a canvas that shows the
// screenshot with its marks and takes the pointer and typed text. Control
// stands for Command in the shortcuts (Ctrl+Z, Ctrl+Shift+Z, Ctrl+C,
// Ctrl+S, Ctrl+Return); Escape closes without handing anything back.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "capture/annotation_canvas.h"
#include "capture/annotation_model.h"

class QToolButton;

namespace zarp::capture {

enum class AnnotationExit { copy, save, done };

class AnnotationCanvas : public QWidget {
 public:
  explicit AnnotationCanvas(AnnotationModel& model, QWidget* parent = nullptr);
  ImageLayout layout() const { return image_layout(QSizeF(size()), model_.base().size()); }
  // Ends typing in progress (a click anywhere, or Return).
  void commitText();
  QLineEdit* textField() const { return editor_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void openText(QPointF imagePoint);
  void paintFrame(QImage& frame);

  AnnotationModel& model_;
  AnnotationInput input_;
  QPointer<QLineEdit> editor_;
};

class AnnotationWindow : public QWidget {
  Q_OBJECT
 public:
  using Exit = std::function<void(std::optional<QImage>, AnnotationExit)>;
  AnnotationWindow(QImage image, Exit exit);
  AnnotationModel& model() { return model_; }
  AnnotationCanvas* canvas() const { return canvas_; }
  // Renders the image and hands it to the exit; Done then closes.
  void finish(AnnotationExit exit);

 signals:
  void closed();

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  void refresh();

  AnnotationModel model_;
  Exit exit_;
  AnnotationCanvas* canvas_ = nullptr;
  std::vector<QToolButton*> tools_, colors_, widths_;
  QToolButton *undo_ = nullptr, *redo_ = nullptr;
};

// The toolbar's texts, in the island's language.
QString tool_label(AnnotationTool tool);
QString color_name(const QColor& color);

}  // namespace zarp::capture
