/*
 * Reads the arguments that calendar commands have in common and builds their replies. The readers
 * take the command's name and arguments from the call and hand back an error instead of a value
 * when one does not fit. Events are written as text and parsed back once, and the window reply
 * places that list beside its failures.
 */
#include "calendar_command_io.h"

#include "zarp/base/command_args.h"
#include "zarp/calendar/model/event_json.h"

namespace zarp::commands::calendar_commands {

namespace {

Result<std::vector<Json>> values_list(const Json& value) {
  // Only the outer array is checked. The elements are kept as they are, so [1, "a", null] gives
  // three values.
  if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
  return std::vector<Json>(value.begin(), value.end());
}

}  // namespace

Result<std::optional<std::string>> optional_text(const dispatch::CommandCall& call, const char* key) {
  return read_optional_arg<std::string>(call.name(), call.args(), key);
}

Result<std::optional<std::string>> expected_account(const dispatch::CommandCall& call) {
  return optional_text(call, "expectedAccount");
}

Result<std::optional<std::vector<Json>>> expected_blocks(const dispatch::CommandCall& call) {
  return read_optional_arg_with<std::vector<Json>>(call.name(), call.args(), "expectedBlocks", values_list);
}

Result<WindowArgs> window_args(const dispatch::CommandCall& call) {
  // Stops at the first argument that fails, so a partly filled window is not handed out.
  WindowArgs out;
  out.start = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "start"));
  out.end = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "end"));
  out.calendarIds = ZARP_TRY(read_arg<std::vector<std::string>>(call.name(), call.args(), "calendarIds"));
  out.expectedAccount = ZARP_TRY(expected_account(call));
  return out;
}

namespace {

// Written by the cache's own writer into one text and read back once: the
// records keep their member order and optional members stay left out.
template <typename Events, typename Event>
Json events_text_reply(const Events& events, Event event_of) {
  std::string text = "[";
  for (const auto& item : events) {
    // The opening bracket alone has size 1, so a longer text means an event is already in it and a
    // comma is due. Events A and B grow it as "[", "[A", "[A,B", "[A,B]"; no events give "[]".
    if (text.size() > 1) text += ',';
    calendar::write_remote_event_json(text, event_of(item));
  }
  text += ']';
  // Unchecked: this relies on the event writer appending one valid JSON value per event.
  return parse_json(text).value();
}

}  // namespace

Json events_reply(const std::vector<calendar::RemoteEvent>& events) {
  return events_text_reply(events,
                           [](const calendar::RemoteEvent& event) -> const calendar::RemoteEvent& { return event; });
}

Json events_reply(const calendar::CachedEvents& events) {
  // Each shared pointer is dereferenced without a test, so the list must not hold null ones.
  return events_text_reply(
      events,
      [](const std::shared_ptr<const calendar::RemoteEvent>& event) -> const calendar::RemoteEvent& { return *event; });
}

Json window_result_reply(const calendar::CalendarWindowResult& result) {
  // Starts as an array so that a window without failures answers [] and not null.
  Json failures = Json::array();
  for (const calendar::CalendarWindowFailure& f : result.failures) {
    Json failure = Json::object();
    failure["calendarId"] = f.calendarId;
    failure["title"] = f.title;
    failure["error"] = f.error;
    failures.push_back(std::move(failure));
  }
  Json out = Json::object();
  out["events"] = events_reply(result.events);
  out["successfulCalendarIds"] = result.successfulCalendarIds;
  out["failures"] = std::move(failures);
  return out;
}

Json connection_reply(const calendar::CalendarConnection& connection) {
  Json out = Json::object();
  out["account"] = connection.account;
  out["calendars"] = calendar::remote_calendars_to_value(connection.calendars);
  // Tests whether the value is known, not whether it is true: a known false is still written.
  if (connection.canWrite) out["canWrite"] = *connection.canWrite;
  return out;
}

}  // namespace zarp::commands::calendar_commands
