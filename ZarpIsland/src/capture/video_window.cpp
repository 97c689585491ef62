/*
 * Plays a movie in a window with a trimming row, and makes trimmed copies and GIFs on detached
 * threads. load() sets file_, duration_ and the player's source, then resets the range control,
 * whose fractions become seconds by multiplying with duration_. The threads work on copies of the
 * path and post their results through qApp to the GUI thread, where a QPointer tells whether the
 * window still exists. A trimmed movie replaces file_, so later copies, saves and exports use it.
 */
#include "capture/video_window.h"

#include <QAudioOutput>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <cmath>
#include <thread>

#include "capture/capture_files.h"
#include "capture/movie_exports.h"
#include "capture/recording_options.h"
#include "shared/language.h"

namespace zarp::capture {

namespace {
using native_island::pick;
}

RangeControl::RangeControl(QWidget* parent) : QWidget(parent) { setFixedHeight(28); }

// Clamping low first and then high against it keeps 0 <= low_ <= high_ <= 1: (0.7, 0.4) becomes
// (0.7, 0.7). The callback runs even when the values stay the same, which load() needs to refresh
// the times for a new duration.
void RangeControl::setRange(double low, double high) {
  low_ = std::clamp(low, 0.0, 1.0);
  high_ = std::clamp(high, low_, 1.0);
  update();
  changed(low_, high_);
}

// The inverse of the mapping in paintEvent, with the same 8-pixel inset on both sides, so both
// must change together. At a width of 216 the track spans 200, and x = 58 gives 0.25. The lower
// bound of 1 keeps a very narrow widget from dividing by zero.
double RangeControl::at(double x) const { return std::clamp((x - 8) / std::max(1.0, width() - 16.0), 0.0, 1.0); }

void RangeControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double left = 8, span = width() - 16;
  p.fillRect(QRectF(left, 10, span, 8), QColor(255, 255, 255, 40));
  const QRectF kept(left + low_ * span, 4, (high_ - low_) * span, 20);
  p.setPen(QPen(QColor(255, 204, 0), 3));
  p.setBrush(QColor(255, 204, 0, 50));
  p.drawRoundedRect(kept, 4, 4);
  p.setBrush(QColor(255, 204, 0));
  p.drawRoundedRect(QRectF(kept.left() - 4, 2, 8, 24), 3, 3);
  p.drawRoundedRect(QRectF(kept.right() - 4, 2, 8, 24), 3, 3);
}

void RangeControl::mousePressEvent(QMouseEvent* e) {
  const double v = at(e->position().x());
  // The nearer handle is taken, the low one on a tie. With a range of 0.2 to 0.8, a press at 0.4
  // takes the low handle, and the call below moves it there at once.
  dragging_ = std::abs(v - low_) <= std::abs(v - high_) ? 1 : 2;
  mouseMoveEvent(e);
}

void RangeControl::mouseMoveEvent(QMouseEvent* e) {
  const double v = at(e->position().x());
  // The low handle stops at the high one. Without the min, setRange would push the high end along:
  // low 0.9 with high 0.8 would give 0.9 for both.
  if (dragging_ == 1) setRange(std::min(v, high_), high_);
  else if (dragging_ == 2) setRange(low_, std::max(v, low_));
}

QSize video_window_size(const QSize& pixels, const QSize& visible) {
  const QSize fallback(static_cast<int>(std::min(0.7 * visible.width(), 960.0)),
                       static_cast<int>(std::min(0.7 * visible.height(), 600.0)));
  const double w = pixels.width() / 2.0, h = pixels.height() / 2.0;
  // Written as negations so that zero and negative sizes take the fallback before the divisions
  // below. An area of 1200 × 800 then gives 840 × 560.
  if (!(w > 0) || !(h > 0)) return fallback;
  // The bar's 40 is taken off the height limit here and added back below. A 3840 × 2160 movie on a
  // 1920 × 1040 area starts from 1920 × 1080, is limited by the height to 688 / 1080, and ends as
  // 1223 × 728.
  const double scale = std::min({1.0, 0.7 * visible.width() / w, (0.7 * visible.height() - 40) / h});
  return QSize(std::max(480, static_cast<int>(std::lround(w * scale))), static_cast<int>(std::lround(h * scale)) + 40);
}

