/*
 * Builds the annotation window with its toolbar and canvas, and turns clicks, keys and drags into
 * calls on one AnnotationModel that both widgets share. Toolbar buttons change the model alone;
 * its changed signal then leads to refresh(), which restyles the buttons, and to a repaint of the
 * canvas. Pointer positions go from widget to image coordinates before they reach AnnotationInput,
 * and painting maps the other way. Finished pictures leave through the exit callback given to the
 * constructor, while closing is announced by a signal so that the owner can delete the window.
 */
#include "capture/annotation_editor.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "shared/language.h"

namespace zarp::capture {

namespace {

using native_island::pick;

// The tools' pictures, drawn here (the island's symbol set has none of them).
QIcon tool_icon(AnnotationTool tool, const QColor& ink) {
  // Twice the 20 × 20 size at which the toolbar shows it, so the strokes stay sharp on a dense
  // screen. The coordinates below are in these 40 units.
  QPixmap pixmap(QSize(40, 40));
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (tool) {
    case AnnotationTool::arrow:
      p.drawLine(QPointF(10, 30), QPointF(29, 11));
      p.drawPolyline(QPolygonF({QPointF(17, 11), QPointF(29, 11), QPointF(29, 23)}));
      break;
    case AnnotationTool::rectangle: p.drawRoundedRect(QRectF(8, 11, 24, 18), 3, 3); break;
    case AnnotationTool::ellipse: p.drawEllipse(QRectF(9, 9, 22, 22)); break;
    case AnnotationTool::line: p.drawLine(QPointF(10, 30), QPointF(30, 10)); break;
    case AnnotationTool::text: {
      QFont f = QGuiApplication::font();
      f.setPixelSize(24);
      f.setWeight(QFont::DemiBold);
      p.setFont(f);
      p.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, QStringLiteral("T"));
      break;
    }
    case AnnotationTool::highlight:
      p.fillRect(QRectF(8, 24, 24, 7), QColor(255, 225, 0, 170));
      p.drawLine(QPointF(14, 22), QPointF(26, 10));
      p.drawLine(QPointF(19, 26), QPointF(31, 14));
      break;
    case AnnotationTool::pixelate:
      // Nine squares of 6.5 set 8 apart, which leaves gaps of 1.5. Where i + j is odd the square
      // gets full ink, which gives four strong and five pale ones in a checkerboard.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          p.fillRect(QRectF(9 + i * 8, 9 + j * 8, 6.5, 6.5),
                     (i + j) % 2 ? ink : QColor(ink.red(), ink.green(), ink.blue(), 110));
      break;
    case AnnotationTool::counter: {
      p.drawEllipse(QRectF(9, 9, 22, 22));
      QFont f = QGuiApplication::font();
      f.setPixelSize(14);
      f.setWeight(QFont::Bold);
      p.setFont(f);
      p.drawText(QRectF(9, 9, 22, 22), Qt::AlignCenter, QStringLiteral("1"));
      break;
    }
    case AnnotationTool::crop:
      p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(13, 27), QPointF(34, 27)}));
      p.drawPolyline(QPolygonF({QPointF(6, 13), QPointF(27, 13), QPointF(27, 34)}));
      break;
  }
  return QIcon(pixmap);
}

QIcon turn_icon(bool back, const QColor& ink) {
  QPixmap pixmap(QSize(40, 40));
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Redo is the undo picture mirrored: x becomes 40 - x, so the arrow tip at 12 lands on 28. The
  // transform has to be set before anything is drawn.
  if (!back) p.setTransform(QTransform(-1, 0, 0, 1, 40, 0));
  p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath path;
  path.moveTo(12, 16);
  path.lineTo(24, 16);
  // The arc starts at the top of its box, (24, 16), exactly where the line before it ended, and
  // turns clockwise to (24, 30). Moving the box without the two lines would add a stray joining
  // segment.
  path.arcTo(QRectF(16, 16, 16, 14), 90, -180);
  path.lineTo(14, 30);
  p.drawPath(path);
  p.drawPolyline(QPolygonF({QPointF(17, 11), QPointF(12, 16), QPointF(17, 21)}));
  return QIcon(pixmap);
}

