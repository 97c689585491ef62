/*
 * Synthesizes the island's sounds as mono float samples, without any sound files. A cue has two
 * voicings: the pixel one builds a score of chip voices and mixes them in doubles, the vibe one
 * mixes simpler voices in single precision, and both clamp the finished sum to -1..1. A separate
 * function makes a plain tone with its volume already worked in, whereas cue samples come out at
 * full level and the player scales them by cueGain. Nothing is kept between calls, so the same
 * arguments give the same samples.
 */
#include "sound/island_cues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace zarp::native_island {

namespace {

// Semitones from the A of the same octave. Octaves begin at C, so C to G# lie below that A and are
// negative.
int semitoneFromA(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    int offset;
  } kNames[] = {{"C", -9},  {"C#", -8}, {"D", -7},  {"D#", -6}, {"E", -5}, {"F", -4},
                {"F#", -3}, {"G", -2},  {"G#", -1}, {"A", 0},   {"A#", 1}, {"B", 2}};
  for (const auto& entry : kNames)
    if (entry.name == name) return entry.offset;
  return 1000;  // not a name
}

enum class Wave { pulse, triangle, noise };
enum class Glide { none, upFourth, downOctave };

// Times are in seconds. `decay` is the time constant of an exponential fall towards `sustain`,
// which is a fraction of `amplitude`; `release` lies inside `duration`, not after it.
struct ChipVoice {
  double frequency;
  Wave wave;
  double duty;  // pulse only
  double start, duration, amplitude, attack, decay, sustain, release;
  Glide glide = Glide::none;
};

ChipVoice pulse(std::string_view note, double duty, double amplitude, double start, double duration, double attack,
                double decay, double sustain, double release, Glide glide = Glide::none) {
  return {noteFrequency(note), Wave::pulse, duty, start, duration, amplitude, attack, decay, sustain, release, glide};
}
ChipVoice triangle(std::string_view note, double amplitude, double start, double duration, double attack, double decay,
                   double sustain, double release, Glide glide = Glide::none) {
  return {noteFrequency(note), Wave::triangle, 0, start, duration, amplitude, attack, decay, sustain, release, glide};
}
// The note sets how often the noise generator steps, not a pitch: a higher note gives a finer
// hiss.
ChipVoice noise(std::string_view clock, double amplitude, double start, double duration, double attack, double decay,
                double sustain, double release) {
  return {noteFrequency(clock), Wave::noise, 0, start, duration, amplitude, attack, decay, sustain, release};
}

