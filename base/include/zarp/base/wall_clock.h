// The wall clock in the one form the stored records use.
#pragma once

#include <chrono>
#include <cstdint>

namespace zarp {

// Whole milliseconds since 1970-01-01T00:00:00Z (negative before it).
inline std::int64_t unix_time_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace zarp
