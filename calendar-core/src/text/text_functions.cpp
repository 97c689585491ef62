/*
 * Normalizes colour strings to "#" plus six hex digits, and recognises ids made of the inbox
 * prefix followed by digits.
 */
#include "zarp/calendar/text/text_functions.h"

#include <algorithm>

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

constexpr std::string_view kInboxPrefix = "inbox";
constexpr size_t kColorDigits = 6;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<std::string> normalize_hex_color(std::string_view text) {
  text = trim_unicode_white_space(text);
  while (text.starts_with('#')) text.remove_prefix(1);
  // Extra digits are checked, then dropped: "##A1B2C3FF" gives "#A1B2C3", with letter case kept.
  if (text.size() < kColorDigits || !std::all_of(text.begin(), text.end(), is_hex_digit)) return std::nullopt;
  return "#" + std::string(text.substr(0, kColorDigits));
}

bool is_dida_inbox_id(std::string_view id) {
  if (!id.starts_with(kInboxPrefix)) return false;
  const std::string_view digits = id.substr(kInboxPrefix.size());
  // all_of is true for an empty range, so the bare prefix also passes.
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace zarp::calendar
