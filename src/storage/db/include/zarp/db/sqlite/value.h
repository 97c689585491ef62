// A value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zarp::db::sqlite {

using Blob = std::vector<std::uint8_t>;
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

inline Value null_value() { return Value{}; }
inline bool is_null(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// A text value, or NULL when there is none.
template <typename Optional>
Value text_or_null(const Optional& text) {
  return text ? Value{std::string(*text)} : Value{};
}

// The storage class name and the value: Null, Integer(7), Real(2.0),
// Text("a\"b"), Blob([1, 2]). Used in failure texts about column contents.
std::string value_form(const Value& v);

}  // namespace zarp::db::sqlite