QIcon swatch_icon(const QColor& color, bool chosen, const QColor& ink) {
  QPixmap pixmap(QSize(32, 32));
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(color);
  QColor ring = ink;
  ring.setAlphaF(chosen ? 0.9 : 0.15);
  const double w = chosen ? 4 : 2;
  p.setPen(QPen(ring, w));
  // The circle is inset by half the pen so that the ring stays inside the pixmap: a chosen swatch
  // has a pen of 4, a circle from 2 to 30 and an outer edge at 0 and 32.
  p.drawEllipse(QRectF(w / 2, w / 2, 32 - w, 32 - w));
  return QIcon(pixmap);
}

QIcon width_icon(double width, const QColor& ink) {
  QPixmap pixmap(QSize(48, 48));
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // The dot is a hint of the stroke, not its true size: widths 4, 7 and 11 give 12, 18 and 26
  // pixels, shown at half that because the button's icon size is 24 for a pixmap of 48.
  const double d = (width + 2) * 2;
  p.drawEllipse(QRectF(24 - d / 2, 24 - d / 2, d, d));
  return QIcon(pixmap);
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::VLine);
  line->setFixedHeight(20);
  line->setContentsMargins(6, 0, 6, 0);
  line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,40); margin: 0 6px;"));
  return line;
}

// The button is made without a parent; adding it to the toolbar's row gives it to the bar. It
// refuses focus so that a click on a tool or colour leaves the keyboard with the canvas or the
// open text field.
QToolButton* plain_button(QSize size) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setFixedSize(size);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

QString tool_label(AnnotationTool tool) {
  switch (tool) {
    case AnnotationTool::arrow: return pick("Arrow", "箭头");
    case AnnotationTool::rectangle: return pick("Rectangle", "矩形");
    case AnnotationTool::ellipse: return pick("Ellipse", "椭圆");
    case AnnotationTool::line: return pick("Line", "直线");
    case AnnotationTool::text: return pick("Text", "文字");
    case AnnotationTool::highlight: return pick("Highlight", "高亮");
    case AnnotationTool::pixelate: return pick("Pixelate", "马赛克");
    case AnnotationTool::counter: return pick("Counter", "序号");
    case AnnotationTool::crop: return pick("Crop", "裁剪");
  }
  return {};
}

QString color_name(const QColor& color) {
  // Runs parallel to annotationPalette(): entry i names colour i, so a change of order or length
  // there has to be repeated here. A colour outside the palette gets the general word at the end.
  static const std::pair<const char*, const char*> names[] = {
      {"Black", "黑色"}, {"Red", "红色"},  {"Orange", "橙色"}, {"Yellow", "黄色"}, {"Green", "绿色"},
      {"Teal", "青色"},  {"Blue", "蓝色"}, {"Purple", "紫色"}, {"Pink", "粉色"},   {"White", "白色"}};
  const auto& palette = annotationPalette();
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == color) return pick(names[i].first, names[i].second);
  return pick("Colour", "颜色");
}

AnnotationCanvas::AnnotationCanvas(AnnotationModel& model, QWidget* parent)
    : QWidget(parent), model_(model), input_(model) {
  // Move events are wanted just while a button is held, since mouseMoveEvent has nothing to do
  // without a draft.
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  QPointer<AnnotationCanvas> self(this);
  // Covers tool, colour and width changes as well as new marks and undo. update() merely schedules
  // a paint, so several changes in one event end in one repaint.
  connect(&model_, &AnnotationModel::changed, this, [self] {
    if (self) self->update();
  });
}

