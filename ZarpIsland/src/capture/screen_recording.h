// One screen recording to a movie file through FFmpeg's libraries: the
// area of the X display read by libavdevice's x11grab, H.264 through
// libx264, and the sound of up to two PulseAudio sources (the default sink's
// monitor for the system's sound, the microphone) mixed by FFmpeg's filter
// graph into one AAC track, muxed into a QuickTime file. `start` only sets
// the take's clock and starts its thread: the grab, the encoders and the
// file are opened there, so the first frame is grabbed at once and the GUI
// thread is never held. The sound sources are best opened ahead
// (`SoundInputs`), as they give their first samples late. Every picture and
// every batch of sound is stamped on the take's clock; `stop` ends the
// picture at the moment it is called and waits for each source's sound up
// to that moment, so both end together. Nothing of it outlives the object:
// its threads are joined and its streams closed.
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

#include "capture/sound_inputs.h"
#include "zarp/base/result.h"

namespace zarp::capture {

struct RecordingSettings {
  QString display;  // ":0"; the DISPLAY when empty
  QRect area;       // on the X screen, in its pixels
  int fps = 60;
  bool cursor = true;
  std::vector<std::string> audio_sources;  // PulseAudio source names, mixed
  // Sources opened ahead; the take opens `audio_sources` itself without.
  std::shared_ptr<SoundInputs> sound;
  std::filesystem::path output;  // a ".mov" file, made here
  // Draws over each frame of the area before it is encoded (on the
  // recording's thread); none when empty.
  std::function<void(QImage&)> draw_over;
  // Told (on the take's thread) when the take could not begin: the screen,
  // an encoder, the file or the sound failed. The take has ended then.
  std::function<void(const std::string&)> failed;
};

class ScreenRecording {
 public:
  ScreenRecording();
  ~ScreenRecording();
  ScreenRecording(const ScreenRecording&) = delete;
  ScreenRecording& operator=(const ScreenRecording&) = delete;

  // Starts the take's clock and its thread, which opens the inputs, the
  // encoders and the file and starts reading; what fails there goes to
  // `failed` and to `stop`.
  Status start(const RecordingSettings& settings);
  // Ends the take as of now and finishes the file; its path, or the
  // failure. It waits for the sound up to now (a source delivering in long
  // blocks holds it up to 3 s): off the GUI thread.
  Result<std::filesystem::path> stop();
  // Ends the take and removes the file.
  void cancel();
  bool running() const { return running_; }

  struct State;

 private:
  void finish();
  std::shared_ptr<State> state_;
  std::atomic<bool> running_{false};
};

}  // namespace zarp::capture
