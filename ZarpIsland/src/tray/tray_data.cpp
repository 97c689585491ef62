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

constexpr Presence kRequired = Presence::required;
constexpr Presence kOptional = Presence::optional;

constexpr std::array<Member<TrayItem>, 9> kItemMembers{{
    {"id", kRequired, read_field<&TrayItem::id>},
    {"title", kRequired, read_field<&TrayItem::title>},
    {"date", kRequired, read_field<&TrayItem::date>},
    {"startMin", kRequired, read_field<&TrayItem::startMin>},
    {"endMin", kRequired, read_field<&TrayItem::endMin>},
    {"startMs", kOptional, read_field<&TrayItem::startMs>},
    {"endMs", kOptional, read_field<&TrayItem::endMs>},
    {"category", kOptional, read_field<&TrayItem::category>},
    {"color", kOptional, read_field<&TrayItem::color>},
}};
Result<TrayItem> read_item(const Json& v) { return read_object(v, "TrayItem", kItemMembers); }

constexpr std::array<Member<TrayTimer>, 6> kTimerMembers{{
    {"instanceId", kOptional, read_field<&TrayTimer::instanceId>},
    {"workspaceEpoch", kOptional, read_field<&TrayTimer::workspaceEpoch>},
    {"title", kRequired, read_field<&TrayTimer::title>},
    {"status", kRequired, read_field<&TrayTimer::status>},
    {"deadline", kOptional, read_field<&TrayTimer::deadline>},
    {"remainingMs", kRequired, read_field<&TrayTimer::remainingMs>},
}};
Result<TrayTimer> read_timer(const Json& v) { return read_object(v, "TrayTimer", kTimerMembers); }

constexpr std::array<Member<TrayData>, 4> kDataMembers{{
    {"locale", kOptional, read_field<&TrayData::locale>},
    {"focus", kOptional, read_nullable_with<&TrayData::focus, read_item>},
    {"upcoming", kRequired, read_with<&TrayData::upcoming, records::read_list<TrayItem, read_item>>},
    {"pluginFocus", kOptional, read_nullable_with<&TrayData::pluginFocus, read_timer>},
}};

}  // namespace

Result<TrayData> decode_tray_data(std::string_view text) {
  const Json parsed = ZARP_TRY(parse_json(text));
  return read_object(parsed, "TrayData", kDataMembers);
}

}  // namespace zarp::native_island
