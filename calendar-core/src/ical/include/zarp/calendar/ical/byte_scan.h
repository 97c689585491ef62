// Byte searches over the short lines of iCalendar text, sixteen bytes at a
// time where the machine has SSE2. A content line holds a few dozen bytes:
// there a memchr call (one per line, often two) costs more than the scan.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarp::calendar {

// The first byte in [p, end) equal to `a` or to `b`, or end.
inline const char* find_either_byte(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i want_a = _mm_set1_epi8(a), want_b = _mm_set1_epi8(b);
    const auto first_hit = [&](const char* at) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, want_a), _mm_cmpeq_epi8(chunk, want_b)));
    };
    for (; end - p >= 16; p += 16)
      if (const int hits = first_hit(p)) return p + __builtin_ctz(static_cast<unsigned>(hits));
    if (p == end) return end;
    // The last sixteen bytes, overlapping bytes already passed (none of which
    // matched), instead of a byte-by-byte tail.
    const char* last = end - 16;
    if (const int hits = first_hit(last)) return last + __builtin_ctz(static_cast<unsigned>(hits));
    return end;
  }
#endif
  for (; p < end; ++p)
    if (*p == a || *p == b) return p;
  return end;
}

// The first byte in [p, end) equal to `c`, or end.
inline const char* find_byte(const char* p, const char* end, char c) { return find_either_byte(p, end, c, c); }

}  // namespace zarp::calendar
