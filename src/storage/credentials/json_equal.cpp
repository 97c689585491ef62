/*
 * Compares secrets by bytes, then as parsed JSON, so spacing does not matter; unparsable texts
 * match only when identical.
 */
#include "json_equal.h"

#include "zarp/base/json.h"

namespace zarp::credentials {

bool same_secret(std::string_view stored, std::string_view expected) {
  if (stored == expected) return true;
  Result<Json> a = parse_json(stored, DuplicateKeys::keep_last);
  Result<Json> b = parse_json(expected, DuplicateKeys::keep_last);
  return a.ok() && b.ok() && json_equal(*a, *b);
}

}  // namespace zarp::credentials
