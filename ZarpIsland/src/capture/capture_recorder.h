// A recording of a chosen area as the controller makes it: the set-up bar
// beside the area (size, whole screen, choose again, switches, Record GIF
// or Video), then the take (the area in the screen's pixels, the sound the
// options ask for: the system's sound through the default sink's monitor
// and the microphone, mixed when both are on; a movie in the private
// working folder) with its
// controls (stop, restart, delete); it reports once through `finished`,
// a GIF take with the GIF (the movie when the GIF fails) and the copy flag.
#pragma once

#include <QPointer>
#include <QTimer>

#include <memory>

#include "capture/capture_controller.h"
#include "capture/recording_bar.h"
#include "capture/recording_layer.h"
#include "capture/recording_options.h"
#include "capture/recording_overlays.h"
#include "capture/screen_recording.h"

namespace zarp::capture {

class CaptureRecorder : public CaptureRecording {
 public:
  CaptureRecorder(QRect area, const CaptureFrozen& screen, Hooks hooks);
  ~CaptureRecorder() override;
  void present() override;
  void stop() override;
  bool recording() const override { return take_->running(); }
  RecordingOptions& options() { return options_; }
  RecordingBar* bar() const { return bar_; }
  RecordingControls* controls() const { return controls_; }
  QRect area() const { return area_; }
  CaptureOutline* outline() const { return outline_.get(); }
  CameraBubble* camera() const { return camera_.get(); }
  // The sound the switches ask for is open and delivering (or none is asked).
  bool soundReady() const {
    return !sound_ ? !soundChoice_ || (!soundChoice_->first && !soundChoice_->second) : sound_->flowing();
  }

  // The bar's and the controls' actions.
  void start(bool gif);
  void resize(long long width, long long height);
  void toggleFullScreen();
  void reselect();
  void restart();
  void remove();
  // Escape in the bar, or `stop` before any take: nothing is recorded.
  void cancel();

 private:
  void setArea(QRect area);
  bool beginTake();
  // The sources the sound switches ask for, opened while the bar shows:
  // a source's first samples come late, and the take wants them from its
  // first moment.
  void prepareSound();
  // The take's thread could not begin it: the bar again, with the notice.
  void takeFailed(int take, const QString& why);
  void finish(std::optional<QString> file, bool copy);
  void placeBar();
  void showOutline(bool dashed);
  // The take's click layer, its global clicks and keys and the camera.
  void showTakeOverlays();
  void closeOverlays();

  QRect area_, chosen_, screen_, visible_;  // the screen's full and visible (no panels) frames
  double scale_ = 1;
  Hooks hooks_;
  RecordingOptions options_;
  // Shared with the thread that finishes it after `stop`.
  std::shared_ptr<ScreenRecording> take_ = std::make_shared<ScreenRecording>();
  int takes_ = 0;  // which take a late failure is about
  std::shared_ptr<SoundInputs> sound_;
  std::optional<std::pair<bool, bool>> soundChoice_;  // system, microphone
  RecordingBar* bar_ = nullptr;
  RecordingControls* controls_ = nullptr;
  std::unique_ptr<CaptureOutline> outline_;
  std::shared_ptr<ClickLayer> layer_;
  std::unique_ptr<GlobalInputWatch> input_;
  std::unique_ptr<CameraBubble> camera_;
  QTimer tick_;
  std::chrono::steady_clock::time_point started_;
  bool gif_ = false, finished_ = false, stopping_ = false;
};

// The desktop's services with this recorder (and Quick Look for the cards).
CaptureServices desktop_services_with_recorder();

}  // namespace zarp::capture
