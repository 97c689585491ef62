#include <cstdint>

#include "zarp/base/json.h"

namespace zarp {

namespace {

// The reader gives non-negative integers as unsigned and negative ones as
// signed, so one of each is equal only for the same non-negative value.
bool integers_equal(const Json& a, const Json& b) {
  if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
  const Json& s = a.is_number_unsigned() ? b : a;
  const Json& u = a.is_number_unsigned() ? a : b;
  const auto sv = s.get<std::int64_t>();
  return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
}

}  // namespace

bool json_equal(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    if (a.is_number_integer() != b.is_number_integer()) return false;
    if (a.is_number_integer()) return integers_equal(a, b);
    return a.get<double>() == b.get<double>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a.items()) {
      auto other = b.find(k);
      if (other == b.end() || !json_equal(v, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_equal(a[i], b[i])) return false;
    return true;
  }
  return a == b;  // null, boolean, string
}

}  // namespace zarp
