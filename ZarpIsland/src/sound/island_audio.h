// Plays the island's cues and tone, one sound at a time: every new sound
// stops the one before, and the end of a sound returns the player to idle
// only when no newer sound has taken over. The sound system is behind
// `CueOutput` (PulseAudio in the module, pulse_cue_output.h; a recording
// stand-in in tests). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sound/island_cues.h"

namespace zarp::native_island {

class CueOutput {
 public:
  using Engine = std::uint64_t;
  virtual ~CueOutput() = default;
  // Starts playing the samples (one channel of floats); nothing when the
  // sound system does not start. `finished` runs once, on any thread, when
  // every sample has been played (not after `stop`).
  virtual std::optional<Engine> start(std::vector<float> samples, int sampleRate, std::function<void()> finished) = 0;
  virtual void stop(Engine engine) = 0;
};

class IslandAudio {
 public:
  // `postToMain` runs its argument later on the main thread.
  IslandAudio(std::unique_ptr<CueOutput> output, std::function<void(std::function<void()>)> postToMain);
  ~IslandAudio();

  void play(IslandCue cue, bool vibe, double volume);
  void playStartup(double volume) { play(IslandCue::startup, false, volume); }
  void playTone(bool square, double frequency, double volume);
  // A decoded sound file (one channel) at `volume` / 100.
  void playSamples(std::vector<float> samples, int sampleRate, double volume);

  // The engine of the sound now playing, if any.
  std::optional<CueOutput::Engine> engine() const { return state_->engine; }

 private:
  struct State {
    std::optional<CueOutput::Engine> engine;
  };
  void startPlayback(std::vector<float> samples, int sampleRate);

  std::unique_ptr<CueOutput> output_;
  std::function<void(std::function<void()>)> post_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The island's one player over PulseAudio, posting to the Qt main thread.
IslandAudio& islandAudio();

}  // namespace zarp::native_island
