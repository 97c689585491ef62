// The one recorder of the process: at most one recording, started, paused,
// stopped and cancelled from the main thread, each request answered exactly
// once through the caller's reply function with one compact JSON text:
// {"systemAudio":bool} for a start, {"path","durationMs","systemAudio",
// "incomplete"} for a stop, {"error":text} for every failure. A stop's mix
// runs on a worker thread, which makes its reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "recorder/recorder_backend.h"

namespace zarp::recorder {

using ReplyFunction = void (*)(uint64_t id, const char* json);

// "<stem>.microphone.caf" and "<stem>.system.caf" beside the output.
std::string microphone_track_path(const std::string& output);
std::string system_track_path(const std::string& output);

class Recorder {
 public:
  explicit Recorder(std::shared_ptr<RecorderBackend> backend);
  // Waits for running mixes (their replies still go out).
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void start(uint64_t id, const std::string& output, bool system_audio, ReplyFunction reply);
  // False when nothing records.
  bool set_paused(bool paused);
  void stop(uint64_t id, ReplyFunction reply);
  // Drops a start still waiting for the microphone answer; a running
  // recording is stopped and its files deleted.
  void cancel();

  bool recording() const { return active_.has_value(); }
  int64_t generation() const { return generation_; }
  // Waits until every mix so far has replied (tests, exit).
  void wait_for_mixes();

 private:
  struct Active {
    std::string output;
    std::shared_ptr<RecordingGate> gate;
    std::unique_ptr<CaptureTrack> microphone;
    std::unique_ptr<CaptureTrack> system;
    std::vector<std::string> sources;
  };

  void begin(uint64_t id, const std::string& output, bool system_audio, ReplyFunction reply, int64_t generation);

  std::shared_ptr<RecorderBackend> backend_;
  std::optional<Active> active_;
  int64_t generation_ = 0;
  struct Mix {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mixes_lock_;
  std::vector<Mix> mixes_;
};

// The process's recorder over system_recorder_backend(), made on first use.
Recorder& process_recorder();

}  // namespace zarp::recorder
