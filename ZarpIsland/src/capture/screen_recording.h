// One screen recording to a movie file through FFmpeg's libraries: the
// area of the X display read by libavdevice's x11grab, H.264 through
// libx264, and the sound of up to two PulseAudio sources (the default sink's
// monitor for the system's sound, the microphone) mixed by FFmpeg's filter
// graph into one AAC track, muxed into a QuickTime file. Each input runs on
// its own thread, every one stamped on the take's clock; `stop` ends them
// and finishes the file, `cancel` ends them and removes it. Nothing of it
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
#include <vector>

#include "zarp/base/result.h"

namespace zarp::capture {

struct RecordingSettings {
  QString display;  // ":0"; the DISPLAY when empty
  QRect area;       // on the X screen, in its pixels
  int fps = 60;
  bool cursor = true;
  std::vector<std::string> audio_sources;  // PulseAudio source names, mixed
  std::filesystem::path output;            // a ".mov" file, made here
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

// The sources a take records for the two sound switches: the default sink's
// monitor for the system's sound, "default" for the microphone; both when
// both are on (a system without a default sink gives the microphone alone).
std::vector<std::string> recording_sound_sources(bool systemAudio, bool microphone);

}  // namespace zarp::capture
