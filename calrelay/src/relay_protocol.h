// One run of calrelay: the command from the first argument, the request
// from standard input, one answer. A success is the result's JSON (members
// in name order) and a line feed on standard output with status 0; a
// failure is its text and a line feed on standard error with status 1.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tz/zones.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calrelay {

// The request: the one JSON value the input holds, surrounded only by white
// space; anything else (nothing, no JSON, more after it, invalid UTF-8,
// deeper than 128 levels) is the empty object.
Json read_request(std::string_view input);

// Compact JSON with every object's members in byte order of their names.
std::string sorted_json_text(const Json& value);

// The command's result: "status", "calendars", "connect", "events", or
// "reminders-" followed by a reminders operation.
Result<Json> run_relay_command(std::string_view command, const Json& request,
                               const calendar_store::CalendarStore& store, calendar::tz::Zone zone);

// A failure text as the one line calrelay writes for it: line breaks and
// other control characters (a store's message may hold several lines, a
// command name anything at all) each become one space, runs of them one
// space, and none is left at either end; invalid UTF-8 becomes U+FFFD.
std::string failure_line(std::string_view text);

struct RelayReply {
  int status = 0;
  std::string out;
  std::string err;
};
RelayReply answer_relay(std::string_view command, std::string_view input, const calendar_store::CalendarStore& store,
                        calendar::tz::Zone zone);

}  // namespace zarp::calrelay