void AnnotationCanvas::paintEvent(QPaintEvent*) {
  // Drawn into an image of our own first: the window system's backing store
  // need not keep the multiply blend of the highlight.
  QImage frame(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  // The image holds device pixels, while painting goes on in widget units once the ratio is set. A
  // widget of 800 × 600 at ratio 2 gets 1600 × 1200 pixels, and the final drawImage at (0, 0)
  // covers the widget exactly.
  frame.setDevicePixelRatio(devicePixelRatioF());
  frame.fill(palette().color(QPalette::Window));
  paintFrame(frame);
  QPainter(this).drawImage(0, 0, frame);
}

// Paints in base-image pixels, the units marks are stored in. The translation comes before the
// scale, so the offset stays in widget units and is not itself scaled.
void AnnotationCanvas::paintFrame(QImage& frame) {
  QPainter p(&frame);
  const ImageLayout l = layout();
  p.translate(l.ox, l.oy);
  p.scale(l.s, l.s);
  std::vector<Annotation> marks = model_.marks();
  // The unfinished mark joins a copy of the list, so it shows on top during a drag without
  // entering the model or its undo history.
  if (input_.draft()) marks.push_back(*input_.draft());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The pixelated copy is requested on every paint; the model computes it the first time and then
  // returns the stored one.
  drawMarks(p, marks, model_.base(), model_.pixelated());
  std::optional<QRectF> crop = model_.crop();
  // A crop being dragged takes the place of the stored one, so the shade follows the pointer. The
  // draft is also in the marks list, where a crop draws nothing.
  if (input_.draft() && input_.draft()->tool == AnnotationTool::crop)
    crop = normalised(input_.draft()->from, input_.draft()->to);
  if (!crop) return;
  QPainterPath shade;
  // With the odd-even rule, points inside both rectangles count as outside: the picture is
  // darkened and the crop within it stays clear, with no need to cut the shade into strips.
  shade.setFillRule(Qt::OddEvenFill);
  shade.addRect(QRectF(QPointF(0, 0), QSizeF(model_.base().size())));
  shade.addRect(*crop);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.fillPath(shade, QColor(0, 0, 0, 128));
  // The painter's scale multiplies pen widths too. Dividing by it keeps the border two units wide
  // on screen: at scale 0.5 the pen is 4 and appears as 2.
  p.setPen(QPen(Qt::white, 2 / l.s));
  p.setBrush(Qt::NoBrush);
  p.drawRect(*crop);
}

void AnnotationCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Text still being typed becomes a mark before the new press is handled, so one click both ends
  // the old entry and starts the next action.
  commitText();
  // The press returns a point when a text field should open there; with no point there is no field
  // to open.
  if (auto at = input_.press(layout().toImage(e->position()))) openText(*at);
  update();
}

void AnnotationCanvas::mouseMoveEvent(QMouseEvent* e) {
  // A move can arrive with a button held although the press began no mark, for example with the
  // right button.
  if (!input_.draft()) return;
  input_.drag(layout().toImage(e->position()), e->modifiers() & Qt::ShiftModifier);
  update();
}

void AnnotationCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  input_.release();
  update();
}

// Places a line edit over the picture. The point is in image pixels and is mapped to widget units
// here, the reverse of toImage() in the mouse handlers.
void AnnotationCanvas::openText(QPointF at) {
  const ImageLayout l = layout();
  auto* field = new QLineEdit(this);
  field->setGeometry(qRound(l.ox + at.x() * l.s), qRound(l.oy + at.y() * l.s - 4), 240, 30);
  QFont font = field->font();
  // Scaled like the picture, so that typed text matches the finished mark: width 7 means 30 image
  // pixels, which is 15 on screen at scale 0.5. The lower bound is there because Qt rejects a
  // pixel size of zero.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(l.s * text_font_size(model_.width)))));
  font.setWeight(QFont::DemiBold);
  field->setFont(font);
  field->setFrame(false);
  field->setAttribute(Qt::WA_MacShowFocusRect, false);
  field->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(model_.color.name()));
  field->setPlaceholderText(pick("Type text", "输入文字"));
  // The click position travels in the object name. commitText() reads it back and passes it on
  // with the text, so no separate member has to be kept in step with the field.
  field->setObjectName(point_identifier(at));
  connect(field, &QLineEdit::returnPressed, this, [this] { commitText(); });
  field->show();
  field->setFocus();
  editor_ = field;
}

