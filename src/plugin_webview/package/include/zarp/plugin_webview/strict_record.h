// Records that refuse what they do not know: a member whose key the table
// does not name fails the read ("unknown field `k`, expected one of ..."),
// at every level that reads through these helpers. Repeats and missing
// members follow the shared table rules (zarp/base/record_members.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/record_members.h"
#include "zarp/base/result.h"

namespace zarp::plugin_webview {

std::string unknown_field_text(std::string_view key, std::string_view expected);

template <typename Record, size_t N>
Result<Record> read_strict_record(const Json& value, std::string_view name,
                                  const std::array<records::Member<Record>, N>& members) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (records::member_index<Record>(members, it.key()) >= 0) continue;
      std::string expected;
      for (const records::Member<Record>& m : members) {
        if (!expected.empty()) expected += ", ";
        expected += '`';
        expected += m.key;
        expected += '`';
      }
      return fail(unknown_field_text(it.key(), expected));
    }
  }
  return records::read_record<Record>(value, name, members);
}

}  // namespace zarp::plugin_webview
