// How the proposal checks read an agent's JSON: a member is present when its
// key exists (null included); a text that is missing or not a string counts
// as empty; lengths count Unicode scalar values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"

namespace zarp::agent::propose {

// Limits the checks share: an identifier's length, a title's, and the end
// of a day in minutes.
inline constexpr std::size_t kIdMax = 2048;
inline constexpr std::size_t kTitleMax = 80;
inline constexpr uint32_t kDayEnd = 1440;

// The member's value, or nullptr when the key is absent or `object` is not an
// object (an element that is not an object has no keys).
const Json* member(const Json& object, std::string_view key);

// The string's text, or the empty text for a missing or non-string value.
std::string text_of(const Json* value);

// text_of, trimmed of Unicode white space at both ends.
std::string trimmed_text_of(const Json* value);

// Whether the text has more than `limit` Unicode scalar values.
bool longer_than(std::string_view text, std::size_t limit);

// A minute value: a JSON integer from 0 to 4294967295; fractions, strings and
// negative numbers are not.
std::optional<uint32_t> minute_value(const Json* value);

// An integer from `low` to `high`, written as an integer.
bool integer_in(const Json* value, int64_t low, int64_t high);

// An object member whose value is the string `text`.
bool member_is(const Json& object, std::string_view key, std::string_view text);

}  // namespace zarp::agent::propose
