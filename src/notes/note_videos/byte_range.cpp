/*
 * Turns a Range header into inclusive byte positions inside the file and tests header values for
 * plain text. What cannot be read gives no range instead of an error.
 */
#include "zarp/note_videos/byte_range.h"
#include "zarp/base/ascii.h"

#include <charconv>

namespace zarp::note_videos {

namespace {

// Unsigned decimal with an optional leading "+"; nothing for anything else.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits are already checked, so this catches a number too large for 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size) {
  std::string_view text = ascii_trim(header);
  constexpr std::string_view kPrefix = "bytes=";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  text = ascii_trim(text.substr(0, text.find(',')));
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view left = ascii_trim(text.substr(0, dash));
  const std::string_view right = ascii_trim(text.substr(dash + 1));
  if (size == 0) return std::nullopt;
  ByteRange range;
  if (!left.empty()) {
    auto first = number(left);
    if (!first) return std::nullopt;
    range.first = *first;
    range.last = size - 1;
    if (!right.empty()) {
      auto last = number(right);
      if (!last) return std::nullopt;
      // An end past the file is cut back: "bytes=900-5000" of 1000 bytes gives 900 to 999.
      range.last = std::min(range.last, *last);
    }
  } else {
    auto count = number(right);
    if (!count) return std::nullopt;
    // "bytes=-200" of 1000 bytes starts at 800. A count above the size means the whole file.
    range.first = *count > size ? 0 : size - *count;
    range.last = size - 1;
  }
  // Also refuses the suffix "-0", whose first byte would equal the size.
  if (range.first >= size || range.last < range.first) return std::nullopt;
  return range;
}

bool usable_header_value(std::string_view value) {
  // An empty value passes.
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

}  // namespace zarp::note_videos
