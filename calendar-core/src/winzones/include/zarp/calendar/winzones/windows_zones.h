// Windows time-zone identifiers (as Microsoft Graph reports them) to IANA names.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::calendar {

// The IANA name for a zone name read from Graph: the name itself when the
// IANA database knows it (links such as "Asia/Calcutta" and "UTC" included),
// else the table entry of a Windows identifier, else nothing. Case-sensitive.
std::optional<std::string> windows_zone_to_iana(std::string_view name);

// The table entry for an exact Windows identifier. The table is built on the
// first call (thread-safe) and lives for the whole process.
std::optional<std::string_view> windows_zone_lookup(std::string_view name);

// Number of pairs in the table (CLDR's world defaults).
std::size_t windows_zone_table_size();

}  // namespace zarp::calendar
