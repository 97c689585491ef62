/*
 * Builds the two frameless windows of a screen recording: RecordingBar for the choices before it
 * and RecordingControls for the time and buttons during it. Both refer to the caller's
 * RecordingOptions, which must outlive them, and bring themselves up to date in refresh() when it
 * signals a change. The bar's switches write to the options and are then redrawn from them, so the
 * options and not the buttons hold the state. Starting, stopping and the like go out through the
 * callbacks in Actions.
 */
#include "capture/recording_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "capture/recording_overlays.h"
#include "clipboard/shelf_model.h"
#include "controller/x11_windows.h"
#include "shared/language.h"

namespace zarp::capture {

namespace {

using native_island::pick;

enum class Symbol { mic, display, video, clicks, keys, expand, shrink, crop, sliders, stop, restart, trash };

// Draws the symbol with lines on a transparent canvas of 40 × 40, and the coordinates below are in
// that square. The buttons show it smaller through their icon size. `ink` colours strokes and
// fillings alike, so a dimmed or red variant needs no drawing of its own.
QIcon symbol_icon(Symbol s, QColor ink = Qt::white) {
  QPixmap pixmap(QSize(40, 40));
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  switch (s) {
    case Symbol::mic:
      p.drawRoundedRect(QRectF(15, 6, 10, 18), 5, 5);
      // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
      // starts at 200° and runs 140° through the bottom, which makes the cradle under the
      // microphone.
      p.drawArc(QRectF(10, 12, 20, 18), 200 * 16, 140 * 16);
      p.drawLine(QPointF(20, 30), QPointF(20, 35));
      break;
    case Symbol::display:
      p.drawRoundedRect(QRectF(6, 8, 28, 19), 3, 3);
      p.drawLine(QPointF(15, 33), QPointF(25, 33));
      p.drawLine(QPointF(20, 27), QPointF(20, 33));
      break;
    case Symbol::video:
      p.drawRoundedRect(QRectF(5, 11, 21, 18), 4, 4);
      p.drawPolygon(QPolygonF({QPointF(28, 17), QPointF(35, 13), QPointF(35, 27), QPointF(28, 23)}));
      break;
    case Symbol::clicks:
      p.drawPolygon(QPolygonF({QPointF(16, 14), QPointF(30, 22), QPointF(23, 24), QPointF(20, 31)}));
      p.drawLine(QPointF(12, 10), QPointF(9, 7));
      p.drawLine(QPointF(16, 8), QPointF(16, 4));
      p.drawLine(QPointF(11, 15), QPointF(6, 15));
      break;
    case Symbol::keys: {
      p.drawRoundedRect(QRectF(6, 6, 28, 28), 6, 6);
      QFont f;
      f.setPixelSize(18);
      p.setFont(f);
      p.drawText(QRectF(6, 6, 28, 28), Qt::AlignCenter, QString::fromUtf8("⌘"));
      break;
    }
    case Symbol::expand:
    case Symbol::shrink: {
      const bool out = s == Symbol::expand;
      const QPointF a = out ? QPointF(8, 8) : QPointF(17, 17), b = out ? QPointF(17, 17) : QPointF(8, 8);
      p.drawLine(a, b);
      p.drawPolyline(QPolygonF({a + QPointF(0, 8), a, a + QPointF(8, 0)}));
      const QPointF c = out ? QPointF(32, 32) : QPointF(23, 23), d = out ? QPointF(23, 23) : QPointF(32, 32);
      p.drawLine(c, d);
      p.drawPolyline(QPolygonF({c - QPointF(0, 8), c, c - QPointF(8, 0)}));
      break;
    }
    case Symbol::crop:
      p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(13, 27), QPointF(34, 27)}));
      p.drawPolyline(QPolygonF({QPointF(6, 13), QPointF(27, 13), QPointF(27, 34)}));
      break;
    case Symbol::sliders:
      for (int i = 0; i < 3; ++i) {
        // Three bars at x = 10, 20 and 30, with their knobs stepping down at y = 12, 20 and 28.
        const double x = 10 + i * 10;
        p.drawLine(QPointF(x, 7), QPointF(x, 33));
        p.setBrush(ink);
        p.drawEllipse(QPointF(x, 12 + i * 8), 3, 3);
      }
      break;
    case Symbol::stop:
      p.setBrush(ink);
      p.drawRoundedRect(QRectF(11, 11, 18, 18), 3, 3);
      break;
    case Symbol::restart:
      // From 100° on for 290°, which leaves 70° of the circle open for the arrow.
      p.drawArc(QRectF(9, 9, 22, 22), 100 * 16, 290 * 16);
      p.drawPolyline(QPolygonF({QPointF(9, 8), QPointF(16, 9), QPointF(14, 16)}));
      break;
    case Symbol::trash:
      p.drawLine(QPointF(8, 11), QPointF(32, 11));
      p.drawRect(QRectF(16, 6, 8, 5));
      p.drawPolygon(QPolygonF({QPointF(11, 11), QPointF(13, 34), QPointF(27, 34), QPointF(29, 11)}));
      break;
  }
  return QIcon(pixmap);
}

