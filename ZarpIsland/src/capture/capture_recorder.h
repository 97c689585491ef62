// A recording of a chosen area as the controller makes it: the options of
// the last recording, the area in the screen's pixels, the sound the
// options ask for (the system's sound through the default sink's monitor,
// else the microphone), a movie in the private working folder. It starts
// the take as soon as it is presented (the recording bar that would let the
// user change the options first is not built) and reports once through
// `finished`.
#pragma once

#include <QPointer>

#include <memory>

#include "capture/capture_controller.h"
#include "capture/recording_options.h"
#include "capture/screen_recording.h"

namespace zarp::capture {

class CaptureRecorder : public CaptureRecording {
 public:
  CaptureRecorder(QRect area, const CaptureFrozen& screen, Hooks hooks);
  ~CaptureRecorder() override;
  void present() override;
  void stop() override;
  bool recording() const override { return take_.running(); }
  RecordingOptions& options() { return options_; }

 private:
  QRect area_;
  QRect pixels_;
  Hooks hooks_;
  RecordingOptions options_;
  ScreenRecording take_;
  bool finished_ = false;
};

// The desktop's services with this recorder.
CaptureServices desktop_services_with_recorder();

}  // namespace zarp::capture
