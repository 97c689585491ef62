// One screen recording to a movie file through FFmpeg's libraries: the
// area of the X display read by libavdevice's x11grab, H.264 through
// libx264, and optionally one PulseAudio source (a microphone, or the
// default sink's monitor for the system's sound) as AAC, muxed into a
// QuickTime file. Each input runs on its own thread; `stop` ends both and
// finishes the file, `cancel` ends both and removes it. Nothing of it
// outlives the object: its threads are joined and its streams closed.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "zarp/base/result.h"

namespace zarp::capture {

struct RecordingSettings {
  QString display;  // ":0"; the DISPLAY when empty
  QRect area;       // on the X screen, in its pixels
  int fps = 60;
  bool cursor = true;
  std::optional<std::string> audio_source;  // a PulseAudio source name
  std::filesystem::path output;             // a ".mov" file, made here
  // Draws over each frame of the area before it is encoded (on the
  // recording's thread); none when empty.
  std::function<void(QImage&)> draw_over;
};

class ScreenRecording {
 public:
  ScreenRecording();
  ~ScreenRecording();
  ScreenRecording(const ScreenRecording&) = delete;
  ScreenRecording& operator=(const ScreenRecording&) = delete;

  // Opens the inputs, the encoders and the file, and starts reading.
  Status start(const RecordingSettings& settings);
  // Ends the take and finishes the file; its path, or the failure.
  Result<std::filesystem::path> stop();
  // Ends the take and removes the file.
  void cancel();
  bool running() const { return running_; }

  struct State;

 private:
  void finish();
  std::unique_ptr<State> state_;
  std::atomic<bool> running_{false};
};

// The default sink's monitor source, for the system's sound ("<sink>.monitor").
std::optional<std::string> default_monitor_source();

}  // namespace zarp::capture
