/*
 * Turns the core's JSON text into a TrayData. Each struct has a constexpr table that ties a JSON
 * key to a field and says whether the key must be present. decode_tray_data parses the text and
 * reads the top table, whose rows call read_item and read_tray_timer for the nested objects. No
 * state is kept between calls, and the Result carries either a whole document or a failure.
 */
#include "tray/tray_data.h"

#include <array>

#include "records/object_record.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::native_island {

namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_nullable_with;
using records::read_with;

// The array size must follow the rows: a tenth row does not compile until the 9 is raised.
constexpr std::array<Member<TrayItem>, 9> kItemMembers{{
    {"id", Presence::required, read_field<&TrayItem::id>},
    {"title", Presence::required, read_field<&TrayItem::title>},
    {"date", Presence::required, read_field<&TrayItem::date>},
    {"startMin", Presence::required, read_field<&TrayItem::startMin>},
    {"endMin", Presence::required, read_field<&TrayItem::endMin>},
    {"startMs", Presence::optional, read_field<&TrayItem::startMs>},
    {"endMs", Presence::optional, read_field<&TrayItem::endMs>},
    {"category", Presence::optional, read_field<&TrayItem::category>},
    {"color", Presence::optional, read_field<&TrayItem::color>},
}};
Result<TrayItem> read_item(const Json& v) { return read_object(v, "TrayItem", kItemMembers); }

// deadline may be missing even when the status is "running", but remainingMs is required whatever
// the status.
constexpr std::array<Member<TrayTimer>, 6> kTrayTimerMembers{{
    {"instanceId", Presence::optional, read_field<&TrayTimer::instanceId>},
    {"workspaceEpoch", Presence::optional, read_field<&TrayTimer::workspaceEpoch>},
    {"title", Presence::required, read_field<&TrayTimer::title>},
    {"status", Presence::required, read_field<&TrayTimer::status>},
    {"deadline", Presence::optional, read_field<&TrayTimer::deadline>},
    {"remainingMs", Presence::required, read_field<&TrayTimer::remainingMs>},
}};
Result<TrayTimer> read_tray_timer(const Json& v) { return read_object(v, "TrayTimer", kTrayTimerMembers); }

// Stands after read_item and read_tray_timer because it takes both as template arguments.
constexpr std::array<Member<TrayData>, 4> kDataMembers{{
    {"locale", Presence::optional, read_field<&TrayData::locale>},
    {"focus", Presence::optional, read_nullable_with<&TrayData::focus, read_item>},
    {"upcoming", Presence::required, read_with<&TrayData::upcoming, records::read_list<TrayItem, read_item>>},
    {"pluginFocus", Presence::optional, read_nullable_with<&TrayData::pluginFocus, read_tray_timer>},
}};

}  // namespace

Result<TrayData> decode_tray_data(std::string_view text) {
  // Text that is not JSON ends the call here, before a member is read.
  const Json parsed = ZARP_TRY(parse_json(text));
  return read_object(parsed, "TrayData", kDataMembers);
}

}  // namespace zarp::native_island