CaptureVideoWindow::CaptureVideoWindow(QString file) : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  // Closing only hides the window, so its owner has to delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget;
  bar->setFixedHeight(40);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(10);
  auto* trimButton = new QPushButton(pick("Trim", "裁剪"));
  auto* gifButton = new QPushButton(pick("Export GIF", "导出 GIF"));
  auto* copyButton = new QPushButton(pick("Copy", "复制"));
  auto* saveButton = new QPushButton(pick("Save", "保存"));
  saveButton->setDefault(true);
  saveButton->setStyleSheet(
      QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                     " border-radius: 5px; padding: 3px 12px; }"));
  gifStatus_ = new QLabel;
  gifStatus_->setTextFormat(Qt::PlainText);  // a file name: never styled text
  gifStatus_->hide();
  showGif_ = new QPushButton(pick("Show in Folder", "在文件夹中显示"));
  showGif_->hide();
  row->addWidget(trimButton);
  row->addWidget(gifButton);
  row->addWidget(gifStatus_);
  row->addWidget(showGif_);
  row->addStretch(1);
  row->addWidget(copyButton);
  row->addWidget(saveButton);
  column->addWidget(bar);
  // The trimming row: the range, its times, Cancel and Trim.
  trimRow_ = new QWidget;
  trimRow_->setStyleSheet(QStringLiteral("background: rgb(30,30,32); color: white;"));
  auto* trimLayout = new QHBoxLayout(trimRow_);
  trimLayout->setContentsMargins(12, 6, 12, 6);
  range_ = new RangeControl;
  rangeText_ = new QLabel;
  rangeText_->setMinimumWidth(90);
  auto* cancel = new QPushButton(pick("Cancel", "取消"));
  auto* confirm = new QPushButton(pick("Trim", "裁剪"));
  trimLayout->addWidget(range_, 1);
  trimLayout->addWidget(rangeText_);
  trimLayout->addWidget(cancel);
  trimLayout->addWidget(confirm);
  trimRow_->hide();
  column->addWidget(trimRow_);
  auto* video = new QVideoWidget;
  video->setStyleSheet(QStringLiteral("background: black;"));
  column->addWidget(video, 1);
  player_ = new QMediaPlayer(this);
  player_->setAudioOutput(new QAudioOutput(player_));
  player_->setVideoOutput(video);
  player_->setLoops(QMediaPlayer::Infinite);
  range_->changed = [this](double low, double high) {
    rangeText_->setText(
        QStringLiteral("%1 – %2").arg(video_duration_text(low * duration_), video_duration_text(high * duration_)));
    // Moving either handle shows the picture at the low end: 0.25 of a 20 s movie seeks to 5000
    // ms. With no known duration there is nothing to seek to.
    if (duration_ > 0) player_->setPosition(static_cast<qint64>(low * duration_ * 1000));
  };
  connect(trimButton, &QPushButton::clicked, this, [this] { showTrimming(!trimRow_->isVisible()); });
  connect(cancel, &QPushButton::clicked, this, [this] { showTrimming(false); });
  connect(confirm, &QPushButton::clicked, this, [this] {
    trim(range_->low() * duration_, range_->high() * duration_);
    showTrimming(false);
  });
  connect(gifButton, &QPushButton::clicked, this, [this] { exportGIF(); });
  connect(showGif_, &QPushButton::clicked, this, [this] {
    if (!gif_.isEmpty()) reveal(gif_);
  });
  connect(copyButton, &QPushButton::clicked, this, [this] { copyVideo(); });
  connect(saveButton, &QPushButton::clicked, this, [this] { saveVideo(); });
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1200, 800);
  // Comes after the range callback is set, because load() resets the range and so fills in the
  // time label through it.
  load(file, true);
  const QSize size = video_window_size(movie_pixel_size(file.toStdString()), visible.size());
  resize(size);
  move(visible.center() - QPoint(size.width() / 2, size.height() / 2));
}

