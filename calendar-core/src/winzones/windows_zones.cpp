#include "zarp/calendar/winzones/windows_zones.h"

#include <cstdlib>
#include <unordered_map>

#include "zarp/base/json.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {
namespace {

#include "windows_zones_data.inc"

using ZoneTable = std::unordered_map<std::string, std::string>;

// Built once from the constant text; C++ guarantees one builder for a local
// static and makes concurrent first callers wait for it.
const ZoneTable& zone_table() {
  static const ZoneTable table = [] {
    ZoneTable built;
    auto parsed = parse_json(kWindowsZonesJson);
    // The text is generated and checked at build time; failing to read it is
    // a broken build, not a user error.
    if (!parsed.ok() || !parsed->is_object()) std::abort();
    for (const auto& [windows, iana] : parsed->items()) built.emplace(windows, iana.get<std::string>());
    return built;
  }();
  return table;
}

}  // namespace

std::optional<std::string_view> windows_zone_lookup(std::string_view name) {
  const auto& table = zone_table();
  auto it = table.find(std::string(name));
  if (it == table.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string> windows_zone_to_iana(std::string_view name) {
  if (tz::find_zone(name) != nullptr) return std::string(name);
  if (auto entry = windows_zone_lookup(name)) return std::string(*entry);
  return std::nullopt;
}

std::size_t windows_zone_table_size() { return zone_table().size(); }

}  // namespace zarp::calendar
