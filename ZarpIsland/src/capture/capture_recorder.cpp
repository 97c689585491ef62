/*
 * Takes a recording from the set-up bar to one final report. present() shows the bar, start() runs
 * beginTake() and swaps the bar for the controls, and stop() hands the take to a thread whose
 * result comes back to the main thread and into finish(). restart() drops the running take and
 * begins another. The options object doubles as a life sign: the timer and the connections hang on
 * it, and queued callbacks check a QPointer to it before they touch the recorder.
 */
#include "capture/capture_recorder.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <thread>

#include "capture/capture_files.h"
#include "capture/capture_geometry.h"
#include "capture/movie_exports.h"
#include "capture/quick_look.h"
#include "shared/language.h"

namespace zarp::capture {

CaptureRecorder::CaptureRecorder(QRect area, const CaptureFrozen& screen, Hooks hooks)
    : chosen_(area),
      screen_(screen.frame),
      visible_(screen.screen ? screen.screen->availableGeometry() : screen.frame),
      hooks_(std::move(hooks)) {
  // The frozen image's pixels over the screen's points give the scale.
  scale_ = screen.frame.width() > 0 ? double(screen.image.width()) / screen.frame.width() : 1;
  setArea(area);
  tick_.setInterval(500);
  // The time is read from the clock at each tick, not counted up, so late ticks add no drift.
  QObject::connect(&tick_, &QTimer::timeout, &options_, [this] {
    options_.seconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count());
    options_.notify();
  });
}

CaptureRecorder::~CaptureRecorder() {
  // A take being stopped is finished by its thread, which holds it.
  if (!stopping_) take_->cancel();
  SoundInputs::closeLater(std::move(sound_));
  closeOverlays();
  delete bar_;
  delete controls_;
}

void CaptureRecorder::setArea(QRect area) {
  area_ = area;
  options_.width = area.width();
  options_.height = area.height();
  options_.fullScreen = area == screen_;
  options_.notify();
  if (bar_) placeBar();
  if (outline_) showOutline(false);
}

void CaptureRecorder::showOutline(bool dashed) {
  outline_ = std::make_unique<CaptureOutline>(area_, dashed);
  outline_->show();
}

void CaptureRecorder::showTakeOverlays() {
  const bool clicks = options_.clicks(), keys = options_.keys();
  if (clicks || keys) {
    layer_ = std::make_shared<ClickLayer>(QGuiApplication::palette().color(QPalette::Highlight));
    GlobalInputWatch::Hooks watch;
    // Clicks are compared in device pixels, while the layer takes points from the area's corner.
    // At scale 2 an area at (100, 50) of 400 by 300 becomes (200, 100) of 800 by 600, and a click
    // at (300, 200) puts its ring at (50, 50).
    const QRect grabbed(qRound(area_.x() * scale_), qRound(area_.y() * scale_), qRound(area_.width() * scale_),
                        qRound(area_.height() * scale_));
    if (clicks)
      watch.click = [this, grabbed](QPoint at) {
        if (layer_ && grabbed.contains(at)) layer_->addRing(QPointF(at - grabbed.topLeft()) / scale_);
      };
    if (keys)
      watch.key = [this](unsigned modifiers, unsigned long keysym) {
        if (!layer_ || !key_is_captioned(modifiers, keysym)) return;
        layer_->setKeyText(key_caption(modifiers, keysym));
        // Every captioned key clears whatever caption shows when its time is up.
        QTimer::singleShot(kCaptionMilliseconds, &options_, [layer = std::weak_ptr<ClickLayer>(layer_)] {
          // The weak pointer names this take's layer, so a timer left over from before a restart
          // cannot clear the new layer's caption.
          if (auto shown = layer.lock()) shown->setKeyText(std::nullopt);
        });
      };
    input_ = std::make_unique<GlobalInputWatch>(std::move(watch));
  }
  // Without a camera the switch is offered as unavailable; nothing is made.
  if (options_.camera() && camera_available()) {
    camera_ = std::make_unique<CameraBubble>(area_);
    camera_->show();
  }
}

void CaptureRecorder::closeOverlays() {
  input_.reset();  // its thread ends first: nothing reaches the layer after
  layer_.reset();
  camera_.reset();
}

void CaptureRecorder::placeBar() {
  bar_->adjustSize();
  bar_->move(recording_bar_frame(area_, bar_->size(), screen_, visible_).topLeft().toPoint());
}

