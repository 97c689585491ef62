#include "sound/island_audio.h"

namespace zarp::native_island {

IslandAudio::IslandAudio(std::unique_ptr<CueOutput> output, std::function<void(std::function<void()>)> postToMain)
    : output_(std::move(output)), post_(std::move(postToMain)) {}

IslandAudio::~IslandAudio() {
  if (state_->engine) output_->stop(*state_->engine);
}

void IslandAudio::play(IslandCue cue, bool vibe, double volume) {
  std::vector<float> samples = vibe ? vibeCueSamples(cue) : pixelCueSamples(cue);
  const float gain = static_cast<float>(cueGain(volume));
  for (float& sample : samples) sample *= gain;
  startPlayback(std::move(samples), kCueSampleRate);
}

void IslandAudio::playTone(bool square, double frequency, double volume) {
  startPlayback(toneSamples(square, frequency, volume), kToneSampleRate);
}

void IslandAudio::playSamples(std::vector<float> samples, int sampleRate, double volume) {
  const float gain = static_cast<float>(volume / 100.0);
  for (float& sample : samples) sample *= gain;
  startPlayback(std::move(samples), sampleRate);
}

void IslandAudio::startPlayback(std::vector<float> samples, int sampleRate) {
  if (state_->engine) output_->stop(*state_->engine);
  // The end of this sound: handled on the main thread, and only when the
  // player still exists and this sound's engine is still the current one.
  auto started = std::make_shared<std::optional<CueOutput::Engine>>();
  std::weak_ptr<State> weak = state_;
  CueOutput* output = output_.get();
  auto post = post_;
  auto finished = [weak, started, output, post] {
    post([weak, started, output] {
      auto state = weak.lock();
      if (!state || !*started || state->engine != *started) return;
      output->stop(**started);
      state->engine.reset();
    });
  };
  auto engine = output_->start(std::move(samples), sampleRate, finished);
  if (!engine) return;  // no sound; the stopped engine stays recorded, as before
  *started = engine;
  state_->engine = engine;
}

}  // namespace zarp::native_island
