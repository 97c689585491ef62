// The island's built-in sounds, made sample by sample in memory: the cues in
// the chip voicing (pulse waves, a 4-bit stepped triangle, 15-bit noise) and
// the softer vibe voicing, and the short timer tone. Pure functions: no
// sound system is touched here (island_audio.h plays the buffers).
#pragma once

#include <string_view>
#include <vector>

namespace zarp::native_island {

enum class IslandCue { done, question, approval, failed, danger, startup };
inline constexpr IslandCue kAllIslandCues[] = {IslandCue::done,   IslandCue::question, IslandCue::approval,
                                               IslandCue::failed, IslandCue::danger,   IslandCue::startup};

// The cue's name as the agents give it: "done", "question", "approval",
// "failed", "danger", "startup".
inline constexpr const char* islandCueName(IslandCue cue) {
  constexpr const char* kNames[] = {"done", "question", "approval", "failed", "danger", "startup"};
  return kNames[static_cast<int>(cue)];
}

inline constexpr int kCueSampleRate = 48000;
inline constexpr int kToneSampleRate = 44100;
inline constexpr int kToneSamples = 9702;  // 0.22 s

// "A4" → 440 Hz, "C#5", … A name outside C, C#, D … B (no flats) or an octave
// that does not parse sounds at 440 Hz.
double noteFrequency(std::string_view note);

// The finished samples of a cue (one channel, floats in [-1, 1]).
std::vector<float> pixelCueSamples(IslandCue cue, int sampleRate = kCueSampleRate);
std::vector<float> vibeCueSamples(IslandCue cue, int sampleRate = kCueSampleRate);

// The timer tone at 44.1 kHz: a square that steps up a fifth after 70 ms, or
// a plain sine, falling exponentially from the volume's gain to 0.0001 over
// 0.2 s. `volume` is the preference's 0 to 100.
std::vector<float> toneSamples(bool square, double frequency, double volume);

// The gain a cue is played at: volume / 100 × 0.5.
double cueGain(double volume);

}  // namespace zarp::native_island
