// The one JSON layer of the code base. Values are nlohmann::ordered_json so
// that member order survives a read-modify-write of a record; the reader and
// writer are our own because their failure texts, positions and number forms
// are part of what users and peers see (serde_json conventions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zarp/base/result.h"

namespace zarp {

using Json = nlohmann::ordered_json;

// Arrays and objects may nest this deep minus one; the next level fails with
// "recursion limit exceeded".
inline constexpr int kJsonRecursionLimit = 128;

enum class DuplicateKeys {
  refuse,     // "duplicate field `k` at line L column C"
  keep_last,  // a repeated key keeps its first position and its last value
};

// Strict reader. Invalid UTF-8 becomes U+FFFD before parsing. Integers stay
// integers (u64 when non-negative, i64 when negative, f64 beyond i64/u64),
// numbers with a fraction or exponent are floats. Failures read
// "<reason> at line L column C", lines and columns 1-based, columns in bytes.
Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::refuse);

// "<reason> at line L column C" for the byte at `offset` of `text`: lines
// 1-based, the column counts the bytes of its line before `offset`.
std::string json_error_at(std::string_view text, std::size_t offset, std::string_view reason);

// Compact text: no spaces, shortest round-trip numbers (1.0, 0.1, 1e300),
// valid UTF-8 as is and invalid sequences as U+FFFD; only '"', '\\' and
// control characters are escaped. Non-finite floats become null.
std::string dump_json(const Json& value);

// Values equal as JSON: objects with the same members in any order, arrays
// element by element, texts byte for byte; an integer never equals a
// floating value (nlohmann's == calls 1 and 1.0 equal).
bool json_equal(const Json& a, const Json& b);

// Two-space indented text with ": " after keys.
std::string dump_json_pretty(const Json& value);

// Shortest round-trip form of a finite double as JSON writes it: "1.0",
// "0.1", "1e300", "1.5e-7".
std::string format_json_float(double value);

// A single-precision value as a JSON number that the writer prints in the
// shortest form reading back to the same float (0.33333334f as 0.33333334,
// not 0.3333333432674408): the double nearest that decimal. Non-finite
// values stay non-finite (written as null).
Json json_f32(float value);

// The "unexpected" part of a type or value failure: `string "abc"`,
// "integer `5`", "floating point `1.5`", "boolean `true`", "null",
// "sequence", "map".
std::string describe_unexpected(const Json& value);

}  // namespace zarp
