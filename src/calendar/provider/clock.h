// The wall clock as the providers note their fetch start.
#pragma once

#include <chrono>
#include <cstdint>

namespace zarp::calendar {

// Whole milliseconds since 1970-01-01T00:00:00Z; 0 before 1970.
inline int64_t unix_now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

}  // namespace zarp::calendar
