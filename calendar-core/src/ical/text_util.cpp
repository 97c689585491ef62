/*
 * Trims, searches, splits and rewrites text for the iCalendar code. The white-space functions step
 * through UTF-8 one code point at a time and read malformed bytes as U+FFFD, which is no white
 * space. The searches look for one byte of the needle first and compare the rest only where it
 * stands. Returned views point into the caller's text, which must outlive them.
 */
#include "zarp/calendar/ical/text_util.h"

#include <cstring>

#include "zarp/base/ascii.h"
#include "zarp/calendar/ical/byte_scan.h"

namespace zarp::calendar {

namespace {

// Decodes the code point starting at `i`; sets `len`. Invalid bytes decode as
// themselves (never white space), one byte long.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  // Stays 1 on every failure, so the caller resumes at the next byte, which may begin a valid
  // character.
  len = 1;
  if (extra == 0) return b;
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return 0xFFFD;
  // Keeps the payload bits of the lead byte. E3 80 80 starts as 3 and, with six bits from each
  // later byte, becomes 0x3000.
  char32_t c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (n & 0x3F);
  }
  len = static_cast<size_t>(extra) + 1;
  return c;
}

// Start of the code point that ends right before `end`.
size_t previous_start(std::string_view s, size_t end) {
  // `end` must be above zero, or this would wrap.
  size_t i = end - 1;
  size_t steps = 0;
  while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    --i;
    ++steps;
  }
  size_t len = 0;
  decode_at(s, i, len);
  // If the sequence does not finish exactly at `end`, the last byte is a stray one and stands
  // alone.
  return i + len == end ? i : end - 1;
}

}  // namespace

std::string_view trim_space_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t start = previous_start(text, end);
    size_t len = 0;
    if (!is_unicode_white_space(decode_at(text, start, len))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_space(std::string_view text) {
  // Most values begin and end with a plain ASCII character: nothing to trim.
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text.front()), last = static_cast<unsigned char>(text.back());
    // A byte of 0x80 or more at either end may belong to a wider space, so it takes the full trim.
    if (first < 0x80 && last < 0x80 && !is_unicode_white_space(first) && !is_unicode_white_space(last)) return text;
  }
  return trim_unicode_white_space(text);
}

bool contains_unicode_space(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (is_unicode_white_space(byte)) return true;
      ++i;
      continue;
    }
    size_t len = 0;
    if (is_unicode_white_space(decode_at(text, i, len))) return true;
    i += len;
  }
  return false;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

size_t ascii_ifind(std::string_view text, std::string_view needle) {
  if (needle.empty()) return 0;
  if (text.size() < needle.size()) return std::string_view::npos;
  // The size check above keeps this from wrapping.
  const size_t last = text.size() - needle.size();
  const char first = ascii_lower_char(needle[0]);
  // The two forms are equal unless the needle begins with a letter; only then must each position
  // be tested for both.
  const char first_upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  const std::string_view rest = needle.substr(1);
  for (size_t p = 0; p <= last; ++p) {
    // The needles of iCalendar lines begin with ';' or ':', which a byte scan
    // finds far faster than a comparison at every position.
    if (first == first_upper) {
      const char* hit = find_byte(text.data() + p, text.data() + last + 1, first);
      if (hit == text.data() + last + 1) return std::string_view::npos;
      // After a failed comparison the loop's own step moves past this hit.
      p = static_cast<size_t>(hit - text.data());
    } else if (text[p] != first && text[p] != first_upper) {
      continue;
    }
    if (ascii_equal_ignoring_case(text.substr(p + 1, rest.size()), rest)) return p;
  }
  return std::string_view::npos;
}

// `anchor` must be an index inside a non-empty needle. It affects speed, not the result: a byte
// rare in the text means fewer stops.
size_t find_anchored(std::string_view text, std::string_view needle, size_t anchor, size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  // Testing `from` first keeps the subtraction from wrapping.
  if (from > text.size() || text.size() - from < needle.size()) return std::string_view::npos;
  const char* data = text.data();
  const size_t last = text.size() - needle.size() + anchor;  // the last place the anchor may stand
  for (size_t at = from + anchor; at <= last;) {
    const void* hit = std::memchr(data + at, needle[anchor], last - at + 1);
    if (!hit) break;
    const size_t found = static_cast<size_t>(static_cast<const char*>(hit) - data);
    // The first byte settles most misses without a call ("VEVENT" holds two 'V's).
    if (data[found - anchor] == needle[0] && std::memcmp(data + found - anchor, needle.data(), needle.size()) == 0)
      return found - anchor;
    // Moves on by one byte only, so overlapping matches are not missed.
    at = found + 1;
  }
  return std::string_view::npos;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    // An empty `from` would match without moving `pos` and never finish, so the text is returned
    // unchanged.
    if (hit == std::string_view::npos || from.empty()) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Two separators give three pieces, empty ones included, and empty text gives one empty piece. The
// separator must not be empty, since its length moves the search on.
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(separator, pos);
    if (hit == std::string_view::npos) break;
    pieces.push_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
  pieces.push_back(text.substr(pos));
  return pieces;
}

// Matches do not overlap: "aa" counts twice in "aaaa". The needle must not be empty.
size_t count_occurrences(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + needle.size())) ++n;
  return n;
}

}  // namespace zarp::calendar
