// The PulseAudio sources of a screen recording, opened ahead of the take.
// A source gives its first samples only some time after it is opened (a
// sink's monitor waits for the sink's current block: 1.6 s seen with a null
// sink), so the recorder opens them while its bar shows, and a take started
// later hears them from its first moment. Opening happens on a thread of its
// own (asking the sound server for the default sink may take seconds when
// it is busy); each source is then read by a thread of its own, which drops
// what it reads until a listener is attached and hands every decoded batch
// to it afterwards.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;

namespace zarp::capture {

class SoundInputs {
 public:
  // `sources` names the PulseAudio sources; it runs on the opening thread.
  explicit SoundInputs(std::function<std::vector<std::string>()> sources);
  // Ends the reading threads (each after its current read) and closes the
  // streams.
  ~SoundInputs();
  SoundInputs(const SoundInputs&) = delete;
  SoundInputs& operator=(const SoundInputs&) = delete;

  // Waits up to `milliseconds` until every source is open: the failure when
  // one could not be, or when the sound server did not answer in time.
  std::optional<std::string> waitOpen(int milliseconds);
  // Every source open and each has delivered samples (at once when none).
  bool flowing() const;
  std::size_t count() const;
  // A source's decoder (its rate, sample format and layout); only once open.
  const AVCodecContext* decoder(std::size_t source) const;

  // Each batch read from now on goes to `listener` (source index, batch),
  // on that source's reading thread; none when empty. Returns when no batch
  // is with the previous listener any more.
  using Listener = std::function<void(std::size_t, AVFrame*)>;
  void listen(Listener listener);

  // Closes `inputs` on a thread of its own when this was the last owner: a
  // reading thread ends only after its current read, which a source with
  // long blocks holds for seconds.
  static void closeLater(std::shared_ptr<SoundInputs> inputs);

  struct Source;

 private:
  void open(const std::function<std::vector<std::string>()>& sources);
  void read(Source& source, std::size_t index);

  std::vector<std::unique_ptr<Source>> sources_;
  mutable std::mutex mutex_;  // guards the opening's outcome
  std::condition_variable opened_;
  bool open_ = false;
  std::optional<std::string> failure_;
  std::mutex listening_;  // held while a batch is with the listener
  Listener listener_;
  std::atomic<bool> stopping_{false};
  std::thread opener_;
};

// The default sink's monitor source, for the system's sound ("<sink>.monitor").
std::optional<std::string> default_monitor_source();

// The sources a take records for the two sound switches: the default sink's
// monitor for the system's sound, "default" for the microphone; both when
// both are on (a system without a default sink gives the microphone alone).
// It asks the sound server: not for the GUI thread.
std::vector<std::string> recording_sound_sources(bool systemAudio, bool microphone);

}  // namespace zarp::capture
