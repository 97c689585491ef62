/*
 * Takes a capture from hot key or call to its result: permission check, frozen screens, a
 * selection where one is needed, then an image or a recording. Screenshots, recordings and region
 * picks share the same selection panels, and purpose_ tells selectionFinished() which of them has
 * ended. Much of this completes in later callbacks, so those that need the controller hold a
 * guarded pointer and check it first. Waiting completions are moved out of their members before
 * they are called, which lets them start another capture. Panels, editors and finished recorders
 * are deleted later, because their end is announced from inside them.
 */
#include "capture/capture_controller.h"

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include <unistd.h>

#include "capture/annotation_editor.h"
#include "capture/capture_files.h"
#include "capture/capture_guide.h"
#include "capture/capture_pin.h"
#include "capture/recording_module.h"
#include "capture/screen_freeze.h"
#include "capture/selection_view.h"
#include "controller/hot_key_x11.h"

namespace zarp::capture {

namespace {

// One slot for the whole process, returned by reference so that it can be read and set. It does
// not own the controller.
CaptureController*& history_controller() {
  static CaptureController* controller = nullptr;
  return controller;
}

// A null image, a buffer that will not open and a failed encode all come back as an empty array,
// so callers have a single case to test.
QByteArray png_of(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
  return png;
}

}  // namespace

CaptureServices CaptureServices::desktop() {
  CaptureServices s;
  // Permission here means that Qt runs on its X11 platform plugin; on another one gate() refuses
  // and shows the guide.
  s.permitted = [] { return QGuiApplication::platformName() == QLatin1String("xcb"); };
  s.showGuide = [](const std::string& kind) { nativeGuideTexts(kind); };
  s.freeze = [](std::function<void(std::vector<CaptureFrozen>)> done) { freezeScreens({}, std::move(done)); };
  s.shootWindow = [](std::uint32_t id, std::function<void(std::optional<QImage>)> done) {
    captureWindow(id, std::move(done));
  };
  s.windows = [] { return pickable_windows(listed_windows(), static_cast<qint64>(::getpid())); };
  s.pointer = [] { return QCursor::pos(); };
  return s;
}

CaptureController::CaptureController(bool hotKeys, CaptureServices services) : services_(std::move(services)) {
  // Working files of earlier runs: a day is kept for cards still on screen.
  static const bool pruned = [] {
    // Sits in the initialiser of a static, so it runs once per process however many controllers
    // are made. Without a work folder there is nothing to prune.
    if (auto folder = capture_work_folder()) prune_work_files(*folder, std::filesystem::file_time_type::clock::now());
    return true;
  }();
  (void)pruned;
  addThumbnail = [this](const CaptureResult& result, const QRect& frame) { overlay_.add(result, frame); };
  setThumbnailActions();
  // Stands after the thumbnail setup on purpose: a controller without hot keys still needs working
  // cards.
  if (!hotKeys || !native_island::X11HotKey::available()) return;
  QPointer<CaptureController> self(this);
  hotKeys_ = std::make_unique<native_island::X11HotKey>([self](int id) {
    // Queued again, so the key event is done with before a capture starts.
    QTimer::singleShot(0, self, [self, id] {
      if (self) self->hotKeyPressed(id);
    });
  });
  // A key that cannot be grabbed is skipped and the others are still tried; grabbedKeys_ counts
  // the successes.
  for (const auto& key : kCaptureHotKeys)
    if (hotKeys_->grab(key.id, key.keyCode, kCaptureHotKeyModifiers)) ++grabbedKeys_;
}

CaptureController::~CaptureController() {
  // Clears the slot just when it points here, so the end of another controller, such as the
  // fallback, leaves the registered one in place.
  if (history_controller() == this) history_controller() = nullptr;
  closeSelection();
  // Disconnected first, because the editors' closed handler uses this controller and erases from
  // editors_. The list is emptied before the loop, and the windows go when the event loop next
  // runs.
  for (AnnotationWindow* editor : std::exchange(editors_, {})) {
    editor->disconnect(this);
    editor->deleteLater();
  }
}

// Any id other than the first two toggles recording, so a newly added hot key needs its own branch
// before the last one.
void CaptureController::hotKeyPressed(int id) {
  if (id == kHotKeyArea) captureScreenshot(false);
  else if (id == kHotKeyFullScreen) captureFullScreen();
  else toggleRecording();
}

// An unset permission check counts as refusal. The guide is shown from here, so callers just
// return or answer their completion.
bool CaptureController::gate() {
  if (services_.permitted && services_.permitted()) return true;
  if (services_.showGuide) services_.showGuide("screen-recording");
  return false;
}

void CaptureController::captureScreenshot(bool windowMode) {
  if (selectionOpen() || !gate()) return;
  // Set before the freeze, since the panels are built in its callback and read the purpose there.
  purpose_ = Purpose::screenshot;
  QPointer<CaptureController> self(this);
  services_.freeze([self, windowMode](std::vector<CaptureFrozen> frozen) {
    if (!self) return;
    self->showSelection(std::move(frozen));
    if (!windowMode) return;
    // If no selection could be opened the list is empty and the loop does nothing.
    for (CaptureSelectionPanel* panel : self->selection_) {
      SelectionState& state = panel->state();
      state.windowMode = true;
      if (!state.mouse) {
        // A fresh panel has seen no pointer yet, so the global position is used, made relative to
        // the screen: with a screen starting at x 1920, a pointer at 2000 becomes 80. Panels on
        // other screens keep no position.
        const QPoint global = self->services_.pointer ? self->services_.pointer() : QPoint();
        if (state.frozen().frame.contains(global)) state.mouse = QPointF(global - state.frozen().frame.topLeft());
      }
      // Replays the position as a move, so the state responds in window mode before the person
      // moves the mouse.
      if (state.mouse) state.mouseMoved(*state.mouse);
      panel->refreshCursor();
      panel->requestUpdate();
    }
  });
}

void CaptureController::captureFullScreen() {
  if (!gate()) return;
  // Read before the freeze, which may complete later, so the chosen screen is the one the pointer
  // was on when the capture was asked for.
  const QPoint point = services_.pointer ? services_.pointer() : QPoint();
  QPointer<CaptureController> self(this);
  services_.freeze([self, point](std::vector<CaptureFrozen> frozen) {
    if (self) self->deliverScreenUnderPointer(frozen, point);
  });
}

void CaptureController::toggleRecording() {
  // The same key starts and stops. A recorder that exists but is not recording is left alone by
  // the check below, and so is an open selection.
  if (recorder_ && recorder_->recording()) {
    recorder_->stop();
    return;
  }
  if (selectionOpen() || recorder_ || !gate()) return;
  startRecordingSelection();
}

void CaptureController::recordClip(RecordCompletion completion) {
  // A refusal is answered at once with no file, so the caller does not wait for a take that will
  // not come. recorded_ is set after this check, so a refused call cannot overwrite the completion
  // of one already under way.
  if (selectionOpen() || recorder_ || !gate()) {
    if (completion) completion(std::nullopt);
    return;
  }
  recorded_ = std::move(completion);
  startRecordingSelection();
}

void CaptureController::startRecordingSelection() {
  purpose_ = Purpose::recording;
  QPointer<CaptureController> self(this);
  services_.freeze([self](std::vector<CaptureFrozen> frozen) {
    if (!self) return;
    // Without screens showSelection() would return with no panel, and the waiting completion would
    // go unanswered; it is told here that there is no take.
    if (frozen.empty()) {
      self->takeRecorded(std::nullopt);
      return;
    }
    self->showSelection(std::move(frozen));
  });
}

void CaptureController::pickRegion(PickCompletion completion) {
  if (selectionOpen() || !gate()) {
    if (completion) completion(std::nullopt, std::nullopt);
    return;
  }
  purpose_ = Purpose::pick;
  picked_ = std::move(completion);
  QPointer<CaptureController> self(this);
  services_.freeze([self](std::vector<CaptureFrozen> frozen) {
    if (!self) return;
    if (frozen.empty()) {
      // Taken out before the call, so the completion may itself start another pick without being
      // overwritten or called twice.
      auto done = std::exchange(self->picked_, nullptr);
      if (done) done(std::nullopt, std::nullopt);
      return;
    }
    self->showSelection(std::move(frozen));
  });
}

// Opens one panel per frozen screen and gives the input to a single one. The purpose must already
// be set, as it decides how a click on a recording's panel behaves.
void CaptureController::showSelection(std::vector<CaptureFrozen> frozen) {
  if (selectionOpen() || frozen.empty()) return;
  QPointer<CaptureController> self(this);
  for (const CaptureFrozen& screen : frozen) {
    auto* panel = new CaptureSelectionPanel(screen, services_.windows);
    panel->state().clickSelectsScreen = purpose_ == Purpose::recording;
    // The screen is copied into the callback, because the list it came from is gone by the time
    // the selection ends.
    panel->state().onDone = [self, screen](SelectionOutcome outcome) {
      if (self) self->selectionFinished(screen, std::move(outcome));
    };
    panel->show();
    selection_.push_back(panel);
  }
  const QPoint pointer = services_.pointer ? services_.pointer() : QPoint();
  // The panel under the pointer takes the input, or the first when the pointer is on none of them.
  // The check at the top guarantees that there is a first.
  CaptureSelectionPanel* key = selection_.front();
  for (CaptureSelectionPanel* panel : selection_)
    if (panel->geometry().contains(pointer)) {
      key = panel;
      break;
    }
  key->takeInput();
}

void CaptureController::closeSelection() {
  // Hidden now, deleted once the event that ended the selection is done with.
  for (CaptureSelectionPanel* panel : std::exchange(selection_, {})) {
    panel->hide();
    panel->deleteLater();
  }
}

// Ends all three kinds of selection. An outcome without a rectangle means that nothing was chosen.
// The frozen screen is the copy held by the panel's callback, still valid after closeSelection()
// because the panels are deleted later.
void CaptureController::selectionFinished(const CaptureFrozen& frozen, SelectionOutcome outcome) {
  closeSelection();
  QPointer<CaptureController> self(this);
  if (purpose_ == Purpose::pick) {
    // Both the completion and the purpose are put back to rest before anything is called, so a
    // capture started from the completion is not mistaken for this pick.
    auto done = std::exchange(picked_, nullptr);
    purpose_ = Purpose::screenshot;
    if (!outcome.rect) {
      if (done) done(std::nullopt, std::nullopt);
      return;
    }
    if (!done) return;
    const QRect rect = *outcome.rect;
    if (outcome.window) {
      // The window's own picture is preferred; if it cannot be had, the same area is cut from the
      // frozen screen. Everything is captured by value, as the shot may arrive after this method
      // has returned.
      services_.shootWindow(*outcome.window, [frozen, rect, done](std::optional<QImage> shot) {
        done(shot ? std::move(shot) : cropFrozen(frozen, rect), rect);
      });
      return;
    }
    done(cropFrozen(frozen, rect), rect);
    return;
  }
  if (purpose_ == Purpose::recording) {
    // The recorder takes over the waiting completion; on a cancelled selection it is answered here
    // with no file.
    if (outcome.rect) makeRecorder(*outcome.rect, frozen);
    else takeRecorded(std::nullopt);
    return;
  }
  if (!outcome.rect) return;
  const QRect rect = *outcome.rect;
  if (outcome.window) {
    // Same fallback as for a pick, made in deliverShot(), but this path needs the controller to
    // deliver, so it checks that it still exists.
    services_.shootWindow(*outcome.window, [self, frozen, rect](std::optional<QImage> shot) {
      if (self) self->deliverShot(std::move(shot), frozen, rect);
    });
    return;
  }
  if (auto crop = cropFrozen(frozen, rect)) deliverImage(*crop, frozen.frame);
}

void CaptureController::deliverShot(std::optional<QImage> shot, const CaptureFrozen& frozen, const QRect& rect) {
  auto image = shot ? std::move(shot) : cropFrozen(frozen, rect);
  if (image) deliverImage(*image, frozen.frame);
}

void CaptureController::deliverScreenUnderPointer(const std::vector<CaptureFrozen>& frozen, QPoint point) {
  if (frozen.empty()) return;
  // Starts from the first screen, so a pointer outside all frames still yields a picture.
  const CaptureFrozen* chosen = &frozen.front();
  for (const CaptureFrozen& screen : frozen)
    if (screen.frame.contains(point)) {
      chosen = &screen;
      break;
    }
  deliverImage(chosen->image, chosen->frame);
}

// Encodes before handing anything out: if that fails, nothing is delivered, copied or shown. The
// bytes move into the result, so the three receivers share one encoding. The screen's frame tells
// the thumbnail where the capture came from.
void CaptureController::deliverImage(const QImage& image, const QRect& screenFrame) {
  QByteArray png = png_of(image);
  if (png.isEmpty()) return;
  const CaptureResult result = CaptureResult::ofImage(image, std::move(png));
  deliver(result);
  copy(result);
  addThumbnail(result, screenFrame);
}

// Empties recorded_ before calling it, so a completion is answered once and may start the next
// recording. Without one, nothing happens.
void CaptureController::takeRecorded(std::optional<QString> file) {
  if (auto done = std::exchange(recorded_, nullptr)) done(std::move(file));
}

void CaptureController::makeRecorder(QRect area, const CaptureFrozen& frozen) {
  // From here the completion belongs to this recording and travels in its hooks, leaving recorded_
  // free. Choosing the area again puts it back.
  RecordCompletion completion = std::exchange(recorded_, nullptr);
  if (!services_.makeRecording) {
    if (completion) completion(std::nullopt);
    return;
  }
  QPointer<CaptureController> self(this);
  const QRect screenFrame = frozen.frame;
  CaptureRecording::Hooks hooks;
  // The cards leave the recorded area: the stack tucks away.
  hooks.onStart = [self] {
    // A stack that is hidden or in motion is left as it is.
    if (self && !self->overlay_.hidden() && !self->overlay_.moving()) self->overlay_.tuck();
  };
  hooks.reselect = [self, completion] {
    if (self) self->reselectRecording(completion);
  };
  hooks.finished = [self, completion, screenFrame](std::optional<QString> file, bool copy) {
    if (self) self->recorderFinished(std::move(file), copy, completion, screenFrame);
  };
  // Stored before present(), so a hook that fires from there finds recorder_ set. If no recorder
  // could be made, the completion is answered with no file.
  recorder_ = services_.makeRecording(area, frozen, std::move(hooks));
  if (recorder_) recorder_->present();
  else if (completion) completion(std::nullopt);
}

// Empties recorder_ at once, so a new recording can begin while the old object waits for deletion.
// The timer hangs on the application, so the object is freed even if this controller goes first.
void CaptureController::releaseRecorder() {
  // The recorder calls its hooks from inside itself: it goes once that call is over.
  if (CaptureRecording* gone = recorder_.release()) QTimer::singleShot(0, qApp, [gone] { delete gone; });
}

// The old recorder must be let go before the new selection, since makeRecorder() will put another
// in its place. The screens are frozen anew, and the caller's completion is kept for the second
// attempt.
void CaptureController::reselectRecording(RecordCompletion completion) {
  releaseRecorder();
  recorded_ = std::move(completion);
  startRecordingSelection();
}

void CaptureController::recorderFinished(std::optional<QString> file, bool copyIt, RecordCompletion completion,
                                         QRect screenFrame) {
  releaseRecorder();
  // A caller who asked for the clip gets the file, or none, and nothing else: no delivery, copy or
  // card. Those are for recordings started without a completion.
  if (completion) {
    completion(std::move(file));
    return;
  }
  if (!file) return;
  const CaptureResult result = CaptureResult::ofVideo(*file);
  deliver(result);
  if (copyIt) copy(result);
  addThumbnail(result, screenFrame);
}

void CaptureController::annotateImage(const QImage& image, std::function<void()> done,
                                      std::function<void()> cancelled) {
  // Shared by the two callbacks below. Done sets it before the window closes, so the close is not
  // reported as a cancel. Copy and Save leave it unset, so closing after them counts as cancelled.
  auto handled = std::make_shared<bool>(false);
  QPointer<CaptureController> self(this);
  auto* editor = new AnnotationWindow(image, [self, handled, done](std::optional<QImage> picture, AnnotationExit exit) {
    if (exit == AnnotationExit::done) *handled = true;
    if (self) self->editorExit(std::move(picture), exit, done);
  });
  // The controller is the connection's context, so the handler is dropped along with it. The
  // editor is still inside its close event when this runs, hence the deferred deletion.
  connect(editor, &AnnotationWindow::closed, this, [this, editor, handled, cancelled] {
    std::erase(editors_, editor);
    editor->deleteLater();
    if (!*handled && cancelled) cancelled();
  });
  editors_.push_back(editor);
  editor->show();
  editor->raise();
  editor->activateWindow();
}

void CaptureController::editorExit(std::optional<QImage> image, AnnotationExit exit,
                                   const std::function<void()>& done) {
  if (!image) return;
  QByteArray png = png_of(*image);
  if (png.isEmpty()) return;
  const CaptureResult result = CaptureResult::ofImage(*image, std::move(png));
  // Copy and Save go no further than the clipboard or a file. Done treats the picture like a new
  // capture, delivering and copying it, but adds no thumbnail and tells the caller instead.
  if (exit == AnnotationExit::copy) {
    copy(result);
  } else if (exit == AnnotationExit::save) {
    CaptureFiles files;
    (void)save(result, files);
  } else {
    deliver(result);
    copy(result);
    if (done) done();
  }
}

void CaptureController::setThumbnailActions() {
  QPointer<CaptureController> self(this);
  overlay_.actions.copy = [self](CaptureThumbnail& card) {
    if (self) self->copy(card.result());
  };
  overlay_.actions.save = [](CaptureThumbnail& card) { (void)save(card.result(), card.files); };
  overlay_.actions.annotate = [self](CaptureThumbnail& card) {
    if (!self || !card.result().isImage()) return;
    // The card steps aside while its picture is edited. Done sends it away for good; a cancel
    // brings it back unless it is already leaving.
    card.hide();
    // The card may be gone before the editor closes, so both callbacks check a guarded pointer.
    QPointer<CaptureThumbnail> held(&card);
    self->annotateImage(
        card.result().image,
        [held] {
          if (held) held->leave();
        },
        [held] {
          if (held && !held->leaving) held->show();
        });
  };
  overlay_.actions.pin = [self](CaptureThumbnail& card) {
    if (!self || !card.result().isImage()) return;
    const QRect panel = card.geometry();
    auto* pin = new CapturePin(card.result().image, QPointF(panel.left(), panel.top() - 40));
    pin->show();
    // Deleted pins leave null pointers behind; clearing them whenever a pin is added keeps the
    // list from growing.
    std::erase_if(self->pins_, [](const QPointer<QWidget>& p) { return p.isNull(); });
    self->pins_.emplace_back(pin);
    // The pin now shows the picture, so the card is no longer needed.
    card.leave();
  };
  overlay_.actions.open = [self](CaptureThumbnail& card) {
    if (self && !card.result().isImage()) self->openVideo(card.result().video);
  };
}

void CaptureController::shutDown() {
  // Hot keys go first, so no key can start a new capture while the cards and panels are being put
  // away. A recorder, open editors and pins are left running; holdsOpenWork() reports them.
  hotKeys_.reset();
  grabbedKeys_ = 0;
  overlay_.dismissAll();
  closeSelection();
}

bool CaptureController::holdsOpenWork() const {
  // shutDown sent every card away: one still here came after it, and the
  // person can still save, copy or open its take from it.
  if (recorder_ || !editors_.empty() || !overlay_.active().empty()) return true;
  // Pins count while they are visible, so one that was closed but not yet deleted does not hold
  // things up.
  return std::any_of(pins_.begin(), pins_.end(), [](const QPointer<QWidget>& pin) { return pin && pin->isVisible(); });
}

// Compares normalised paths as text, without touching the disk: /a/../b.mp4 matches /b.mp4, while
// a link to the same file does not. Image cards are passed over.
bool CaptureController::showsFile(const std::filesystem::path& file) const {
  const std::filesystem::path wanted = file.lexically_normal();
  return std::any_of(overlay_.items().begin(), overlay_.items().end(), [&](const CaptureThumbnail* card) {
    return !card->result().isImage() &&
           std::filesystem::path(card->result().video.toStdString()).lexically_normal() == wanted;
  });
}

CaptureController& sharedCaptureController() {
  // A registered controller takes precedence even if the fallback was made earlier. The fallback
  // grabs no hot keys and is kept until the process ends.
  if (CaptureController* c = history_controller()) return *c;
  // Without the history the float box's recordings still need a recorder:
  // the module's, opened with the first take.
  static CaptureController* fallback = new CaptureController(false, desktop_services_with_recording_module());
  return *fallback;
}

// Ownership stays with the caller. Null unregisters, and the controller's destructor clears the
// slot by itself if it is still the registered one.
void setHistoryCaptureController(CaptureController* controller) { history_controller() = controller; }

}  // namespace zarp::capture
