#include "json_equal.h"

#include "zarp/base/json.h"

namespace zarp::credentials {

namespace {

// nlohmann's == would call 1 and 1.0 equal; a token refresh must not take a
// different number for the one it read.
bool same_value(const Json& a, const Json& b) {
  if (a.is_number_integer() || b.is_number_integer()) {
    if (!a.is_number_integer() || !b.is_number_integer()) return false;
    if (a.is_number_unsigned() != b.is_number_unsigned()) {
      // The reader gives non-negative integers as unsigned, negative as signed.
      const Json& s = a.is_number_unsigned() ? b : a;
      const Json& u = a.is_number_unsigned() ? a : b;
      return s.get<int64_t>() >= 0 && static_cast<uint64_t>(s.get<int64_t>()) == u.get<uint64_t>();
    }
    return a.is_number_unsigned() ? a.get<uint64_t>() == b.get<uint64_t>() : a.get<int64_t>() == b.get<int64_t>();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::number_float:
      return a.get<double>() == b.get<double>();
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!same_value(a[i], b[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !same_value(it.value(), *other)) return false;
      }
      return true;
    }
    default:
      return a == b;  // null, boolean, string
  }
}

}  // namespace

bool same_secret(std::string_view stored, std::string_view expected) {
  if (stored == expected) return true;
  Result<Json> a = parse_json(stored, DuplicateKeys::keep_last);
  Result<Json> b = parse_json(expected, DuplicateKeys::keep_last);
  return a.ok() && b.ok() && same_value(*a, *b);
}

}  // namespace zarp::credentials
