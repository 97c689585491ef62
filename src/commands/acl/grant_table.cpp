/*
 * Finds a key's entry by binary search over a sorted table; lower_bound may stop at a greater key,
 * hence the equality check.
 */
#include "zarp/acl/grant_table.h"

#include <algorithm>

namespace zarp::acl {

const GrantEntry* find_entry(std::span<const GrantEntry> table, std::string_view key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const GrantEntry& e, std::string_view k) { return e.key < k; });
  if (it == table.end() || it->key != key) return nullptr;
  return &*it;
}

}  // namespace zarp::acl
