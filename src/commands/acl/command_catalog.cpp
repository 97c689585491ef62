/*
 * Finds a command by binary search, which needs the catalog sorted by name; the equality check
 * turns a near miss into nullptr.
 */
#include "zarp/acl/command_catalog.h"

#include <algorithm>

namespace zarp::acl {

const CommandInfo* find_command(std::string_view name) {
  auto catalog = command_catalog();
  auto it = std::lower_bound(catalog.begin(), catalog.end(), name,
                             [](const CommandInfo& c, std::string_view n) { return c.name < n; });
  if (it == catalog.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace zarp::acl
