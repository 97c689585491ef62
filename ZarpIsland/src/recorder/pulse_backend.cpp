// The recorder's backend on PulseAudio (also what PipeWire's pulse server
// offers): the microphone is the default source, the computer's sound the
// default sink's monitor, each recorded as float frames into a 16-bit CAF
// track; the mix reads the tracks back through libsndfile and libswresample
// and encodes AAC through libavcodec.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <mutex>
#include <optional>
#include <string>

#include "recorder/recorder_backend.h"
#include "recorder/recorder_texts.h"
#include "recorder/sndfile_track.h"

namespace zarp::recorder {

namespace {

// "<step>（<status>）", the sound server's status as a signed number.
std::string step_failure(std::string_view step, int status) {
  return std::string(step) + "（" + std::to_string(status) + "）";
}

enum class Source { microphone, system_audio };

// One connection to the sound server with its own event thread, and one
// record stream on it. Callbacks run on that thread; everything else takes
// the loop's lock.
class PulseTrack final : public CaptureTrack {
 public:
  PulseTrack(Source source, std::shared_ptr<RecordingGate> gate) : source_(source), gate_(std::move(gate)) {}
  ~PulseTrack() override { stop(); }

  Status start(const std::string& path) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return failure(texts::kNoSystemCapture, PA_ERR_INTERNAL);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zarp Calendar Recorder");
    if (context_ == nullptr) return failure(texts::kNoSystemCapture, PA_ERR_INTERNAL);
    pa_context_set_state_callback(context_, &PulseTrack::on_context, this);
    // The program records from the desktop's sound server; it never starts one.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return failure(texts::kNoSystemCapture, pa_context_errno(context_));
    if (pa_threaded_mainloop_start(loop_) < 0) return failure(texts::kNoSystemCapture, PA_ERR_INTERNAL);
    Locked lock(loop_);
    // The start runs on the main thread: a server that takes the connection
    // and never answers must not hold the window.
    Deadline deadline(*this);
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        return failure(texts::kNoSystemCapture, pa_context_errno(context_));
      if (!wait()) return failure(texts::kNoSystemCapture, PA_ERR_TIMEOUT);
    }
    std::string device = ZARP_TRY(default_device());
    const pa_source_info info = ZARP_TRY(source_info(device));
    spec_.format = PA_SAMPLE_FLOAT32NE;
    spec_.rate = info.sample_spec.rate;
    spec_.channels = source_ == Source::microphone ? 1 : info.sample_spec.channels;
    Result<std::unique_ptr<TrackFile>> file =
        create_caf_track(path, static_cast<int>(spec_.rate), static_cast<int>(spec_.channels));
    if (!file) return file.failure();
    writer_.emplace(std::move(file).value());
    ZARP_TRY_STATUS(connect(device));
    recording_ = true;
    return ok();
  }

  void stop() override {
    if (loop_ != nullptr) {
      pa_threaded_mainloop_lock(loop_);
      if (recording_) {
        Deadline deadline(*this);
        settle();
      }
      stopping_ = true;
      drop_stream();
      if (context_ != nullptr) pa_context_disconnect(context_);
      pa_threaded_mainloop_unlock(loop_);
      pa_threaded_mainloop_stop(loop_);
      if (context_ != nullptr) pa_context_unref(context_);
      pa_threaded_mainloop_free(loop_);
      context_ = nullptr;
      loop_ = nullptr;
    }
    if (writer_) writer_->close();
  }

  const TrackWriter& writer() const override { return *writer_; }
  bool interrupted() const override {
    std::lock_guard lock(flags_);
    return interrupted_;
  }

 private:
  struct Locked {
    explicit Locked(pa_threaded_mainloop* loop) : loop(loop) { pa_threaded_mainloop_lock(loop); }
    ~Locked() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };

  // How long the main thread waits for the server at a start or a stop
  // (loop locked while it lives): a local server answers in milliseconds.
  struct Deadline {
    explicit Deadline(PulseTrack& track) : track(track) {
      track.late_ = false;
      event = pa_context_rttime_new(track.context_, pa_rtclock_now() + kAnswerBound, &Deadline::passed, &track);
    }
    ~Deadline() {
      if (event != nullptr) pa_threaded_mainloop_get_api(track.loop_)->time_free(event);
    }
    static void passed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
      auto* track = static_cast<PulseTrack*>(data);
      track->late_ = true;
      pa_threaded_mainloop_signal(track->loop_, 0);
    }
    PulseTrack& track;
    pa_time_event* event = nullptr;
  };

  // The next event of the loop (loop locked, a Deadline alive); false once
  // the deadline has passed.
  bool wait() {
    if (late_) return false;
    pa_threaded_mainloop_wait(loop_);
    return !late_;
  }

  Failure failure(std::string_view step, int status) const {
    if (source_ == Source::microphone) return fail(std::string(texts::kNoMicrophone));
    return fail(step_failure(step, status));
  }

  // Runs one introspection request and waits for its answer (loop locked);
  // false when it could not be asked or no answer came in time.
  template <typename Start>
  bool await(Start start) {
    pa_operation* operation = start();
    if (operation == nullptr) return false;
    bool answered = true;
    while (answered && pa_operation_get_state(operation) == PA_OPERATION_RUNNING) answered = wait();
    if (!answered) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return answered;
  }

  // The default source, or the default sink's monitor.
  Result<std::string> default_device() {
    struct Answer {
      PulseTrack* track;
      std::string source, sink;
    } answer{this, {}, {}};
    const bool asked = await([&] {
      return pa_context_get_server_info(
          context_,
          [](pa_context*, const pa_server_info* info, void* data) {
            auto* a = static_cast<Answer*>(data);
            if (info != nullptr) {
              if (info->default_source_name != nullptr) a->source = info->default_source_name;
              if (info->default_sink_name != nullptr) a->sink = info->default_sink_name;
            }
            pa_threaded_mainloop_signal(a->track->loop_, 0);
          },
          &answer);
    });
    if (!asked) return failure(texts::kNoOutputDevice, pa_context_errno(context_));
    if (source_ == Source::microphone) {
      if (answer.source.empty()) return fail(std::string(texts::kNoMicrophone));
      return answer.source;
    }
    if (answer.sink.empty()) return fail(std::string(texts::kUnreadableOutputDevice));
    return answer.sink + ".monitor";
  }

  Result<pa_source_info> source_info(const std::string& name) {
    struct Answer {
      PulseTrack* track;
      bool found = false;
      pa_source_info info{};
    } answer{this};
    const bool asked = await([&] {
      return pa_context_get_source_info_by_name(
          context_, name.c_str(),
          [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* a = static_cast<Answer*>(data);
            if (eol == 0 && info != nullptr) {
              a->found = true;
              a->info.sample_spec = info->sample_spec;
              a->info.monitor_of_sink = info->monitor_of_sink;
            }
            pa_threaded_mainloop_signal(a->track->loop_, 0);
          },
          &answer);
    });
    if (!asked || !answer.found || answer.info.sample_spec.rate == 0 || answer.info.sample_spec.channels == 0)
      return failure(texts::kNoSystemFormat, pa_context_errno(context_));
    // A monitor is the computer's sound, never a microphone.
    if (source_ == Source::microphone && answer.info.monitor_of_sink != PA_INVALID_INDEX)
      return fail(std::string(texts::kNoMicrophone));
    return answer.info;
  }

  // At the stop: one round trip to the server first, so that whatever it
  // told us before (a source gone, a stream killed) has been handled. A
  // track that is not recording then has lost audio: a source gone and not
  // replaced, or a replacement still under way.
  void settle() {
    bool answered = true;
    if (pa_context_get_state(context_) == PA_CONTEXT_READY) {
      answered = await([&] {
        return pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info*, void* data) {
              pa_threaded_mainloop_signal(static_cast<PulseTrack*>(data)->loop_, 0);
            },
            this);
      });
    }
    // A server that no longer answers has not been sending either.
    const bool live = answered && pa_context_get_state(context_) == PA_CONTEXT_READY && stream_ != nullptr &&
                      pa_stream_get_state(stream_) == PA_STREAM_READY;
    if (!live) mark_interrupted();
  }

  // Buffers of a few tens of milliseconds: the server's default for a record
  // stream is about two seconds, and the pause gate judges a buffer by when
  // it arrives, so a pause would be off by as much.
  pa_buffer_attr buffer_attr() const {
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec_));
    return attr;
  }

  // A record stream on `device` (loop locked), waited for until it records.
  Status connect(const std::string& device) {
    stream_ = pa_stream_new(context_, "Recording", &spec_, nullptr);
    if (stream_ == nullptr) return failure(texts::kNoSystemDevice, pa_context_errno(context_));
    pa_stream_set_state_callback(stream_, &PulseTrack::on_stream, this);
    pa_stream_set_read_callback(stream_, &PulseTrack::on_read, this);
    // The stream follows no device on its own: a lost source is replaced
    // here, by the default one, or the track reports the interruption.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    const pa_buffer_attr attr = buffer_attr();
    if (pa_stream_connect_record(stream_, device.c_str(), &attr, flags) < 0)
      return failure(texts::kNoSystemRead, pa_context_errno(context_));
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return ok();
      if (!PA_STREAM_IS_GOOD(state)) return failure(texts::kNoSystemStart, pa_context_errno(context_));
      if (!wait()) return failure(texts::kNoSystemStart, PA_ERR_TIMEOUT);
    }
  }

  void drop_stream() {
    if (stream_ == nullptr) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  static void on_context(pa_context*, void* data) {
    auto* track = static_cast<PulseTrack*>(data);
    pa_threaded_mainloop_signal(track->loop_, 0);
  }

  static void on_stream(pa_stream* stream, void* data) {
    auto* track = static_cast<PulseTrack*>(data);
    pa_threaded_mainloop_signal(track->loop_, 0);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
    // A failure while starting is the start's; later ones are a lost source.
    if (track->stopping_ || !track->recording_ || stream != track->stream_) return;
    // The source went away mid-recording: the next introspection answer
    // arrives on this thread, so the reconnection is scheduled, not awaited.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(track->loop_);
    api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* event, void* user) {
          a->defer_free(event);
          static_cast<PulseTrack*>(user)->reconnect();
        },
        track);
  }

  // On the event thread: the default source again, or the interruption. A
  // source that keeps failing is given up after a few tries.
  void reconnect() {
    if (stopping_) return;
    drop_stream();
    if (++reconnects_ > kMaxReconnects) return mark_interrupted();
    pa_operation* operation = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* data) {
          auto* track = static_cast<PulseTrack*>(data);
          std::string device;
          if (info != nullptr && track->source_ == Source::microphone && info->default_source_name != nullptr)
            device = info->default_source_name;
          if (info != nullptr && track->source_ == Source::system_audio && info->default_sink_name != nullptr)
            device = std::string(info->default_sink_name) + ".monitor";
          if (device.empty()) return track->mark_interrupted();
          track->reconnect_to(device);
        },
        this);
    if (operation == nullptr) return mark_interrupted();
    pa_operation_unref(operation);
  }

  void reconnect_to(const std::string& device) {
    pa_operation* operation = pa_context_get_source_info_by_name(
        context_, device.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
          auto* track = static_cast<PulseTrack*>(data);
          // The end of the list follows an answer; an error (the source
          // is gone by now) is the only answer.
          if (eol > 0) return;
          if (eol < 0) return track->mark_interrupted();
          const bool usable =
              info != nullptr && !(track->source_ == Source::microphone && info->monitor_of_sink != PA_INVALID_INDEX);
          if (!usable || track->stopping_) return track->mark_interrupted();
          track->stream_ = pa_stream_new(track->context_, "Recording", &track->spec_, nullptr);
          if (track->stream_ == nullptr) return track->mark_interrupted();
          pa_stream_set_state_callback(track->stream_, &PulseTrack::on_stream, track);
          pa_stream_set_read_callback(track->stream_, &PulseTrack::on_read, track);
          const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
          const pa_buffer_attr attr = track->buffer_attr();
          if (pa_stream_connect_record(track->stream_, info->name, &attr, flags) < 0) track->mark_interrupted();
        },
        this);
    if (operation == nullptr) return mark_interrupted();
    pa_operation_unref(operation);
  }

  void mark_interrupted() {
    std::lock_guard lock(flags_);
    interrupted_ = true;
  }

  static void on_read(pa_stream* stream, size_t, void* data) {
    auto* track = static_cast<PulseTrack*>(data);
    const void* samples = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
      if (pa_stream_peek(stream, &samples, &bytes) < 0) return;
      if (bytes == 0) return;
      // A hole (no data) and a paused recording write nothing.
      if (samples != nullptr && !track->gate_->paused() && track->writer_) {
        const std::size_t frame_bytes = sizeof(float) * track->spec_.channels;
        const auto* floats = static_cast<const float*>(samples);
        track->writer_->write(std::span<const float>(floats, bytes / sizeof(float)),
                              static_cast<int64_t>(bytes / frame_bytes));
      }
      pa_stream_drop(stream);
    }
  }

  Source source_;
  std::shared_ptr<RecordingGate> gate_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_sample_spec spec_{};
  std::optional<TrackWriter> writer_;
  bool stopping_ = false;
  bool recording_ = false;
  bool late_ = false;  // the deadline of the wait under way has passed
  static constexpr pa_usec_t kAnswerBound = 3 * PA_USEC_PER_SEC;
  static constexpr int kMaxReconnects = 3;
  static constexpr pa_usec_t kFragmentUsec = 40 * PA_USEC_PER_MSEC;
  int reconnects_ = 0;
  mutable std::mutex flags_;
  bool interrupted_ = false;
};