// One chip voice added into the buffer, in doubles, each sample added as a
// float. Samples past the buffer's end are skipped.
void addChipVoice(std::vector<float>& buffer, int sr, const ChipVoice& v) {
  const long first = static_cast<long>(v.start * sr);
  const long n = static_cast<long>(v.duration * sr);
  // At least one sample each, because both are divisors below; the floor on `decay` serves the
  // same purpose.
  const long attack = std::max(1L, static_cast<long>(v.attack * sr));
  const long release = std::max(1L, static_cast<long>(v.release * sr));
  const double decay = std::max(v.decay, 0.001);
  double phase = 0.0;
  double noisePhase = 0.0;
  // The shift register must not start at 0: its feedback would then stay 0 and the noise would
  // never change.
  std::uint32_t reg = 1;
  double held = 1.0;
  for (long i = 0; i < n; ++i) {
    const long target = first + i;
    if (target < 0 || target >= static_cast<long>(buffer.size())) continue;
    double f = v.frequency;
    // Both glides run over the whole voice. 1.335 is about 2^(5/12), five semitones, so D5 at 587
    // Hz ends near 784 Hz.
    if (v.glide == Glide::upFourth) f *= std::pow(1.335, static_cast<double>(i) / n);
    if (v.glide == Glide::downOctave) f *= std::pow(2.0, -static_cast<double>(i) / n);
    // Adding up the phase step by step keeps the wave continuous while a glide changes the
    // frequency.
    phase += f / sr;
    phase -= std::floor(phase);
    double value = 0.0;
    switch (v.wave) {
      case Wave::pulse: value = phase < v.duty ? 1.0 : -1.0; break;
      case Wave::triangle: {
        // `t` runs from 1 at phase 0 down to -1 at 0.5 and back, and is then rounded to steps of
        // 1/7.5 for a coarse, stepped triangle. Phase 0.125 gives t = 0.5, then floor(4.25) = 4,
        // so the value is about 0.533.
        const double t = std::abs(2.0 * phase - 1.0) * 2.0 - 1.0;
        value = std::floor(t * 7.5 + 0.5) / 7.5;
        break;
      }
      case Wave::noise:
        noisePhase += f / sr;
        if (noisePhase >= 1.0) {
          noisePhase -= std::floor(noisePhase);
          held = (reg & 1u) == 0 ? 1.0 : -1.0;
          // A 15-bit shift register: the XOR of the two lowest bits enters at bit 14. From 1 it
          // goes to 0x4000, then 0x2000; the output was taken from the low bit before the shift,
          // so it is first -1, then 1.
          reg = ((reg >> 1) | (((reg ^ (reg >> 1)) & 1u) << 14)) & 0x7FFFu;
        }
        value = held;
        break;
    }
    // A straight rise to 1, then an exponential fall to `sustain`. With sustain 0.8 and decay
    // 0.08, the level 0.08 s after the attack is 0.8 + 0.2 × 0.368, about 0.87.
    const double envelope =
        i < attack ? static_cast<double>(i) / attack
                   : v.sustain + (1.0 - v.sustain) * std::exp(-(static_cast<double>(i) / sr - v.attack) / decay);
    // The release multiplies the envelope instead of replacing it, so a voice still decaying fades
    // without a jump. The last sample is at 1/release of its level, close to silence.
    const double fade = i < n - release ? 1.0 : static_cast<double>(n - i) / release;
    buffer[static_cast<std::size_t>(target)] += static_cast<float>(v.amplitude * value * envelope * fade);
  }
}