// The player and the video widget are children, deleted only after this body, so playback ends
// while both still exist. Running threads are not waited for; their results are dropped by the
// QPointer checks.
CaptureVideoWindow::~CaptureVideoWindow() { player_->stop(); }

void CaptureVideoWindow::load(const QString& file, bool play) {
  file_ = file;
  setWindowTitle(QString::fromStdString(std::filesystem::path(file.toStdString()).filename().string()));
  if (auto d = movie_duration(file.toStdString())) duration_ = *d;
  player_->setSource(QUrl::fromLocalFile(file));
  if (play) player_->play();
  // Has to follow the new duration_: the callback multiplies by it to write the times, and seeks
  // to the start.
  range_->setRange(0, 1);
}

void CaptureVideoWindow::showTrimming(bool on) {
  // Without this return, a repeated call would add or remove the row's height a second time.
  if (on == trimRow_->isVisible()) return;
  // The range row comes in addition to the picture, which keeps its size.
  const int row = trimRow_->sizeHint().height();
  trimRow_->setVisible(on);
  resize(width(), height() + (on ? row : -row));
  if (on) player_->pause();
  else player_->play();
}

void CaptureVideoWindow::trim(double start, double end) {
  // An empty or reversed range makes no file, and neither does an unknown duration, where both
  // ends come out as 0.
  if (!(end > start)) return;
  QPointer<CaptureVideoWindow> self(this);
  const QString movie = file_;
  // The thread uses only its copies, since the window may be deleted during the cut. It carries
  // self along without looking into it; that is left to the GUI thread.
  std::thread([self, movie, start, end] {
    const auto out = trim_movie(movie.toStdString(), start, end);
    // A failed cut leaves the window with the movie it had.
    if (!out) return;
    const QString made = QString::fromStdString(out->string());
    // qApp is the context because the window may be gone by now; the call is queued to the GUI
    // thread, where the window can be checked and used.
    QMetaObject::invokeMethod(qApp, [self, made] {
      if (!self) return;
      self->load(made, false);
      // Told after load(), so a listener that asks for file() already gets the trimmed movie.
      self->onChange(made);
    });
  }).detach();
}

void CaptureVideoWindow::exportGIF() {
  QPointer<CaptureVideoWindow> self(this);
  const QString movie = file_;
  gifStatus_->setText(pick("Making the GIF…", "正在生成 GIF…"));
  gifStatus_->show();
  // gif_ may still name an earlier GIF, so its button stays hidden until the new one is ready.
  showGif_->hide();
  std::thread([self, movie] {
    const auto gif = makeGIF(movie.toStdString());
    // An empty string carries the failure over to the GUI thread.
    const QString made = gif ? QString::fromStdString(gif->string()) : QString();
    QMetaObject::invokeMethod(qApp, [self, made] {
      if (!self) return;
      if (made.isEmpty()) {
        self->gifStatus_->setText(pick("The GIF could not be made", "无法生成 GIF"));
        return;
      }
      // Said, with the way to it; the file manager opens only when asked.
      self->gif_ = made;
      const QString name = QString::fromStdString(std::filesystem::path(made.toStdString()).filename().string());
      self->gifStatus_->setText(pick("GIF saved: ", "GIF 已保存：") + name);
      self->gifStatus_->setToolTip(made);
      self->showGif_->show();
      // Unlike a trimmed movie, the GIF is not loaded: file_ stays the movie, which Copy and Save
      // go on using.
      self->onChange(made);
    });
  }).detach();
}

void CaptureVideoWindow::saveVideo() {
  // The folder is shown only when save() succeeds and a path is there to show.
  CaptureFiles files;
  if (save(CaptureResult::ofVideo(file_), files) && files.savedURL)
    reveal(QString::fromStdString(files.savedURL->string()));
}

}  // namespace zarp::capture
