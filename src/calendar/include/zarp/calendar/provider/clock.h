// The wall clock as the providers note their fetch start.
#pragma once

#include <algorithm>
#include <cstdint>

#include "zarp/base/wall_clock.h"

namespace zarp::calendar {

// Whole milliseconds since 1970-01-01T00:00:00Z; 0 before 1970.
inline int64_t unix_now_ms() { return std::max<int64_t>(0, unix_time_ms()); }

}  // namespace zarp::calendar