std::vector<ChipVoice> chipScore(IslandCue cue) {
  std::vector<ChipVoice> voices;
  switch (cue) {
    case IslandCue::done: {
      const char* notes[] = {"G3", "C4", "E4", "G4"};
      // The run-up notes start 0.055 s apart and last 0.05 s, so the fourth ends at 0.215 s, just
      // before the chord at 0.22 s.
      for (int k = 0; k < 4; ++k) voices.push_back(triangle(notes[k], 0.24, k * 0.055, 0.05, 0.01, 0.08, 0.8, 0.015));
      voices.push_back(triangle("C5", 0.24, 0.22, 0.5, 0.012, 0.12, 0.45, 0.2));
      voices.push_back(pulse("C5", 0.5, 0.035, 0.22, 0.5, 0.012, 0.12, 0.4, 0.2));
      voices.push_back(triangle("C3", 0.2, 0.22, 0.5, 0.012, 0.3, 0.6, 0.15));
      break;
    }
    case IslandCue::question:
      voices.push_back(pulse("A4", 0.5, 0.16, 0, 0.08, 0.004, 0.08, 0.8, 0.02));
      voices.push_back(pulse("D5", 0.5, 0.16, 0.12, 0.24, 0.004, 0.12, 0.6, 0.07, Glide::upFourth));
      voices.push_back(triangle("D3", 0.22, 0, 0.36, 0.004, 0.25, 0.5, 0.08));
      break;
    case IslandCue::approval:
      for (int k = 0; k < 4; ++k) {
        const char* note = k % 2 == 0 ? "E4" : "B3";
        voices.push_back(triangle(note, 0.22, k * 0.14, 0.12, 0.012, 0.08, 0.75, 0.04));
        voices.push_back(pulse(note, 0.5, 0.025, k * 0.14, 0.12, 0.012, 0.08, 0.7, 0.04));
      }
      voices.push_back(triangle("E3", 0.12, 0, 0.55, 0.012, 0.25, 0.5, 0.08));
      break;
    case IslandCue::failed:
      voices.push_back(triangle("C4", 0.24, 0, 0.42, 0.012, 0.15, 0.5, 0.1, Glide::downOctave));
      voices.push_back(pulse("C4", 0.5, 0.04, 0, 0.42, 0.012, 0.15, 0.5, 0.1, Glide::downOctave));
      voices.push_back(triangle("C3", 0.16, 0.05, 0.45, 0.012, 0.2, 0.4, 0.1, Glide::downOctave));
      break;
    case IslandCue::danger:
      for (int k = 0; k < 3; ++k) voices.push_back(pulse("F3", 0.5, 0.2, k * 0.2, 0.14, 0.004, 0.08, 0.6, 0.02));
      voices.push_back(noise("A6", 0.15, 0, 0.1, 0.004, 0.03, 0, 0.02));
      voices.push_back(triangle("F2", 0.25, 0, 0.6, 0.004, 0.3, 0.6, 0.08));
      break;
    case IslandCue::startup: {
      struct Step {
        int step, length;
        const char* note;
      };
      static constexpr Step kMelody[] = {{0, 1, "C5"},  {1, 1, "E5"},  {2, 1, "G5"},  {3, 2, "C6"},  {6, 1, "B5"},
                                         {7, 1, "C6"},  {8, 1, "D6"},  {9, 3, "E6"},  {12, 1, "D6"}, {13, 1, "C6"},
                                         {14, 1, "G5"}, {15, 1, "A5"}, {16, 1, "B5"}, {17, 1, "D6"}, {18, 6, "C6"}};
      static constexpr Step kBass[] = {{0, 3, "C3"},  {3, 3, "G2"},  {6, 3, "A2"},  {9, 3, "E2"},
                                       {12, 2, "F2"}, {14, 2, "G2"}, {16, 2, "G2"}, {18, 6, "C3"}};
      // A step is 0.1 s, and a note stops 0.01 s early so that repeated notes stay apart. {3, 2,
      // "C6"} sounds from 0.3 to 0.49 s.
      for (const Step& s : kMelody)
        voices.push_back(pulse(s.note, 0.25, 0.17, s.step * 0.1, s.length * 0.1 - 0.01, 0.004, 0.1, 0.6, 0.02));
      // These quiet harmony notes enter 0.01 s after the long melody notes at steps 3, 9 and 18.
      voices.push_back(pulse("G5", 0.125, 0.07, 0.31, 0.18, 0.004, 0.1, 0.5, 0.03));
      voices.push_back(pulse("C6", 0.125, 0.07, 0.91, 0.28, 0.004, 0.1, 0.5, 0.03));
      voices.push_back(pulse("E5", 0.125, 0.07, 1.81, 0.58, 0.004, 0.1, 0.5, 0.03));
      for (const Step& s : kBass)
        voices.push_back(triangle(s.note, 0.26, s.step * 0.1, s.length * 0.1 - 0.01, 0.004, 0.3, 0.7, 0.02));
      voices.push_back(noise("A7", 0.16, 0, 0.04, 0.004, 0.012, 0, 0.01));
      // A tick falls every 0.2 s; the ninth, at 1.8 s, is louder because the last melody note
      // starts there.
      for (int k = 1; k <= 11; ++k) {
        const double at = k * 0.2;
        voices.push_back(noise("A7", k == 9 ? 0.16 : 0.07, at, 0.04, 0.004, 0.012, 0, 0.01));
      }
      voices.push_back(pulse("G4", 0.125, 0.05, 1.8, 0.85, 0.004, 0.4, 0.3, 0.4));
      break;
    }
  }
  return voices;
}

// Seconds of buffer for a cue. It must reach past the end of the cue's last voice, since
// addChipVoice drops what doesn't fit: startup's last voice ends at 1.8 + 0.85 = 2.65 s, within
// 2.7. Check it when changing chipScore.
double chipLength(IslandCue cue) {
  switch (cue) {
    case IslandCue::done: return 0.9;
    case IslandCue::question: return 0.42;
    case IslandCue::approval: return 0.62;
    case IslandCue::failed: return 0.55;
    case IslandCue::danger: return 0.7;
    case IslandCue::startup: return 2.7;
  }
  return 0;
}