// Reopens the sound only when the pair of switches differs from the last one, so repeated calls
// are harmless. The choice starts unset, which lets the first call through; with both switches off
// sound_ stays empty.
void CaptureRecorder::prepareSound() {
  const std::pair<bool, bool> choice(options_.systemAudio(), options_.microphone());
  if (soundChoice_ == choice) return;
  soundChoice_ = choice;
  SoundInputs::closeLater(std::move(sound_));
  if (!choice.first && !choice.second) return;
  sound_ = std::make_shared<SoundInputs>([choice] { return recording_sound_sources(choice.first, choice.second); });
}

void CaptureRecorder::present() {
  prepareSound();
  // A switch changed in the bar opens what it now asks for.
  QObject::connect(&options_, &RecordingOptions::changed, &options_, [this] {
    // A running take already has its sound; a switch changed meanwhile counts from the next
    // beginTake(), at a restart.
    if (!take_->running() && !finished_) prepareSound();
  });
  RecordingBar::Actions actions;
  actions.start = [this](bool gif) { start(gif); };
  actions.resize = [this](long long w, long long h) { resize(w, h); };
  actions.fullScreen = [this] { toggleFullScreen(); };
  actions.reselect = [this] { reselect(); };
  showOutline(false);
  actions.cancel = [this] { cancel(); };
  bar_ = new RecordingBar(options_, std::move(actions));
  placeBar();
  bar_->show();
  bar_->activateWindow();
}

void CaptureRecorder::resize(long long width, long long height) {
  // Clamped while still long long, so a huge number cannot overflow the int. The new area keeps
  // the old centre, then moves inside the screen: on one 1920 wide, a 400-wide area centred at
  // 1800 would start near 1600 and is moved to 1520.
  const int w = static_cast<int>(std::clamp<long long>(width, 16, screen_.width()));
  const int h = static_cast<int>(std::clamp<long long>(height, 16, screen_.height()));
  QRect next(0, 0, w, h);
  next.moveCenter(area_.center());
  next.moveLeft(std::clamp(next.left(), screen_.left(), screen_.right() + 1 - w));
  next.moveTop(std::clamp(next.top(), screen_.top(), screen_.bottom() + 1 - h));
  chosen_ = next;
  setArea(next);
}

// Leaves chosen_ as it was, unlike resize(), so a second toggle brings the chosen area back.
void CaptureRecorder::toggleFullScreen() { setArea(options_.fullScreen ? chosen_ : screen_); }

void CaptureRecorder::reselect() {
  if (bar_) bar_->hide();
  outline_.reset();
  if (hooks_.reselect) hooks_.reselect();
}

bool CaptureRecorder::beginTake() {
  const auto folder = recordings_folder();
  if (!folder) return false;
  RecordingSettings settings;
  // Clearing the lowest bit makes width and height even: 835 gives 834. The corner may stay odd.
  settings.area = QRect(qRound(area_.x() * scale_), qRound(area_.y() * scale_), qRound(area_.width() * scale_) & ~1,
                        qRound(area_.height() * scale_) & ~1);
  settings.fps = options_.fps();
  settings.cursor = options_.cursor();
  prepareSound();
  settings.sound = sound_;
  const int take = ++takes_;
  // The failure is queued to the main thread, where this life sign is checked before the recorder
  // is used. The take's number tells takeFailed() which take it is about.
  QPointer<QObject> alive(&options_);
  settings.failed = [this, alive, take](const std::string& why) {
    QMetaObject::invokeMethod(
        qApp,
        [this, alive, take, why = QString::fromStdString(why)] {
          if (alive) takeFailed(take, why);
        },
        Qt::QueuedConnection);
  };
  settings.output = unique_in(*folder, captureFileName(kRecordingKind, QDateTime::currentDateTime(), "mov"));
  showOutline(true);
  showTakeOverlays();
  if (layer_) {
    const double scale = scale_;
    // Needs showTakeOverlays() to have run, which makes the layer. The callback holds the layer
    // and a copy of the scale, so drawing reads nothing from the recorder.
    settings.draw_over = [layer = layer_, scale](QImage& frame) { layer->drawInto(frame, scale); };
  }
  const auto started = take_->start(settings);
  if (!started.ok()) {
    closeOverlays();
    showOutline(false);
    options_.notice = QStringLiteral("%1%2").arg(native_island::pick("Couldn't start recording: ", "没能开始录屏："),
                                                 QString::fromStdString(started.error()));
    options_.notify();
    return false;
  }
  options_.notice.reset();
  started_ = std::chrono::steady_clock::now();
  options_.seconds = 0;
  options_.recording = true;
  options_.notify();
  tick_.start();
  return true;
}

