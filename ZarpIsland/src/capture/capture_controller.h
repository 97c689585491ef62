// The spine of screen capture: it starts every screenshot (an area, a
// window, the whole screen), every recording selection and every region
// pick, owns the selection panels and the recorder, registers the three
// global hot keys, gates every start on the screen-reading permission and
// hands finished captures to its owner through `deliver`, `copy` and
// `openVideo`. One instance with hot keys belongs to the clipboard history;
// sharedCaptureController gives the float box that one, else a fallback
// without hot keys. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_overlay.h"
#include "capture/capture_types.h"

namespace zarp::native_island {
class X11HotKey;
}

namespace zarp::capture {

class CaptureSelectionPanel;
class AnnotationWindow;
enum class AnnotationExit;
struct SelectionOutcome;

// The capture hot keys: macOS key codes and Carbon modifier bits, which the
// island's X11 hot keys map once (Command → Super, Option → Alt): Super +
// Shift + Alt with 3, 4 and 5 (docs/capture.md).
inline constexpr int kCaptureHotKeyModifiers = 0x0B00;  // Command + Shift + Option
struct CaptureHotKey {
  int id;
  int keyCode;
};
inline constexpr CaptureHotKey kCaptureHotKeys[] = {{1, 20}, {2, 21}, {3, 23}};
inline constexpr int kHotKeyFullScreen = 1, kHotKeyArea = 2, kHotKeyRecord = 3;

// A recording in the making: the recorder's bar, then the take. Made by the
// recorder's factory for an area of a screen; it reports through its hooks.
class CaptureRecording {
 public:
  struct Hooks {
    std::function<void()> onStart;                                         // the take began
    std::function<void()> reselect;                                        // torn down: choose again
    std::function<void(std::optional<QString> file, bool copy)> finished;  // once
  };
  virtual ~CaptureRecording() = default;
  virtual void present() = 0;
  virtual void stop() = 0;
  virtual bool recording() const = 0;
};

struct CaptureServices {
  std::function<bool()> permitted;                         // the screen may be read
  std::function<void(const std::string& kind)> showGuide;  // the permission guide
  std::function<void(std::function<void(std::vector<CaptureFrozen>)>)> freeze;
  std::function<void(std::uint32_t, std::function<void(std::optional<QImage>)>)> shootWindow;
  std::function<std::vector<CaptureWindow>()> windows;  // what window mode can pick
  std::function<QPoint()> pointer;                      // global
  // None while no recorder is available: a recording selection then ends
  // with nothing.
  std::function<std::unique_ptr<CaptureRecording>(QRect area, const CaptureFrozen& screen, CaptureRecording::Hooks)>
      makeRecording;
  // The desktop's: the X server, the island's guide, freezeScreens,
  // captureWindow, the window manager's list, the pointer.
  static CaptureServices desktop();
};

class CaptureController : public QObject {
  Q_OBJECT
 public:
  CaptureController(bool hotKeys, CaptureServices services = CaptureServices::desktop());
  ~CaptureController() override;

  // Set by the owner; nothing by default.
  std::function<void(const CaptureResult&)> deliver = [](const CaptureResult&) {};
  std::function<void(const CaptureResult&)> copy = [](const CaptureResult&) {};
  std::function<void(const QString& file)> openVideo = [](const QString&) {};
  // A result to float as a card on the screen of `screenFrame`: the
  // overlay's, unless replaced.
  std::function<void(const CaptureResult&, const QRect& screenFrame)> addThumbnail;
  CaptureOverlay& overlay() { return overlay_; }
  const std::vector<QPointer<QWidget>>& pins() const { return pins_; }

  using PickCompletion = std::function<void(std::optional<QImage>, std::optional<QRect>)>;
  using RecordCompletion = std::function<void(std::optional<QString>)>;

  void captureScreenshot(bool windowMode);
  void captureFullScreen();
  void toggleRecording();
  void pickRegion(PickCompletion completion);
  void recordClip(RecordCompletion completion);
  // The float box's names for the same operations.
  void selectRegion(PickCompletion completion) { pickRegion(std::move(completion)); }
  void startRecording(RecordCompletion completion) { recordClip(std::move(completion)); }
  void shutDown();
  // A take running, an editor or a pin open, or a card shown after
  // shutDown (a take that ended later): what shutDown leaves alone and what
  // must outlive the history that made this controller.
  bool holdsOpenWork() const;
  // Whether one of its cards (a leaving one too) shows this movie.
  bool showsFile(const std::filesystem::path& file) const;
  // Opens an annotation editor on the image: Copy goes to `copy`, Save
  // writes a PNG into Pictures, Done goes to `deliver` and `copy` and then
  // runs `done`; closing it any other way runs `cancelled`.
  void annotateImage(const QImage& image, std::function<void()> done, std::function<void()> cancelled);
  const std::vector<AnnotationWindow*>& editors() const { return editors_; }

  Purpose purpose() const { return purpose_; }
  bool selectionOpen() const { return !selection_.empty(); }
  const std::vector<CaptureSelectionPanel*>& selectionPanels() const { return selection_; }
  CaptureRecording* recorder() const { return recorder_.get(); }
  // The capture hot keys grabbed (another client may hold one).
  int hotKeyCount() const { return grabbedKeys_; }
  // A hot key's action, as the X11 handler queues it.
  void hotKeyPressed(int id);

  // PNG-encodes the image and hands it to deliver, copy and the overlay;
  // nothing when encoding fails.
  void deliverImage(const QImage& image, const QRect& screenFrame);

 private:
  bool gate();
  void showSelection(std::vector<CaptureFrozen> frozen);
  void selectionFinished(const CaptureFrozen& frozen, SelectionOutcome outcome);
  void closeSelection();
  void deliverShot(std::optional<QImage> shot, const CaptureFrozen& frozen, const QRect& rect);
  void deliverScreenUnderPointer(const std::vector<CaptureFrozen>& frozen, QPoint point);
  void startRecordingSelection();
  void makeRecorder(QRect area, const CaptureFrozen& frozen);
  void recorderFinished(std::optional<QString> file, bool copy, RecordCompletion completion, QRect screenFrame);
  void reselectRecording(RecordCompletion completion);
  void takeRecorded(std::optional<QString> file);
  void releaseRecorder();
  void setThumbnailActions();
  void editorExit(std::optional<QImage> image, AnnotationExit exit, const std::function<void()>& done);

  CaptureServices services_;
  CaptureOverlay overlay_;
  std::vector<QPointer<QWidget>> pins_;
  std::unique_ptr<native_island::X11HotKey> hotKeys_;
  std::vector<CaptureSelectionPanel*> selection_;
  std::vector<AnnotationWindow*> editors_;
  std::unique_ptr<CaptureRecording> recorder_;
  int grabbedKeys_ = 0;
  Purpose purpose_ = Purpose::screenshot;
  PickCompletion picked_;
  RecordCompletion recorded_;
};

// The clipboard history's controller when it runs (set through
// setHistoryCaptureController), else a fallback made on first use without
// hot keys and with handlers that do nothing.
CaptureController& sharedCaptureController();
void setHistoryCaptureController(CaptureController* controller);

}  // namespace zarp::capture
