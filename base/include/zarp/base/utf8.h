// UTF-8 checks and the lossy conversion used wherever outside bytes become text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarp {

bool is_valid_utf8(std::string_view bytes);

// Replaces each maximal ill-formed subsequence with U+FFFD (the Unicode
// "substitution of maximal subparts" practice, as String::from_utf8_lossy).
std::string utf8_lossy(std::string_view bytes);

// How many Unicode scalar values a valid UTF-8 text holds.
std::size_t scalar_count(std::string_view text);

// The first `count` Unicode scalar values of a UTF-8 text (all of it when it
// has fewer).
std::string first_scalars(std::string_view text, std::size_t count);

// The last `count` Unicode scalar values (all of it when it has fewer).
std::string last_scalars(std::string_view text, std::size_t count);

// The text without Unicode white space (the White_Space property's characters)
// at either end; an ill-formed sequence ends the trim there.
std::string trim_unicode_space(std::string_view text);

}  // namespace zarp
