/*
 * Parses a channel placeholder strictly, refusing anything besides the prefix and a decimal id.
 */
#include "channel_arg.h"

#include <charconv>

namespace zarp::shell {

std::optional<std::uint64_t> channel_id_of(std::string_view value) {
  if (!value.starts_with(kChannelPrefix)) return std::nullopt;
  auto digits = value.substr(kChannelPrefix.size());
  // The largest 64-bit id, 18446744073709551615, has 20 digits; from_chars refuses larger 20-digit
  // values.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // Stopping early means trailing text, as in "12x".
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

}  // namespace zarp::shell