void AnnotationCanvas::commitText() {
  if (!editor_) return;
  QLineEdit* field = editor_;
  // Cleared before the field is hidden and the text handed over, so a nested call finds no editor
  // and returns instead of committing the same text twice.
  editor_.clear();
  const QString text = field->text(), identifier = field->objectName();
  field->hide();
  // Return reaches this method through the field's own signal. Deleting it at once would destroy
  // the sender while it is still emitting.
  field->deleteLater();
  input_.commitText(text, identifier);
  // With focus on the canvas, keys it does not handle, Escape among them, travel up to the window.
  setFocus();
}

// The button vectors are filled in the order of the tables they come from, which refresh() relies
// on when it indexes both. The undo and redo buttons must exist before the first refresh(), as it
// uses them without a check.
AnnotationWindow::AnnotationWindow(QImage image, Exit exit) : model_(std::move(image)), exit_(std::move(exit)) {
  setWindowTitle(pick("Annotate", "标注"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // Closing hides the window and keeps the object alive; the listener of closed() decides when it
  // is deleted.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget;
  bar->setFixedHeight(44);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(4);
  const QColor ink = palette().color(QPalette::WindowText);
  for (AnnotationTool tool : kAnnotationTools) {
    auto* button = plain_button(QSize(30, 28));
    button->setIcon(tool_icon(tool, ink));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tool_label(tool));
    button->setAccessibleName(tool_label(tool));
    connect(button, &QToolButton::clicked, this, [this, tool] { model_.setTool(tool); });
    tools_.push_back(button);
    row->addWidget(button);
  }
  row->addWidget(divider());
  for (const QColor& color : annotationPalette()) {
    auto* button = plain_button(QSize(22, 22));
    button->setIconSize(QSize(16, 16));
    button->setAccessibleName(color_name(color));
    connect(button, &QToolButton::clicked, this, [this, color] { model_.setColor(color); });
    colors_.push_back(button);
    row->addWidget(button);
  }
  row->addWidget(divider());
  for (double width : kAnnotationWidths) {
    auto* button = plain_button(QSize(24, 24));
    button->setIcon(width_icon(width, ink));
    button->setIconSize(QSize(24, 24));
    button->setAccessibleName(pick("Width %1", "粗细 %1").arg(static_cast<int>(width)));
    connect(button, &QToolButton::clicked, this, [this, width] { model_.setWidth(width); });
    widths_.push_back(button);
    row->addWidget(button);
  }
  row->addStretch(1);
  undo_ = plain_button(QSize(30, 28));
  undo_->setIcon(turn_icon(true, ink));
  undo_->setIconSize(QSize(20, 20));
  undo_->setToolTip(pick("Undo", "撤销") + QStringLiteral("  Ctrl+Z"));
  undo_->setAccessibleName(pick("Undo", "撤销"));
  connect(undo_, &QToolButton::clicked, this, [this] { model_.undoStep(); });
  redo_ = plain_button(QSize(30, 28));
  redo_->setIcon(turn_icon(false, ink));
  redo_->setIconSize(QSize(20, 20));
  redo_->setToolTip(pick("Redo", "重做") + QStringLiteral("  Ctrl+Shift+Z"));
  redo_->setAccessibleName(pick("Redo", "重做"));
  connect(redo_, &QToolButton::clicked, this, [this] { model_.redoStep(); });
  row->addWidget(undo_);
  row->addWidget(redo_);
  row->addWidget(divider());
  // The helper captures by reference and lasts as long as the constructor. The click handler
  // inside it outlives that, so it copies the exit kind instead.
  auto add_exit = [&](const QString& title, AnnotationExit which, bool prominent) {
    auto* button = new QPushButton(title);
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefault(prominent);
    if (prominent)
      button->setStyleSheet(QStringLiteral(
          "QPushButton { background: palette(highlight); color: palette(highlighted-text); border-radius: 5px; "
          "padding: 3px 12px; }"));
    connect(button, &QPushButton::clicked, this, [this, which] { finish(which); });
    row->addWidget(button);
  };
  add_exit(pick("Copy", "复制"), AnnotationExit::copy, false);
  add_exit(pick("Save", "保存"), AnnotationExit::save, false);
  add_exit(pick("Done", "完成"), AnnotationExit::done, true);
  column->addWidget(bar);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,40);"));
  column->addWidget(line);
  canvas_ = new AnnotationCanvas(model_, this);
  // The canvas alone has a stretch factor, so it takes the height that the fixed toolbar and the
  // line leave over.
  column->addWidget(canvas_, 1);
  auto shortcut = [this](QKeySequence keys, std::function<void()> run) {
    auto* s = new QShortcut(keys, this);
    connect(s, &QShortcut::activated, this, std::move(run));
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { model_.undoStep(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { model_.redoStep(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { finish(AnnotationExit::copy); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { finish(AnnotationExit::save); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { finish(AnnotationExit::done); });
  connect(&model_, &AnnotationModel::changed, this, [this] { refresh(); });
  // No change has been signalled yet, so the first look of the buttons has to be set by hand.
  refresh();
  // The main screen's available area (1400 × 900 without one) at its scale.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1400, 900);
  const double scale = screen ? screen->devicePixelRatio() : 2;
  const QSizeF size = editor_window_size(model_.base().size(), scale, QSizeF(visible.size()));
  resize(size.toSize());
  // Has to follow resize(), because width() and height() are read to centre the window in the
  // available area.
  move(visible.center() - QPoint(width() / 2, height() / 2));
}

// Works out the whole toolbar state from the model rather than from what changed, so undo, a click
// and a call from outside all end in the same look.
void AnnotationWindow::refresh() {
  const QColor accent = palette().color(QPalette::Highlight);
  QColor selected = accent;
  selected.setAlphaF(0.18);
  // The colour is written with its alpha first (#AARRGGBB). The default name() drops the alpha and
  // would give a solid accent behind the icon; 0.18 becomes 2e.
  const QString on = QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }")
                         .arg(selected.name(QColor::HexArgb));
  const QString off = QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 6px; }");
  const QColor ink = palette().color(QPalette::WindowText);
  for (size_t i = 0; i < tools_.size(); ++i) {
    const bool chosen = kAnnotationTools[i] == model_.tool;
    tools_[i]->setStyleSheet(chosen ? on : off);
    // The ink is painted into the pixmap and a style sheet cannot recolour it, so the icon is
    // drawn anew for the chosen and unchosen state.
    tools_[i]->setIcon(tool_icon(kAnnotationTools[i], chosen ? accent : ink));
  }
  for (size_t i = 0; i < colors_.size(); ++i)
    colors_[i]->setIcon(swatch_icon(annotationPalette()[i], annotationPalette()[i] == model_.color, ink));
  // Exact comparison of doubles works because the buttons pass values from this same table. A
  // width set from elsewhere that is not in it leaves all three unmarked.
  for (size_t i = 0; i < widths_.size(); ++i)
    widths_[i]->setStyleSheet(kAnnotationWidths[i] == model_.width ? on : off);
  undo_->setEnabled(model_.canUndo());
  redo_->setEnabled(model_.canRedo());
}

// The exit may delete the window, hence the guarded pointer before close(). Copy and Save leave
// the editor open for more work. The callback can also receive no picture, when render() has none
// to give.
void AnnotationWindow::finish(AnnotationExit exit) {
  QPointer<AnnotationWindow> self(this);
  exit_(model_.render(), exit);
  if (self && exit == AnnotationExit::done) close();
}

void AnnotationWindow::keyPressEvent(QKeyEvent* e) {
  // Goes straight to close() without calling the exit, so the listener of closed() learns of it
  // but gets no picture.
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

void AnnotationWindow::closeEvent(QCloseEvent* e) {
  // The base class handles the event first. Escape, Done and the window's own close button all
  // come through here, so closed() is the one place to react to the end of editing.
  QWidget::closeEvent(e);
  emit closed();
}

}  // namespace zarp::capture
