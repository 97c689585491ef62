#include "zarp/base/utf8.h"

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarp {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at i, or 0 when ill-formed;
// `consumed` is then the length of the maximal prefix to replace (at least 1).
size_t sequence_length(std::string_view s, size_t i, size_t& consumed) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t lead = byte(i);
  consumed = 1;
  if (lead < 0x80) return 1;
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    uint8_t b = byte(i + k);
    uint8_t min = k == 1 ? lo : 0x80;
    uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0, consumed = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      // Runs of ASCII, the bulk of most texts, sixteen bytes at a time where
      // the machine has SSE2, then eight, then one; entered only at an ASCII
      // byte, so a run of other characters does not try them at each one.
#if defined(__SSE2__)
      while (i + 16 <= bytes.size() &&
             _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))) == 0)
        i += 16;
#endif
      while (i + 8 <= bytes.size()) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
      }
      while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) < 0x80) ++i;
      continue;
    }
    // Two- and three-byte characters without the edge cases of their first
    // byte (overlong forms, surrogates) checked in place: most non-ASCII text.
    const auto continues = [&](size_t k) { return (static_cast<uint8_t>(bytes[k]) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < bytes.size() && continues(i + 1)) {
      i += 2;
      continue;
    }
    if (((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) && i + 2 < bytes.size() && continues(i + 1) &&
        continues(i + 2)) {
      i += 3;
      continue;
    }
    size_t n = sequence_length(bytes, i, consumed);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0, consumed = 0;
  while (i < bytes.size()) {
    size_t n = sequence_length(bytes, i, consumed);
    if (n == 0) {
      out.append(kReplacement);
      i += consumed;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (const unsigned char byte : text)
    if ((byte & 0xC0) != 0x80) ++count;  // every byte that does not continue a character
  return count;
}

std::string first_scalars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (lead && seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string last_scalars(std::string_view text, std::size_t count) {
  if (count == 0) return {};
  std::size_t seen = 0;
  for (std::size_t i = text.size(); i > 0; --i) {
    const bool lead = (static_cast<unsigned char>(text[i - 1]) & 0xC0) != 0x80;
    if (lead && ++seen == count) return std::string(text.substr(i - 1));
  }
  return std::string(text);
}

namespace {

// Decodes one UTF-8 sequence at `i`; {code point, length}, length 0 when it
// is not well formed.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) return {0, 0};
  char32_t cp = b & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {cp, len};
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [cp, len] = decode(text, start);
    if (len == 0 || !is_unicode_space(cp)) break;
    start += len;
  }
  // From the end: step back to the start of each sequence.
  std::size_t end = text.size();
  while (end > start) {
    std::size_t i = end - 1;
    while (i > start && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    auto [cp, len] = decode(text, i);
    if (len == 0 || i + len != end || !is_unicode_space(cp)) break;
    end = i;
  }
  return std::string(text.substr(start, end - start));
}

}  // namespace zarp
