// The compiled grant and deny tables: which window (or web view) may call
// which command key, from which kind of page. Built from permissions.json at
// build time; nothing is read or changed at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zarp::acl {

// Where the calling page comes from, as the shell classifies it.
enum class OriginKind { app, dev_server, app_scheme, remote };

struct Grant {
  // Empty: the grant admits local pages only. Otherwise a glob over the
  // origin of a remote page (no grant of this program uses one).
  std::string_view remote_origin;
  std::span<const std::string_view> windows;   // label patterns of the calling window
  std::span<const std::string_view> webviews;  // label patterns of the calling web view
  std::optional<std::uint64_t> scope;          // handed to the command's handler
};

struct GrantEntry {
  std::string_view key;  // command name, or "plugin:<area>|<operation>"
  std::span<const Grant> grants;
};

// Both tables are sorted by key in byte order.
struct AclTables {
  std::span<const GrantEntry> grants;
  std::span<const GrantEntry> denies;
};

// The tables compiled into the program.
const AclTables& compiled_tables();

// Exact, case-sensitive lookup; nullptr when the key has no entry.
const GrantEntry* find_entry(std::span<const GrantEntry> table, std::string_view key);

}  // namespace zarp::acl