// The button has no text, so the tip also serves as its name for screen readers. It takes no
// focus, so a click leaves the keyboard where it was, for instance in a size field.
QToolButton* symbol_button(Symbol s, QSize frame, int icon, const QString& tip) {
  auto* b = new QToolButton;
  b->setIcon(symbol_icon(s));
  b->setIconSize(QSize(icon, icon));
  b->setFixedSize(frame);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  return b;
}

QFrame* line(bool vertical) {
  auto* l = new QFrame;
  l->setFixedSize(vertical ? QSize(1, 40) : QSize(256, 1));
  l->setStyleSheet(QStringLiteral("background: rgba(255,255,255,26);"));
  return l;
}

// `white` is a grey level from 0 to 1, so 0.2 is rgb(51, 51, 51). The half-pixel inset puts the
// one-pixel border on whole pixels inside `r`, where it is neither blurred on the straight sides
// nor cut off at the edge.
void paint_card(QPainter& p, const QRectF& r, double radius, double white, double opacity, double border) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(path, QColor::fromRgbF(white, white, white, opacity));
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, border), 1));
  p.drawPath(path);
}

}  // namespace

RecordingBar::RecordingBar(RecordingOptions& options, Actions actions)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      options_(options),
      actions_(std::move(actions)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Set on the window, these rules reach its child widgets as well; a child's own style sheet
  // overrides them where both speak.
  setStyleSheet(
      QStringLiteral("QWidget { color: white; } QToolButton { border: none; }"
                     "QLineEdit { background: rgba(255,255,255,26); border: none; border-radius: 7px;"
                     " color: white; font-size: 13px; font-weight: 500; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The settings card: size row and switch row.
  auto* settings = new QWidget;
  settings->setObjectName("card");
  auto* settingsColumn = new QVBoxLayout(settings);
  settingsColumn->setContentsMargins(0, 0, 0, 0);
  settingsColumn->setSpacing(0);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->setSpacing(0);
  auto* menuButton = symbol_button(Symbol::sliders, QSize(50, 40), 17, pick("Recording settings", "录制设置"));
  // The menu is built anew at each click, so its check marks show the options as they are now.
  // exec() returns only when the menu has closed, so a local QMenu lives long enough.
  connect(menuButton, &QToolButton::clicked, this, [this, menuButton] {
    QMenu menu;
    QAction* pointer = menu.addAction(pick("Show Pointer", "录制鼠标指针"));
    pointer->setCheckable(true);
    // Checked before `toggled` is connected, so that showing the present state does not write it
    // back to the options.
    pointer->setChecked(options_.cursor());
    connect(pointer, &QAction::toggled, this, [this](bool on) { options_.setCursor(on); });
    menu.addSection(pick("Frame Rate", "帧率"));
    for (int fps : {60, 30}) {
      QAction* a = menu.addAction(QStringLiteral("%1 fps").arg(fps));
      a->setCheckable(true);
      a->setChecked(options_.fps() == fps);
      // `triggered` comes for the user's choice only, not for setChecked. Choosing the rate that
      // is already checked just sets it again.
      connect(a, &QAction::triggered, this, [this, fps] { options_.setFps(fps); });
    }
    menu.exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
  });
  sizeRow->addWidget(menuButton);
  sizeRow->addWidget(line(true));
  auto* group = new QHBoxLayout;
  group->setSpacing(6);
  group->setAlignment(Qt::AlignCenter);
  width_ = new QLineEdit;
  height_ = new QLineEdit;
  for (QLineEdit* field : {width_, height_}) {
    field->setFixedSize(46, 26);
    field->setAlignment(Qt::AlignCenter);
    // Return in either field commits both; merely leaving a field changes nothing in the options.
    connect(field, &QLineEdit::returnPressed, this, [this] { commitSize(); });
  }
  width_->setAccessibleName(pick("Width", "宽度"));
  height_->setAccessibleName(pick("Height", "高度"));
  auto* times = new QLabel(QStringLiteral("×"));
  times->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 13px; font-weight: 600;"));
  full_ = symbol_button(Symbol::expand, QSize(26, 26), 14, pick("Record the whole screen", "录制整个屏幕"));
  // Called without a test, as are reselect, resize and start, so the owner of the bar has to fill
  // these in. Of the bar's callbacks only cancel may be left empty.
  connect(full_, &QToolButton::clicked, this, [this] { actions_.fullScreen(); });
  group->addWidget(width_);
  group->addWidget(times);
  group->addWidget(height_);
  group->addWidget(full_);
  sizeRow->addLayout(group, 1);
  sizeRow->addWidget(line(true));
  auto* again = symbol_button(Symbol::crop, QSize(50, 40), 17, pick("Choose the area again", "重新选择区域"));
  connect(again, &QToolButton::clicked, this, [this] { actions_.reselect(); });
  sizeRow->addWidget(again);
  settingsColumn->addLayout(sizeRow);
  settingsColumn->addWidget(line(false));
  auto* switches = new QHBoxLayout;
  switches->setSpacing(0);
  // The order is a contract: the switch on `i` below, the array in refresh() and the camera's
  // index 2 all count on it. A new switch has to be added in each of these places, and the loop's
  // 5 raised.
  const std::pair<Symbol, QString> cells[] = {{Symbol::mic, pick("Microphone", "麦克风")},
                                              {Symbol::display, pick("System audio", "系统声音")},
                                              {Symbol::video, pick("Camera", "摄像头")},
                                              {Symbol::clicks, pick("Show clicks", "显示点击")},
                                              {Symbol::keys, pick("Show keystrokes", "显示按键")}};
  for (int i = 0; i < 5; ++i) {
    if (i > 0) switches->addWidget(line(true));
    auto* cell = symbol_button(cells[i].first, QSize(50, 40), 17, cells[i].second);
    cell->setCheckable(true);
    // `clicked` is sent for the user's click but not for setChecked, so refresh() can set the
    // buttons without changing the options again. The handler turns the option's value round
    // instead of taking the button's, so the option decides even if the two differed.
    connect(cell, &QToolButton::clicked, this, [this, i] {
      switch (i) {
        case 0: options_.setMicrophone(!options_.microphone()); break;
        case 1: options_.setSystemAudio(!options_.systemAudio()); break;
        case 2: options_.setCamera(!options_.camera()); break;
        case 3: options_.setClicks(!options_.clicks()); break;
        default: options_.setKeys(!options_.keys()); break;
      }
    });
    cells_.push_back(cell);
    switches->addWidget(cell);
  }
  // No camera on this system: its switch is shown unavailable.
  if (!camera_available()) {
    // Looked up once, when the bar is built, so a camera plugged in later does not enable this
    // switch. refresh() reads the enabled state to decide whether the camera can be shown as on.
    cells_[2]->setEnabled(false);
    cells_[2]->setIcon(symbol_icon(Symbol::video, QColor(255, 255, 255, 70)));
    cells_[2]->setToolTip(pick("Camera: none found", "摄像头：没有找到"));
  }
  settingsColumn->addLayout(switches);
  column->addWidget(settings);
  // The start card.
  auto* startCard = new QWidget;
  startCard->setObjectName("card");
  auto* startColumn = new QVBoxLayout(startCard);
  startColumn->setContentsMargins(0, 0, 0, 0);
  startColumn->setSpacing(0);
  // Builds one row of the start card. The button has no text of its own: mark, title and shortcut
  // are labels laid out inside it. The key shown is only a label, and the keystroke itself is
  // handled in keyPressEvent.
  auto start_row = [this](bool gif, const QString& title, const QString& key) {
    auto* b = new QPushButton;
    b->setFixedSize(256, 40);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(14, 0, 14, 0);
    auto* mark = new QLabel(gif ? QStringLiteral("GIF") : QString());
    if (gif) mark->setFixedHeight(15);
    if (gif)
      mark->setStyleSheet(
          QStringLiteral("background: white; color: black; border-radius: 3px; padding: 0 4px;"
                         " font-size: 10px; font-weight: 900;"));
    else mark->setPixmap(symbol_icon(Symbol::video).pixmap(18, 18));
    auto* text = new QLabel(title);
    text->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 500;"));
    auto* shortcut = new QLabel(key);
    shortcut->setStyleSheet(QStringLiteral("font-size: 13px; color: rgba(255,255,255,150);"));
    row->addWidget(mark);
    row->addWidget(text);
    row->addStretch(1);
    row->addWidget(shortcut);
    // `gif` is captured by value, since the click comes long after this call has returned.
    connect(b, &QPushButton::clicked, this, [this, gif] { actions_.start(gif); });
    return b;
  };
  startColumn->addWidget(start_row(true, pick("Record GIF", "录制 GIF"), QString::fromUtf8("⌥↩")));
  startColumn->addWidget(line(false));
  startColumn->addWidget(start_row(false, pick("Record Video", "录制视频"), QString::fromUtf8("↩")));
  column->addWidget(startCard);
  notice_ = new QLabel;
  notice_->setWordWrap(true);
  notice_->setFixedWidth(256);
  notice_->setContentsMargins(8, 8, 8, 8);
  notice_->setStyleSheet(
      QStringLiteral("color: orange; font-size: 11px; background: rgb(51,51,51);"
                     " border: 1px solid rgba(255,255,255,36); border-radius: 18px;"));
  column->addWidget(notice_);
  setFixedWidth(256);
  connect(&options_, &RecordingOptions::changed, this, [this] {
    // Queued, so the refresh runs from the event loop after the handler that changed the option
    // has returned, such as a switch's click. With `this` as the context, a refresh still waiting
    // is dropped when the bar is destroyed.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
  });
  syncSizeFields();
  refresh();
}

namespace {

// Without a compositing manager a window cannot be see-through: it is cut to
// its rounded cards, so no black corners show around them.
void cut_to_cards(QWidget* window, const std::vector<QRectF>& cards, double radius) {
  // With a compositor the translucent background is enough and keeps the smooth edges; a mask
  // consists of whole pixels and would make the corners jagged.
  if (native_island::compositing_manager_running()) return;
  QPainterPath path;
  for (const QRectF& card : cards) path.addRoundedRect(card, radius, radius);
  // What lies outside the mask is neither shown nor takes the mouse, the gap between two cards
  // included.
  window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace

void RecordingBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  std::vector<QRectF> cards;
  // The cards are found by the object name "card" that the constructor gave them, here and in
  // paintEvent. The mask has to be made again at each resize, as it follows their geometry.
  for (QWidget* card : findChildren<QWidget*>("card")) cards.emplace_back(card->geometry());
  cut_to_cards(this, cards, 18);
}

void RecordingBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (QWidget* card : findChildren<QWidget*>("card")) paint_card(p, QRectF(card->geometry()), 18, 0.2, 0.97, 0.14);
}

void RecordingBar::refresh() {
  // In the order of `cells_`. A camera that is on in the options but was not found shows as off,
  // while the option keeps its value.
  const bool on[] = {options_.microphone(), options_.systemAudio(), options_.camera() && cells_[2]->isEnabled(),
                     options_.clicks(), options_.keys()};
  for (size_t i = 0; i < cells_.size(); ++i) {
    cells_[i]->setChecked(on[i]);
    cells_[i]->setStyleSheet(on[i] ? QStringLiteral("QToolButton { background: rgba(255,255,255,26); border: none; }")
                                   : QStringLiteral("QToolButton { background: transparent; border: none; }"));
  }
  full_->setIcon(symbol_icon(options_.fullScreen ? Symbol::shrink : Symbol::expand));
  full_->setToolTip(options_.fullScreen ? pick("Back to the area", "回到所选区域")
                                        : pick("Record the whole screen", "录制整个屏幕"));
  full_->setStyleSheet(
      QStringLiteral("QToolButton { background: rgba(255,255,255,%1); border: none; border-radius: 6px; }")
          .arg(options_.fullScreen ? 56 : 26));
  notice_->setVisible(options_.notice.has_value());
  if (options_.notice) notice_->setText(*options_.notice);
  // While either field has the focus both keep their text; otherwise a change made elsewhere would
  // overwrite a size being typed.
  if (!width_->hasFocus() && !height_->hasFocus()) syncSizeFields();
  // The notice comes and goes, and the window's height follows it; the width is fixed at 256.
  adjustSize();
  update();
}

void RecordingBar::syncSizeFields() {
  width_->setText(QString::number(options_.width));
  height_->setText(QString::number(options_.height));
}

void RecordingBar::commitSize() {
  // Both fields have to parse. If one does not, neither is used, and syncSizeFields() puts the
  // options' size back into both.
  const auto w = parse_size_field(width_->text()), h = parse_size_field(height_->text());
  if (w && h) {
    actions_.resize(*w, *h);
    // Takes the focus off the fields, so that the next refresh may write the resulting size into
    // them.
    setFocus();
    return;
  }
  syncSizeFields();
}

void RecordingBar::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !width_->hasFocus() && !height_->hasFocus()) {
    // Alt makes it a GIF, plain Return a video, matching the keys shown on the two start rows.
    actions_.start(e->modifiers() & Qt::AltModifier);
    return;
  }
  // Escape cancels even from a size field being edited.
  if (e->key() == Qt::Key_Escape) {
    if (actions_.cancel) actions_.cancel();
    return;
  }
  QWidget::keyPressEvent(e);
}

