#include "relay_protocol.h"

#include <algorithm>

#include "calendar_access.h"
#include "event_window.h"
#include "relay_errors.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/reminders/reminders_request.h"

namespace zarp::calrelay {
namespace {

constexpr std::string_view kRemindersPrefix = "reminders-";

Json sorted(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(sorted(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const std::string& key : keys) out[key] = sorted(value.at(key));
  return out;
}

}  // namespace

Json read_request(std::string_view input) {
  if (!is_valid_utf8(input)) return Json::object();
  Result<Json> request = parse_json(input, DuplicateKeys::keep_last);
  return request.ok() ? *request : Json::object();
}

std::string sorted_json_text(const Json& value) { return dump_json(sorted(value)); }

Result<Json> run_relay_command(std::string_view command, const Json& request,
                               const calendar_store::CalendarStore& store, calendar::tz::Zone zone) {
  if (command == "calendars") return calendars_command(store);
  if (command == "connect") return connect_command(store);
  if (command == "status") return event_access_status(store);
  if (command == "events") return read_event_window(store, request, zone);
  if (command.starts_with(kRemindersPrefix)) {
    return calendar::reminders::run_reminders_request(store, command.substr(kRemindersPrefix.size()), request);
  }
  return fail(std::string(errors::kUnknownCommand) + std::string(command));
}

RelayReply answer_relay(std::string_view command, std::string_view input, const calendar_store::CalendarStore& store,
                        calendar::tz::Zone zone) {
  Result<Json> result = run_relay_command(command, read_request(input), store, zone);
  if (!result.ok()) return RelayReply{1, "", result.error() + "\n"};
  return RelayReply{0, sorted_json_text(*result) + "\n", ""};
}

}  // namespace zarp::calrelay