class PulseBackend final : public RecorderBackend {
 public:
  // The sound server asks no per-program permission.
  MicrophoneAccess microphone_access() override { return MicrophoneAccess::authorized; }
  void request_microphone_access(std::function<void(bool)> answer) override { answer(true); }

  Result<std::unique_ptr<CaptureTrack>> start_microphone(const std::string& path,
                                                         std::shared_ptr<RecordingGate> gate) override {
    return start(Source::microphone, path, std::move(gate));
  }
  Result<std::unique_ptr<CaptureTrack>> start_system_audio(const std::string& path,
                                                           std::shared_ptr<RecordingGate> gate) override {
    return start(Source::system_audio, path, std::move(gate));
  }

  Result<int64_t> mix(const std::vector<std::string>& sources, const std::string& output) override {
    std::vector<std::unique_ptr<MixInput>> inputs;
    for (const std::string& source : sources)
      if (auto input = open_mix_input(source)) inputs.push_back(std::move(input));
    return mix_tracks(std::move(inputs), [&output] { return create_aac_output(output); });
  }

 private:
  static Result<std::unique_ptr<CaptureTrack>> start(Source source, const std::string& path,
                                                     std::shared_ptr<RecordingGate> gate) {
    auto track = std::make_unique<PulseTrack>(source, std::move(gate));
    const Status started = track->start(path);
    if (!started) {
      track->stop();
      return started.failure();
    }
    return std::unique_ptr<CaptureTrack>(std::move(track));
  }
};

}  // namespace

std::shared_ptr<RecorderBackend> pulse_recorder_backend() { return std::make_shared<PulseBackend>(); }

}  // namespace zarp::recorder
