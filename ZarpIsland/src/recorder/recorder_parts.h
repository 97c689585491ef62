// The pieces one recording shares between its tracks and the recorder: the
// pause gate, the writer of a track file and what a running capture offers.
// Plain C++: the audio system behind them is the backend's (recorder_backend.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace zarp::recorder {

// Shared by both tracks of a recording: while paused, every buffer that
// arrives is dropped, so paused time is absent from the result.
class RecordingGate {
 public:
  void set_paused(bool paused) {
    std::lock_guard lock(lock_);
    paused_ = paused;
  }
  bool paused() const {
    std::lock_guard lock(lock_);
    return paused_;
  }

 private:
  mutable std::mutex lock_;
  bool paused_ = false;
};

// An open track file: interleaved float frames in, stored as 16-bit PCM.
class TrackFile {
 public:
  virtual ~TrackFile() = default;
  // False when the frames could not be written.
  virtual bool write(std::span<const float> interleaved, int64_t frames) = 0;
  // Finishes the file; later writes are not made.
  virtual void close() = 0;
};

// One track file's writer. Writes, the close and the counters are serialised:
// the capture thread writes while the main thread stops and reads.
class TrackWriter {
 public:
  explicit TrackWriter(std::unique_ptr<TrackFile> file) : file_(std::move(file)) {}

  // With the file closed, nothing happens; a failed write only sets `failed`.
  void write(std::span<const float> interleaved, int64_t frames) {
    std::lock_guard lock(lock_);
    if (!file_) return;
    if (file_->write(interleaved, frames)) written_ += frames;
    else failed_ = true;
  }
  void close() {
    std::lock_guard lock(lock_);
    if (file_) file_->close();
    file_.reset();
  }
  int64_t written() const {
    std::lock_guard lock(lock_);
    return written_;
  }
  bool failed() const {
    std::lock_guard lock(lock_);
    return failed_;
  }

 private:
  mutable std::mutex lock_;
  std::unique_ptr<TrackFile> file_;
  int64_t written_ = 0;
  bool failed_ = false;
};

// A running capture into one track file. Stop releases the audio system's
// resources and closes the writer; it is called once, also after a failed
// start's partial work.
class CaptureTrack {
 public:
  virtual ~CaptureTrack() = default;
  virtual void stop() = 0;
  virtual const TrackWriter& writer() const = 0;
  // The source went away and no default source could take its place.
  virtual bool interrupted() const = 0;
};

}  // namespace zarp::recorder
