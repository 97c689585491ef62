/*
 * Shows one capture result in a floating window, as a scaled picture or a playing recording.
 * open() closes the window before it, builds the new one and remembers it in open_one(), from
 * where current() reads it. The constructor fills the window first and then sizes it from the
 * picture's or movie's own size.
 */
#include "capture/quick_look.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <cmath>

#include "capture/movie_exports.h"
#include "shared/language.h"

namespace zarp::capture {

namespace {
// The QPointer turns null when the window is deleted, so current() gives null after a close and
// not a dangling pointer.
QPointer<CaptureQuickLook>& open_one() {
  static QPointer<CaptureQuickLook> one;
  return one;
}
}  // namespace

// A 3840 × 2160 picture on a 1920 × 1080 area halves to 1920 × 1080, then shrinks by 0.8 to 1536 ×
// 864. The minimum is applied to each side alone, so a 100 × 1000 strip gets a 320 × 500 window.
QSize quickLookSize(const QSize& natural, const QSize& area) {
  if (natural.width() <= 0 || natural.height() <= 0) return QSize(640, 400);
  const double w = natural.width() / 2.0, h = natural.height() / 2.0;
  const double s = std::min({0.8 * area.width() / w, 0.8 * area.height() / h, 1.0});
  return QSize(std::max(static_cast<int>(std::lround(w * s)), 320),
               std::max(static_cast<int>(std::lround(h * s)), 200));
}

CaptureQuickLook::CaptureQuickLook(const CaptureResult& result)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  // Closing deletes the window, so callers must not keep the pointer from open() beyond that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(native_island::pick("Quick Look", "快速查看"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  QSize natural;
  if (result.isImage()) {
    auto* picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    // Without this the full-size pixmap would set the window's smallest size, and the resize below
    // could not go under it.
    picture->setMinimumSize(1, 1);
    picture->setScaledContents(false);
    natural = result.image.size();
    const QPixmap pixmap = QPixmap::fromImage(result.image);
    picture->setPixmap(pixmap);
    picture->setStyleSheet(QStringLiteral("background: black;"));
    column->addWidget(picture);
  } else {
    auto* video = new QVideoWidget;
    column->addWidget(video);
    player_ = new QMediaPlayer(this);
    player_->setAudioOutput(new QAudioOutput(player_));
    player_->setVideoOutput(video);
    player_->setSource(QUrl::fromLocalFile(result.video));
    player_->play();
    natural = movie_pixel_size(result.video.toStdString());
    if (natural.isEmpty()) natural = QSize(1280, 720);
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1200, 800);
  const QSize size = quickLookSize(natural, area.size());
  resize(size);
  move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  // Scaled again from the full image now that the window's size is known, with its proportions
  // kept.
  if (auto* picture = findChild<QLabel*>())
    picture->setPixmap(QPixmap::fromImage(result.image).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

CaptureQuickLook::~CaptureQuickLook() {
  if (player_) player_->stop();
}

CaptureQuickLook* CaptureQuickLook::open(const CaptureResult& result) {
  if (auto& one = open_one()) one->close();
  auto* window = new CaptureQuickLook(result);
  open_one() = window;
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

CaptureQuickLook* CaptureQuickLook::current() { return open_one(); }

void CaptureQuickLook::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) close();
  else QWidget::keyPressEvent(e);
}

void CaptureQuickLook::closeEvent(QCloseEvent* e) {
  // Deletion comes only after the close, so the sound is silenced here already.
  if (player_) player_->pause();
  QWidget::closeEvent(e);
}

}  // namespace zarp::capture