// The vibe voicing's arithmetic is single precision throughout.
enum class VibeWave { square, triangle };
struct VibeVoice {
  float frequency;
  VibeWave wave;
  float amplitude, start, duration, attack, release;
};

// Unlike a chip voice, this one has no decay: it rises, holds its amplitude and falls in straight
// lines. An attack or release shorter than one sample is skipped, which also avoids dividing by
// zero.
void addVibeVoice(std::vector<float>& buffer, int srInt, const VibeVoice& v, bool questionGlide = false) {
  const float sr = static_cast<float>(srInt);
  const long first = static_cast<long>(v.start * sr);
  const long n = static_cast<long>(v.duration * sr);
  const long attack = static_cast<long>(v.attack * sr);
  const long release = static_cast<long>(v.release * sr);
  float accumulated = 0.0f;
  for (long i = 0; i < n; ++i) {
    float phase;
    if (questionGlide) {
      phase = accumulated;
      // The pitch rises by 2^(4/12), four semitones, over the first 83% of the voice and then
      // stays: 523.25 Hz ends at about 659.26 Hz.
      const float f = v.frequency * std::pow(1.2599211f, std::min(static_cast<float>(i) / n / 0.83f, 1.0f));
      accumulated += f / sr;
      if (accumulated >= 1.0f) accumulated -= 1.0f;
    } else {
      const float period = sr / v.frequency;
      // With a fixed pitch the phase comes straight from the sample index, so rounding errors
      // don't add up over the note.
      phase = std::fmod(static_cast<float>(i), period) / period;
    }
    float value = v.wave == VibeWave::square ? (phase < 0.5f ? v.amplitude : -v.amplitude)
                                             : (std::abs(2.0f * phase - 1.0f) * 2.0f - 1.0f) * v.amplitude;
    if (attack >= 1 && i < attack) value *= static_cast<float>(i) / attack;
    else if (release >= 1 && i >= n - release) value *= static_cast<float>(n - i) / release;
    const long target = first + i;
    if (target >= 0 && target < static_cast<long>(buffer.size())) buffer[static_cast<std::size_t>(target)] += value;
  }
}

}  // namespace

// Equal temperament around A4 = 440 Hz. The last character is the octave and the rest is the name:
// "C5" gives -9 + 12 = 3 semitones, about 523.25 Hz. Anything that can't be read gives 440 Hz, so
// a mistyped note in a score still sounds, at the wrong pitch.
double noteFrequency(std::string_view note) {
  if (note.empty()) return 440.0;
  int octave = 0;
  const char* last = note.data() + note.size();
  if (std::from_chars(last - 1, last, octave).ec != std::errc()) return 440.0;
  const int offset = semitoneFromA(note.substr(0, note.size() - 1));
  if (offset == 1000) return 440.0;
  return 440.0 * std::pow(2.0, (offset + 12.0 * (octave - 4)) / 12.0);
}

std::vector<float> pixelCueSamples(IslandCue cue, int sampleRate) {
  std::vector<float> buffer(static_cast<std::size_t>(chipLength(cue) * sampleRate), 0.0f);
  for (const ChipVoice& voice : chipScore(cue)) addChipVoice(buffer, sampleRate, voice);
  // Clamped after all voices are added, so a sum that passes 1 midway isn't cut before a later
  // voice brings it back.
  for (float& sample : buffer) sample = std::clamp(sample, -1.0f, 1.0f);
  return buffer;
}

