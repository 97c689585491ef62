// Measures on one channel of samples: the pitch from upward zero crossings
// and the power of one frequency (Goertzel's recurrence).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace zarp::native_island::testing {

// Upward zero crossings per second over samples [from, to).
inline double pitch(const std::vector<float>& s, int rate, std::size_t from, std::size_t to) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  return crossings < 2 ? 0 : (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

inline double power(const std::vector<float>& s, int rate, double frequency) {
  const double c = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
  double previous = 0, before = 0;
  for (float v : s) {
    const double current = v + c * previous - before;
    before = previous;
    previous = current;
  }
  return previous * previous + before * before - c * previous * before;
}

}  // namespace zarp::native_island::testing
