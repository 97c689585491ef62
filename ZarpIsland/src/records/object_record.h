// A record read from a JSON object through its member table: the positional
// array form the tables also know is refused, as every record the island
// reads arrives as an object.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::native_island {

template <typename Record, size_t N>
Result<Record> read_object(const Json& v, std::string_view name,
                           const std::array<records::Member<Record>, N>& members) {
  ZARP_TRY_STATUS(expect_object(v, "struct " + std::string(name)));
  return records::read_record(v, name, members);
}

}  // namespace zarp::native_island
