/*
 * Turns single columns of a SQLite row into typed values or a failure. The two plain readers pass
 * the row functions' result on unchanged; the others fetch the stored value once, test which type
 * it holds and put its form into their own failure text. The optional readers turn NULL into an
 * empty optional, which is a success.
 */
#include "zarp/db/column_readers.h"

#include <cmath>

namespace zarp::db {

using sqlite::Value;

Result<std::string> read_text(const sqlite::Row& row, std::size_t i) { return sqlite::row_get_text(row, i); }

Result<std::int64_t> read_integer(const sqlite::Row& row, std::size_t i) { return sqlite::row_get_integer(row, i); }

Result<std::optional<std::string>> read_optional_text(const sqlite::Row& row, std::size_t i) {
  const Value* v = ZARP_TRY(sqlite::row_get_value(row, i));
  if (sqlite::is_null(*v)) return std::optional<std::string>{};
  if (const auto* s = std::get_if<std::string>(v)) return std::optional<std::string>{*s};
  return fail(errors::kTextFieldType + sqlite::value_form(*v));
}

Result<double> read_number(const sqlite::Row& row, std::size_t i) {
  const Value* v = ZARP_TRY(sqlite::row_get_value(row, i));
  // Tried first because a whole number may be stored as an integer; beyond 2^53 the conversion can
  // round.
  if (const auto* n = std::get_if<std::int64_t>(v)) return static_cast<double>(*n);
  if (const auto* d = std::get_if<double>(v)) return *d;
  return fail(errors::kNumberFieldType + sqlite::value_form(*v));
}

Result<std::optional<std::int64_t>> read_optional_integer(const sqlite::Row& row, std::size_t i) {
  const Value* v = ZARP_TRY(sqlite::row_get_value(row, i));
  if (sqlite::is_null(*v)) return std::optional<std::int64_t>{};
  if (const auto* n = std::get_if<std::int64_t>(v)) return std::optional<std::int64_t>{*n};
  return fail(errors::kNumberFieldType + sqlite::value_form(*v));
}

Json number_json(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

}  // namespace zarp::db
