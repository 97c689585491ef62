#include "sound/pulse_cue_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zarp::native_island {

namespace {

struct Playback {
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::thread thread;
};

// How long one turn of the loop may wait for the server: a stop is seen
// within it even when the server has stopped answering.
constexpr int kTurnMicroseconds = 50000;
// How much longer than its length a sound may take (connecting, the
// server's buffer, its drain) before it is given up.
constexpr auto kPlaySlack = std::chrono::seconds(3);

// One blocking stream on a main loop of its own. The context never spawns
// a server (as the recorder's), so a machine without one stays silent. A
// server that stalls (stopped, swapping) cannot hold the loop: each turn
// waits at most kTurnMicroseconds, and the whole sound its length plus
// kPlaySlack.
void playSamples(Playback& playback, const std::vector<float>& samples, int sampleRate,
                 const std::function<void()>& finished) {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Zarp Island");
  pa_stream* stream = nullptr;
  bool played = false;
  const auto deadline =
      std::chrono::steady_clock::now() + kPlaySlack +
      std::chrono::milliseconds(static_cast<long long>(samples.size()) * 1000 / std::max(sampleRate, 1));
  auto iterate = [&] {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    return pa_mainloop_prepare(loop, kTurnMicroseconds) >= 0 && pa_mainloop_poll(loop) >= 0 &&
           pa_mainloop_dispatch(loop) >= 0;
  };
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    while (!playback.stop && iterate()) {
      const auto state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) break;
    }
  }
  if (!playback.stop && pa_context_get_state(context) == PA_CONTEXT_READY) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<std::uint32_t>(sampleRate);
    spec.channels = 1;
    stream = pa_stream_new(context, "cue", &spec, nullptr);
  }
  // A short buffer (50 ms): with the server's default of 2 s a cue would
  // only start at its drain, and a stop would cut nothing.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(sampleRate / 20 * sizeof(float));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  if (stream && pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) >= 0) {
    std::size_t at = 0;
    const std::size_t piece = static_cast<std::size_t>(sampleRate / 100);
    pa_operation* drain = nullptr;
    while (!playback.stop && iterate()) {
      const auto state = pa_stream_get_state(stream);
      if (!PA_STREAM_IS_GOOD(state)) break;
      if (state != PA_STREAM_READY) continue;
      if (at < samples.size()) {
        const std::size_t room = pa_stream_writable_size(stream) / sizeof(float);
        const std::size_t count = std::min({room, piece, samples.size() - at});
        if (count > 0) {
          if (pa_stream_write(stream, samples.data() + at, count * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
          at += count;
        }
      } else if (!drain) {
        drain = pa_stream_drain(stream, nullptr, nullptr);
        if (!drain) break;
      } else if (pa_operation_get_state(drain) != PA_OPERATION_RUNNING) {
        played = pa_operation_get_state(drain) == PA_OPERATION_DONE;
        break;
      }
    }
    if (drain) pa_operation_unref(drain);
    pa_stream_disconnect(stream);
  }
  if (stream) pa_stream_unref(stream);
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
  if (played && !playback.stop) finished();
}

class PulseCueOutput final : public CueOutput {
 public:
  // Each thread ends within one turn of its loop once asked.
  ~PulseCueOutput() override {
    std::lock_guard lock(mutex_);
    for (auto& [id, playback] : playbacks_) playback->stop = true;
    for (auto& [id, playback] : playbacks_)
      if (playback->thread.joinable()) playback->thread.join();
    for (auto& playback : stopping_)
      if (playback->thread.joinable()) playback->thread.join();
  }

  std::optional<Engine> start(std::vector<float> samples, int sampleRate, std::function<void()> finished) override {
    std::lock_guard lock(mutex_);
    reapEnded();
    const Engine id = ++next_;
    auto playback = std::make_unique<Playback>();
    Playback* raw = playback.get();
    playback->thread = std::thread([raw, samples = std::move(samples), sampleRate, finished = std::move(finished)] {
      playSamples(*raw, samples, sampleRate, finished);
      raw->ended = true;
    });
    playbacks_.emplace(id, std::move(playback));
    return id;
  }

  // Asks the sound to end and returns: its thread sees the request within
  // one turn of its loop and is joined once it has ended (at the next
  // start, or when the output goes), so the caller (the GUI thread) never
  // waits on the server.
  void stop(Engine engine) override {
    std::lock_guard lock(mutex_);
    auto found = playbacks_.find(engine);
    if (found == playbacks_.end()) return;
    found->second->stop = true;
    stopping_.push_back(std::move(found->second));
    playbacks_.erase(found);
    reapEnded();
  }

 private:
  void reapEnded() {
    for (auto it = playbacks_.begin(); it != playbacks_.end();) {
      if (it->second->ended) {
        it->second->thread.join();
        it = playbacks_.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(stopping_, [](const std::unique_ptr<Playback>& playback) {
      if (!playback->ended) return false;
      playback->thread.join();
      return true;
    });
  }

  std::mutex mutex_;
  Engine next_ = 0;
  std::map<Engine, std::unique_ptr<Playback>> playbacks_;
  std::vector<std::unique_ptr<Playback>> stopping_;  // asked to stop, not yet ended
};

}  // namespace

std::unique_ptr<CueOutput> makePulseCueOutput() { return std::make_unique<PulseCueOutput>(); }

}  // namespace zarp::native_island
