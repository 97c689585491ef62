/*
 * Runs one recording at a time through the backend, then turns its track files into one output
 * file. A start passes the microphone permission and reaches begin, which opens the tracks and
 * fills active_. A stop takes active_ out, closes the tracks and hands their paths to a worker
 * thread that mixes, replies and deletes them. generation_ ties a permission answer to the start
 * that asked for it, so a later start or cancel makes it stale. active_ and generation_ have no
 * lock and rely on the main thread; mixes_ has its own mutex.
 */
#include "recorder/recorder.h"

#include <filesystem>
#include <utility>

#include "recorder/recorder_texts.h"
#include "zarp/base/json.h"

namespace zarp::recorder {

namespace {

// The text lives until this function returns, so the reply function must use or copy it before
// returning. A dump that throws is replaced by a fixed JSON error, so the request still gets its
// answer.
void send(ReplyFunction reply, uint64_t id, const Json& answer) {
  std::string text;
  try {
    text = answer.dump();
  } catch (...) {
    text = std::string(texts::kInvalidResponse);
  }
  reply(id, text.c_str());
}

void send_error(ReplyFunction reply, uint64_t id, std::string_view message) {
  send(reply, id, Json{{"error", std::string(message)}});
}

// The error_code overload reports a failure instead of throwing, so callers can name files that
// were never created.
void remove_file(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Replaces the last extension only: /a/talk.1.m4a with the kind system gives /a/talk.1.system.caf.
std::string track_path(const std::string& output, std::string_view kind) {
  std::filesystem::path path(output);
  path.replace_extension();
  return path.string() + "." + std::string(kind) + ".caf";
}

void stop_tracks(std::unique_ptr<CaptureTrack>& microphone, std::unique_ptr<CaptureTrack>& system) {
  if (microphone) microphone->stop();
  if (system) system->stop();
}

}  // namespace

std::string microphone_track_path(const std::string& output) { return track_path(output, "microphone"); }
std::string system_track_path(const std::string& output) { return track_path(output, "system"); }

Recorder::Recorder(std::shared_ptr<RecorderBackend> backend) : backend_(std::move(backend)) {}

Recorder::~Recorder() {
  cancel();
  wait_for_mixes();
}

void Recorder::start(uint64_t id, const std::string& output, bool system_audio, ReplyFunction reply) {
  if (active_) return send_error(reply, id, texts::kAlreadyRecording);
  // A second start made while the first still waits for permission takes the next number. With 1
  // and 2 handed out, a grant for the first finds generation_ at 2 and begin replies kCancelled.
  const int64_t generation = ++generation_;
  switch (backend_->microphone_access()) {
    case MicrophoneAccess::authorized: return begin(id, output, system_audio, reply, generation);
    case MicrophoneAccess::denied: return send_error(reply, id, texts::kMicrophoneDenied);
    case MicrophoneAccess::not_determined:
      backend_->request_microphone_access([this, id, output, system_audio, reply, generation](bool granted) {
        if (granted) begin(id, output, system_audio, reply, generation);
        else send_error(reply, id, texts::kMicrophoneDenied);
      });
      return;
  }
}

void Recorder::begin(uint64_t id, const std::string& output, bool system_audio, ReplyFunction reply,
                     int64_t generation) {
  if (generation_ != generation) return send_error(reply, id, texts::kCancelled);
  if (active_) return send_error(reply, id, texts::kAlreadyRecording);
  Active recording;
  recording.output = output;
  recording.gate = std::make_shared<RecordingGate>();
  const std::string microphone_path = microphone_track_path(output);
  const std::string system_path = system_track_path(output);
  Result<std::unique_ptr<CaptureTrack>> microphone = backend_->start_microphone(microphone_path, recording.gate);
  if (!microphone) {
    remove_file(microphone_path);
    remove_file(system_path);
    return send_error(reply, id, microphone.error());
  }
  recording.microphone = std::move(microphone).value();
  recording.sources.push_back(microphone_path);
  if (system_audio) {
    // Without the system's sound the recording goes on with the microphone
    // alone; the reason is not the caller's concern.
    Result<std::unique_ptr<CaptureTrack>> system = backend_->start_system_audio(system_path, recording.gate);
    if (system) {
      recording.system = std::move(system).value();
      recording.sources.push_back(system_path);
    } else {
      remove_file(system_path);
    }
  }
  // Read before the move below, which empties recording.system.
  const bool captures_system = recording.system != nullptr;
  active_ = std::move(recording);
  send(reply, id, Json{{"systemAudio", captures_system}});
}

bool Recorder::set_paused(bool paused) {
  if (!active_) return false;
  active_->gate->set_paused(paused);
  return true;
}

void Recorder::stop(uint64_t id, ReplyFunction reply) {
  if (!active_) return send_error(reply, id, texts::kNothingRecording);
  // Taken out at once, so a new start is accepted while this recording's mix still runs.
  Active recording = std::move(*active_);
  active_.reset();
  // Stopping closes the track files before the worker reads them, and makes the counters read
  // below final.
  stop_tracks(recording.microphone, recording.system);
  const bool system_captured = recording.system && recording.system->writer().written() > 0;
  bool incomplete = recording.microphone->interrupted() || recording.microphone->writer().failed();
  if (recording.system)
    incomplete = incomplete || recording.system->interrupted() || recording.system->writer().failed();

  std::lock_guard lock(mixes_lock_);
  // Mixes that have replied are joined here, so that threads do not pile up.
  std::erase_if(mixes_, [](Mix& mix) {
    if (!mix.done->load()) return false;
    mix.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([backend = backend_, id, reply, output = recording.output, sources = recording.sources,
                      system_captured, incomplete, done] {
    Result<int64_t> mixed = fail(std::string(texts::kNoMixFormat));
    try {
      mixed = backend->mix(sources, output);
    } catch (const std::exception& error) {
      mixed = fail(error.what());
    }
    if (mixed) {
      send(
          reply, id,
          Json{{"path", output}, {"durationMs", *mixed}, {"systemAudio", system_captured}, {"incomplete", incomplete}});
    } else {
      remove_file(output);
      send_error(reply, id, mixed.error());
    }
    remove_file(microphone_track_path(output));
    remove_file(system_track_path(output));
    // Set last, after the reply and the deletions, so that the join in a later stop, made with
    // mixes_lock_ held, is short.
    done->store(true);
  });
  mixes_.push_back({std::move(thread), std::move(done)});
}

void Recorder::cancel() {
  // Raised even when nothing records, since a start may still be waiting for its permission
  // answer. Mixes already running are left to finish.
  ++generation_;
  if (!active_) return;
  Active recording = std::move(*active_);
  active_.reset();
  stop_tracks(recording.microphone, recording.system);
  remove_file(recording.output);
  remove_file(microphone_track_path(recording.output));
  remove_file(system_track_path(recording.output));
}

void Recorder::wait_for_mixes() {
  std::vector<Mix> running;
  {
    std::lock_guard lock(mixes_lock_);
    running.swap(mixes_);
  }
  // Joined from the local list without the lock, so a long mix does not hold mixes_lock_.
  for (Mix& mix : running)
    if (mix.thread.joinable()) mix.thread.join();
}

Recorder& process_recorder() {
  // Built on the first call; at normal process exit its destructor cancels a live recording and
  // joins the running mixes.
  static Recorder recorder(system_recorder_backend());
  return recorder;
}

}  // namespace zarp::recorder
