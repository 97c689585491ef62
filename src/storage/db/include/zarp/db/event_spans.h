// The span classes of cached events. The window read bounds a row's start
// from below by the longest span of its class (an event of class k that ends
// after the window's start began at most kEventSpanBoundsMs[k] before it), so
// a week walks about a week of the window index, not every event that began
// before it; the rare long events sit in classes of their own.
#pragma once

#include <array>
#include <cstdint>

namespace zarp::db {

// Class k holds the events lasting at most kEventSpanBoundsMs[k]; the class
// after the last bound holds everything longer. The generated column
// remote_events.span_class (schema_sql.h) spells the same numbers in SQL.
inline constexpr std::array<int64_t, 4> kEventSpanBoundsMs = {
    90'000'000,          // 25 hours: a timed day, an all-day day across a clock change
    8 * 86'400'000LL,    // a week and a day
    64 * 86'400'000LL,   // two months
    512 * 86'400'000LL,  // a year and a half
};
inline constexpr size_t kEventSpanClasses = kEventSpanBoundsMs.size() + 1;

}  // namespace zarp::db
