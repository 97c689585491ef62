// Screen recording, the movies' Quick Look and the video window live in a
// module of their own, the file libZarpIslandCapture.so beside the island's
// library, opened with the first recording or the first movie shown: they
// need FFmpeg's libraries (x11grab, libx264, AAC, the GIF's filters) and Qt
// Multimedia, which the island would otherwise map and bind when it opens,
// after every start, for a recorder most starts never use.
//
// The module holds its own copy of the capture code it is built from, with
// its own statics (the overlay's default services, the shared controller):
// it reads none of them. What a recording or a window needs from the island
// comes through the calls below (the hooks, the frozen screen, the file).
#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "capture/capture_controller.h"
#include "capture/capture_types.h"

class QWidget;

namespace zarp::capture {

// What a video window tells its opener: a new file it wrote (a trimmed
// movie, a GIF), the file to copy, a saved copy to show in the file manager.
struct VideoWindowHooks {
  std::function<void(const QString& file)> changed;
  std::function<void(const QString& file)> copy;
  std::function<void(const QString& file)> reveal;
};

// The module's services, made in the module and living as long as the
// process (its code stays mapped). Main thread only.
class RecordingModule {
 public:
  virtual ~RecordingModule() = default;
  // The recorder's bar and take for an area of the screen.
  virtual std::unique_ptr<CaptureRecording> makeRecording(QRect area, const CaptureFrozen& screen,
                                                          CaptureRecording::Hooks hooks) = 0;
  // Quick Look of a result (a picture or a movie playing); one at a time.
  virtual void quickLook(const CaptureResult& result) = 0;
  // A video window on the movie, shown and raised; the caller owns it.
  virtual QWidget* openVideoWindow(const QString& file, VideoWindowHooks hooks) = 0;
  // The island's language: the module keeps its own copy of the island's
  // code, so it is told before each use.
  virtual void setEnglish(bool english) = 0;
};

// The module's one entry: its `RecordingModule`, which the module keeps.
inline constexpr const char* kRecordingModuleEntry = "zarp_capture_recording_module";

// The module beside the library this code is part of (a test program of the
// build tree: where the build put it), opened on the first call and kept;
// null, with the reason in `failure`, when it cannot be had.
RecordingModule* recording_module(std::string* failure = nullptr);

// The desktop's services with the module's recorder, and the overlay's
// default Quick Look through the module (set for the controllers made
// afterwards). Nothing is opened until a recording or a Quick Look starts;
// without the module a recording ends with nothing and Quick Look does
// nothing.
CaptureServices desktop_services_with_recording_module();

}  // namespace zarp::capture
