/*
 * Converts both ways between Json and SQLite values, for binding parameters and for handing rows
 * back. Each direction works one value at a time through a helper and stops at the first value it
 * refuses, so a caller gets a complete result or an error.
 */
#include "zarp/durable_store/sql_values.h"

#include <cmath>
#include <cstdint>
#include <map>

namespace zarp::durable {

using db::sqlite::Value;

namespace {

Result<Value> param_to_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return Value{};
    case Json::value_t::boolean: return Value{std::int64_t{v.get<bool>() ? 1 : 0}};
    case Json::value_t::number_integer: return Value{v.get<std::int64_t>()};
    case Json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      // 9223372036854775807 stays an integer, while 18446744073709551615 becomes a REAL of about
      // 1.8446744073709552e19; cast to signed it would turn into -1.
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value{static_cast<std::int64_t>(u)};
      return Value{static_cast<double>(u)};
    }
    case Json::value_t::number_float: return Value{v.get<double>()};
    case Json::value_t::string: return Value{v.get<std::string>()};
    default: return fail(errors::kUnsupportedBinding + dump_json(v));
  }
}

Result<Json> column_to_json(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return Json(nullptr);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return Json(*i);
  if (const auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? Json(*d) : Json(nullptr);
  if (const auto* s = std::get_if<std::string>(&v)) return Json(*s);
  return fail(errors::kBlobColumn);
}

}  // namespace

Result<std::vector<Value>> params_to_values(const Json& params) {
  std::vector<Value> values;
  values.reserve(params.size());
  for (const Json& p : params) values.push_back(ZARP_TRY(param_to_value(p)));
  return values;
}

Result<Json> row_to_json(const std::vector<std::string>& names, const std::vector<Value>& columns) {
  // std::string compares bytes as unsigned char, which is the order wanted.
  std::map<std::string, Json> members;
  // The shorter list sets the bound, so surplus names or columns are ignored.
  for (std::size_t i = 0; i < columns.size() && i < names.size(); ++i)
    members.insert_or_assign(names[i], ZARP_TRY(column_to_json(columns[i])));
  // Json keeps members in insertion order, so filling the row from the sorted map is what gives
  // the byte order.
  Json row = Json::object();
  for (auto& [name, value] : members) row[name] = std::move(value);
  return row;
}

}  // namespace zarp::durable