void CaptureRecorder::takeFailed(int take, const QString& why) {
  // The report was queued, so things may have moved on: take 1's failure arriving after a restart
  // finds takes_ at 2 and is dropped, and one arriving during stop() leaves the outcome to
  // finish().
  if (take != takes_ || finished_ || stopping_ || !take_->running()) return;
  tick_.stop();
  take_->cancel();
  closeOverlays();
  showOutline(false);
  if (controls_) controls_->hide();
  options_.recording = false;
  options_.notice =
      QStringLiteral("%1%2").arg(native_island::pick("Couldn't start recording: ", "没能开始录屏："), why);
  options_.notify();
  if (bar_) {
    placeBar();
    bar_->show();
  }
}

void CaptureRecorder::start(bool gif) {
  if (take_->running() || finished_) return;
  gif_ = gif;
  if (!beginTake()) return;  // the bar stays, with the notice
  bar_->hide();
  RecordingControls::Actions actions;
  actions.stop = [this] { stop(); };
  actions.restart = [this] { restart(); };
  actions.remove = [this] { remove(); };
  if (!controls_) controls_ = new RecordingControls(options_, std::move(actions));
  // Where the bar was (outside the outline's band when the screen has room).
  const std::optional<QRectF> bar = bar_ ? std::optional<QRectF>(bar_->geometry()) : std::nullopt;
  controls_->move(recording_controls_frame(bar, area_).topLeft().toPoint());
  controls_->show();
  if (hooks_.onStart) hooks_.onStart();
}

void CaptureRecorder::cancel() {
  if (finished_ || take_->running() || stopping_) return;
  tick_.stop();
  if (bar_) bar_->hide();
  if (controls_) controls_->hide();
  finish(std::nullopt, false);
}

void CaptureRecorder::restart() {
  if (!take_->running()) return;
  tick_.stop();
  take_->cancel();
  closeOverlays();
  (void)beginTake();
}

void CaptureRecorder::remove() {
  tick_.stop();
  take_->cancel();
  closeOverlays();
  outline_.reset();
  if (controls_) controls_->hide();
  finish(std::nullopt, false);
}

void CaptureRecorder::stop() {
  if (finished_ || stopping_) return;  // the first outcome wins
  if (!take_->running()) {
    cancel();
    return;
  }
  // Set before the hand-over: from here cancel(), takeFailed() and a second stop() do nothing, and
  // the destructor no longer cancels the take that the thread is finishing.
  stopping_ = true;
  tick_.stop();
  options_.recording = false;
  options_.notify();
  if (controls_) controls_->hide();
  closeOverlays();
  outline_.reset();
  // The take ends now; finishing it waits for the sound up to now, and a
  // GIF take makes its GIF: both off the main thread. A failed GIF still
  // delivers the movie.
  QPointer<QObject> alive(&options_);
  // The thread works on its own share of the take and does not follow this; only the queued lambda
  // does, once alive holds. A recorder destroyed meanwhile reports nothing.
  std::thread([this, alive, take = take_, gif = gif_] {
    const auto file = take->stop();
    std::optional<QString> movie, made;
    if (file.ok()) movie = QString::fromStdString(file.value().string());
    if (movie && gif)
      if (const auto converted = makeGIF(file.value())) made = QString::fromStdString(converted->string());
    QMetaObject::invokeMethod(
        qApp,
        [this, alive, movie, made] {
          if (!alive) return;
          // Only a finished GIF carries the copy flag. If stopping the take failed, movie is empty
          // and is reported so.
          if (made) finish(made, true);
          else finish(movie, false);
        },
        Qt::QueuedConnection);
  }).detach();
}

void CaptureRecorder::finish(std::optional<QString> file, bool copy) {
  if (finished_) return;
  finished_ = true;
  closeOverlays();
  SoundInputs::closeLater(std::move(sound_));
  outline_.reset();
  // This hook must be set: unlike onStart and reselect it is called unchecked. It comes last, when
  // overlays and sound are already let go.
  hooks_.finished(std::move(file), copy);
}

CaptureServices desktop_services_with_recorder() {
  // The cards' Quick Look plays movies: it comes with the player's libraries.
  OverlayServices cards = default_overlay_services();
  cards.quickLook = [](const CaptureResult& result) { CaptureQuickLook::open(result); };
  // The other entries of the present defaults are kept. An overlay takes its copy of the defaults
  // when constructed, so one made before this call does not get this Quick Look.
  set_default_overlay_services(std::move(cards));
  CaptureServices services = CaptureServices::desktop();
  services.makeRecording = [](QRect area, const CaptureFrozen& screen, CaptureRecording::Hooks hooks) {
    return std::unique_ptr<CaptureRecording>(std::make_unique<CaptureRecorder>(area, screen, std::move(hooks)));
  };
  return services;
}

}  // namespace zarp::capture