std::vector<float> vibeCueSamples(IslandCue cue, int sampleRate) {
  // There is no vibe voicing of the startup tune; this return is why its case below is empty.
  if (cue == IslandCue::startup) return pixelCueSamples(cue, sampleRate);
  using W = VibeWave;
  float length = 0;
  std::vector<VibeVoice> voices;
  bool glideFirst = false;
  switch (cue) {
    case IslandCue::done:
      length = 1.1f;
      voices = {{659.25f, W::square, 0.2f, 0, 0.07f, 0.005f, 0.02f},
                {783.99f, W::square, 0.2f, 0.08f, 0.07f, 0.005f, 0.02f},
                {1046.5f, W::square, 0.22f, 0.16f, 0.55f, 0.005f, 0.25f},
                {523.25f, W::triangle, 0.1f, 0.16f, 0.55f, 0.005f, 0.2f},
                {1046.5f, W::triangle, 0.04f, 0.5f, 0.5f, 0.005f, 0.2f}};
      break;
    case IslandCue::question:
      length = 0.4f;
      glideFirst = true;
      voices = {{523.25f, W::triangle, 0.2f, 0, 0.3f, 0.008f, 0.06f},
                {783.99f, W::triangle, 0.06f, 0.1f, 0.2f, 0.005f, 0.04f}};
      break;
    case IslandCue::approval:
      length = 0.6f;
      voices = {{523.25f, W::square, 0.2f, 0, 0.1f, 0.005f, 0.02f},
                {698.46f, W::square, 0.22f, 0.1f, 0.1f, 0.005f, 0.02f},
                {698.46f, W::square, 0.2f, 0.28f, 0.1f, 0.005f, 0.02f},
                {880.0f, W::square, 0.21f, 0.38f, 0.16f, 0.005f, 0.03f},
                {174.61f, W::triangle, 0.05f, 0, 0.5f, 0.005f, 0.1f}};
      break;
    case IslandCue::failed:
    case IslandCue::danger: {
      length = 0.5f;
      const float f[] = {261.63f, 220.0f, 174.61f};
      for (int k = 0; k < 3; ++k) {
        voices.push_back({f[k], W::square, 0.2f, k * 0.13f, 0.12f, 0.005f, 0.015f});
        // A second square 1.5% higher makes the note beat: 261.63 against 265.55 Hz beats about
        // four times a second.
        voices.push_back({f[k] * 1.015f, W::square, 0.12f, k * 0.13f, 0.12f, 0.005f, 0.015f});
      }
      voices.push_back({87.305f, W::triangle, 0.06f, 0, 0.4f, 0.005f, 0.1f});
      break;
    }
    case IslandCue::startup: break;
  }
  std::vector<float> buffer(static_cast<std::size_t>(length * static_cast<float>(sampleRate)), 0.0f);
  // The glide applies to the question's first voice only; its second keeps a steady pitch.
  for (std::size_t k = 0; k < voices.size(); ++k) addVibeVoice(buffer, sampleRate, voices[k], glideFirst && k == 0);
  for (float& sample : buffer) sample = std::clamp(sample * 1.5f, -1.0f, 1.0f);
  return buffer;
}

std::vector<float> toneSamples(bool square, double frequency, double volume) {
  std::vector<float> buffer(kToneSamples);
  // Volume 100 peaks at 0.06. The floor keeps the division and the power below defined at volume
  // 0, where the tone stays at 0.0001 instead of falling silent.
  const double gain = std::max(volume / 100.0 * 0.06, 0.0001);
  double phase = 0.0;
  for (int i = 0; i < kToneSamples; ++i) {
    const double t = static_cast<double>(i) / kToneSampleRate;
    // The square tone jumps up a fifth after 0.07 s, for example from 440 to 660 Hz; the sine
    // keeps its pitch.
    const double f = square && t >= 0.07 ? 1.5 * frequency : frequency;
    phase += f * 2.0 * std::numbers::pi / kToneSampleRate;
    double value = std::sin(phase);
    if (square) value = value >= 0 ? 1.0 : -1.0;
    // Falls exponentially from `gain` to 0.0001 over 0.2 s and then holds. At volume 100, halfway
    // is sqrt(0.06 × 0.0001), about 0.0024.
    const double envelope = gain * std::pow(0.0001 / gain, std::min(t / 0.2, 1.0));
    buffer[static_cast<std::size_t>(i)] = static_cast<float>(value * envelope);
  }
  return buffer;
}

// Volume 100 gives 0.5, so a cue clamped at full scale plays at half scale at most. The volume
// isn't limited here: 200 would give 1.
double cueGain(double volume) { return volume / 100.0 * 0.5; }

}  // namespace zarp::native_island
