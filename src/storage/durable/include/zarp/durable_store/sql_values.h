// Conversion between the JSON the agent runtime sends and reads and SQL values.
#pragma once

#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/value.h"

namespace zarp::durable {

namespace errors {
// Followed by the refused value as compact JSON.
inline constexpr const char* kUnsupportedBinding = "unsupported SQL binding ";
inline constexpr const char* kBlobColumn = "BLOB columns are not used by ra-zevadod";
}  // namespace errors

// null, booleans (0/1), integers, unsigned integers past the signed range
// (as the nearest REAL), floats and strings; arrays and objects are refused.
Result<std::vector<db::sqlite::Value>> params_to_values(const Json& params);

// One result row as an object whose members are in ascending byte order of
// the column names; a later column of the same name wins. Infinite and NaN
// REALs become null; a BLOB refuses the row.
Result<Json> row_to_json(const std::vector<std::string>& names, const std::vector<db::sqlite::Value>& columns);

}  // namespace zarp::durable
