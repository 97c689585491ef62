/*
 * Turns what a calendar store reports about its event calendars into the JSON answers of three
 * commands. list_event_calendars reads the store and builds sorted records, and both
 * calendars_command and connect_command pass those through calendar_value. The two differ in how
 * they get in: the first looks at the present access and fails unless it is full, the second
 * requests access and passes on the store's own reason for a refusal when there is one.
 * event_access_status only reports the access state.
 */
#include "calendar_access.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "relay_errors.h"

namespace zarp::calrelay {

using calendar_store::Access;
using calendar_store::Entity;

std::string calendar_color_hex(const calendar_store::Colour& colour) {
  auto byte = [](double component) {
    // Clamping first keeps each component within two digits: 1.2 becomes 1.0 and gives FF, and 0.5
    // scales to 127.5, rounds to 128 and gives 80.
    double scaled = std::round(std::clamp(component, 0.0, 1.0) * 255.0);  // halves away from zero
    return static_cast<unsigned>(std::min(scaled, 255.0));
  };
  // '#', six digits and the terminating null fill the eight bytes exactly.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(colour.red), byte(colour.green), byte(colour.blue));
  return buf;
}

Result<std::vector<calendar::RemoteCalendar>> list_event_calendars(const calendar_store::CalendarStore& store) {
  std::vector<calendar::RemoteCalendar> records;
  for (const auto& c : ZARP_TRY(store.calendars(Entity::events))) {
    calendar::RemoteCalendar record;
    record.id = c.id;
    record.title = c.title;
    if (c.colour) record.color = calendar_color_hex(*c.colour);
    record.source = c.source;
    records.push_back(std::move(record));
  }
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
  return records;
}

Json calendar_value(const calendar::RemoteCalendar& c) {
  auto optional_text = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  return Json{{"id", c.id},
              {"title", c.title},
              {"color", optional_text(c.color)},
              {"source", optional_text(c.source)},
              {"timeZone", optional_text(c.timeZone)},
              {"primary", c.primary},
              {"writable", c.writable}};
}

Json event_access_status(const calendar_store::CalendarStore& store) {
  Access access = store.access(Entity::events);
  return Json{{"available", true},
              {"authorized", access == Access::full},
              {"denied", access == Access::restricted || access == Access::denied},
              {"account", nullptr}};
}

Result<Json> calendars_command(const calendar_store::CalendarStore& store) {
  if (store.access(Entity::events) != Access::full) return fail(std::string(errors::kNoCalendarAccess));
  Json list = Json::array();
  for (const auto& c : ZARP_TRY(list_event_calendars(store))) list.push_back(calendar_value(c));
  return list;
}

Result<Json> connect_command(const calendar_store::CalendarStore& store) {
  calendar_store::AccessReply reply = store.request_access(Entity::events);
  if (!reply.granted) return fail(reply.error ? *reply.error : std::string(errors::kAccessRefused));
  std::vector<calendar::RemoteCalendar> calendars = ZARP_TRY(list_event_calendars(store));
  std::vector<std::string> sources;
  Json list = Json::array();
  for (const auto& c : calendars) {
    // Each source is kept once, in the order of the title-sorted calendars; a calendar without one
    // is still listed.
    if (c.source && std::find(sources.begin(), sources.end(), *c.source) == sources.end()) sources.push_back(*c.source);
    list.push_back(calendar_value(c));
  }
  std::string account;
  // Sources "A" and "B" give "A、B"; with no source named the account stays empty and kLocalAccount
  // takes its place.
  for (const auto& source : sources) account += (account.empty() ? "" : "、") + source;
  if (account.empty()) account = kLocalAccount;
  return Json{{"account", account}, {"calendars", std::move(list)}};
}

}  // namespace zarp::calrelay