RecordingControls::RecordingControls(RecordingOptions& options, Actions actions)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      options_(options),
      actions_(std::move(actions)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The card of 255 × 46 painted at (6, 6) with its margins: 6 + 255 + 6 = 267 and 6 + 46 + 7 =
  // 59. The layout's margins, paintEvent and showEvent use the same figures, so they have to
  // change together.
  setFixedSize(267, 59);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6 + 14, 6, 6 + 14, 7);
  row->setSpacing(10);
  auto* grip = new QLabel(QString::fromUtf8("≡"));
  grip->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 11px;"));
  auto* dot = new QLabel;
  dot->setFixedSize(9, 9);
  dot->setStyleSheet(QStringLiteral("background: rgb(255,59,48); border-radius: 4px;"));
  status_ = new QLabel;
  status_->setMinimumWidth(44);
  row->addWidget(grip);
  row->addWidget(dot);
  row->addWidget(status_);
  row->addStretch(1);
  // The callbacks are copied out of `actions_` here and again by connect(), since this array ends
  // with the constructor. Changing `actions_` later would not reach the buttons.
  const struct {
    Symbol symbol;
    QColor colour;
    QString name;
    std::function<void()> run;
  } buttons[] = {{Symbol::stop, QColor(255, 59, 48), pick("Stop · Esc", "停止 · Esc"), actions_.stop},
                 {Symbol::restart, Qt::white, pick("Restart", "重新录制"), actions_.restart},
                 {Symbol::trash, Qt::white, pick("Delete", "删除"), actions_.remove}};
  for (const auto& b : buttons) {
    auto* button = new QToolButton;
    button->setIcon(symbol_icon(b.symbol, b.colour));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(30, 30);
    button->setAccessibleName(b.name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QToolButton { background: rgba(255,255,255,26); border: none; border-radius: 15px; }"));
    const QString name = b.name;
    // The buttons show no tooltip; their name appears in the status label instead. eventFilter
    // sees the pointer enter and leave, and reads from the property which button it was.
    button->installEventFilter(this);
    button->setProperty("hintName", name);
    connect(button, &QToolButton::clicked, this, b.run);
    row->addWidget(button);
  }
  // Called directly and not queued as in the bar, because this refresh only changes the text and
  // style of a label that takes no part in any click.
  connect(&options_, &RecordingOptions::changed, this, [this] { refresh(); });
  refresh();
}

