// The readers by which the workspace document's loader reads row columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::db {

namespace errors {
inline constexpr const char* kTextFieldType = "文本字段类型不对: ";
inline constexpr const char* kNumberFieldType = "数字字段类型不对: ";
}  // namespace errors

// Text and integer columns fail with the engine's texts ("Null value",
// "invalid column type").
Result<std::string> read_text(const sqlite::Row& row, std::size_t i);
Result<std::int64_t> read_integer(const sqlite::Row& row, std::size_t i);
// NULL or text; anything else fails with the text-field text and its form.
Result<std::optional<std::string>> read_optional_text(const sqlite::Row& row, std::size_t i);
// An integer or a real as a double; anything else (NULL too) fails.
Result<double> read_number(const sqlite::Row& row, std::size_t i);
// NULL or an integer.
Result<std::optional<std::int64_t>> read_optional_integer(const sqlite::Row& row, std::size_t i);

// A double as JSON: a float, or null when it is not finite.
Json number_json(double d);

}  // namespace zarp::db
