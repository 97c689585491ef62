// Whether a lower-cased text holds a query word, for the literal check of a
// query's candidates: the check reads every candidate's text, often ten
// thousand of them for one common word. The string's own find stops at each
// byte equal to the word's first one (in prose, every few bytes) and compares
// from there; here sixteen places are tried at once where the machine has
// SSE2, and only places whose first and last byte both match are compared.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarp::search_index::detail {

inline bool holds_word(std::string_view text, std::string_view word) {
  const std::size_t k = word.size();
  if (k == 0) return true;
  if (k > text.size()) return false;
  if (k == 1) return std::memchr(text.data(), word[0], text.size()) != nullptr;
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(word[0]);
  const __m128i last = _mm_set1_epi8(word[k - 1]);
  // Places at .. at + 15 need the sixteen bytes from at + k - 1 as well.
  for (; at + k - 1 + 16 <= text.size(); at += 16) {
    const auto* starts = reinterpret_cast<const __m128i*>(text.data() + at);
    const auto* ends = reinterpret_cast<const __m128i*>(text.data() + at + k - 1);
    auto places = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(starts), first), _mm_cmpeq_epi8(_mm_loadu_si128(ends), last))));
    for (; places != 0; places &= places - 1) {
      const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(places));
      if (std::memcmp(text.data() + place + 1, word.data() + 1, k - 2) == 0) return true;
    }
  }
#endif
  return text.substr(at).find(word) != std::string_view::npos;
}

}  // namespace zarp::search_index::detail