// A hint goes before the time. When duration_text has no text for the seconds, "0:00" is shown.
QString RecordingControls::statusText() const {
  if (hint_) return *hint_;
  return QString::fromStdString(clip::duration_text(options_.seconds).value_or("0:00"));
}

void RecordingControls::setHint(std::optional<QString> hint) {
  hint_ = std::move(hint);
  refresh();
}

// Clears the hint only if it is still this button's. Should the pointer's arrival at Restart be
// reported before its leaving Stop, the hint for Restart stays.
void RecordingControls::clearHint(const QString& name) {
  if (hint_ == name) hint_.reset();
  refresh();
}

void RecordingControls::refresh() {
  status_->setText(statusText());
  // A hint is longer than a time, so it is set in 12 pixels instead of 14.
  status_->setStyleSheet(QStringLiteral("color: white; font-weight: 600; font-size: %1px;").arg(hint_ ? 12 : 14));
}

bool RecordingControls::eventFilter(QObject* watched, QEvent* event) {
  const QString name = watched->property("hintName").toString();
  if (event->type() == QEvent::Enter) setHint(name);
  else if (event->type() == QEvent::Leave) clearHint(name);
  // The base class lets the event pass, so the button still gets its own enter and leave events.
  return QWidget::eventFilter(watched, event);
}

void RecordingControls::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint_card(p, QRectF(6, 6, 255, 46), 14, 0.14, 0.96, 0.12);
}

void RecordingControls::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The size is fixed, so cutting the window when it is shown is enough; the bar, whose cards can
  // move, does it at each resize.
  cut_to_cards(this, {QRectF(6, 6, 255, 46)}, 14);
}

void RecordingControls::keyPressEvent(QKeyEvent* e) {
  // Escape runs the same callback as the Stop button, as that button's hint says; it does not
  // delete.
  if (e->key() == Qt::Key_Escape && actions_.stop) {
    actions_.stop();
    return;
  }
  QWidget::keyPressEvent(e);
}

void RecordingControls::mousePressEvent(QMouseEvent* e) {
  // Makes this the active window, so that Escape reaches keyPressEvent after a click on it.
  activateWindow();
  // The pointer's distance from the window's corner, kept for the drag. Pressed at (510, 320) with
  // the window at (500, 300) it is (10, 20), so a pointer at (600, 400) puts the window at (590,
  // 380).
  grabbedAt_ = e->globalPosition().toPoint() - pos();
}

void RecordingControls::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) move(e->globalPosition().toPoint() - grabbedAt_);
}

}  // namespace zarp::capture
