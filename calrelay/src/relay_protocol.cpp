/*
 * Carries one command from its raw input to the finished output text and exit status. answer_relay
 * has read_request parse the input and run_relay_command choose the handler, then writes either
 * the result through sorted_json_text or the error through failure_line, never both. Input that
 * cannot be read becomes an empty object instead of a failure, so it is the handler that decides
 * whether the missing members matter.
 */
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
  // Inserting the keys in sorted order gives the right output even if the object type keeps
  // insertion order.
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const std::string& key : keys) out[key] = sorted(value.at(key));
  return out;
}

// Bytes of a control character in UTF-8 at `at` (C0, DEL, C1, and the
// Unicode line and paragraph separators), 0 for anything else.
std::size_t control_length(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x20 || byte == 0x7f) return 1;
  // At the end of the text `next` is 0, which neither of the longer forms accepts. U+0085, the
  // bytes C2 85, gives 2, and U+2028, the bytes E2 80 A8, gives 3.
  const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
  if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) return 2;
  if (byte == 0xe2 && next == 0x80 && at + 2 < text.size()) {
    const auto last = static_cast<unsigned char>(text[at + 2]);
    if (last == 0xa8 || last == 0xa9) return 3;
  }
  return 0;
}

}  // namespace

std::string failure_line(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::string line;
  bool gap = false;
  for (std::size_t i = 0; i < valid.size();) {
    if (const std::size_t n = control_length(valid, i)) {
      gap = true;
      i += n;
      continue;
    }
    // A run of control characters only sets the flag; the space is written once an ordinary byte
    // follows, so "a\r\n\tb\n" becomes "a b".
    if (gap && !line.empty()) line += ' ';
    gap = false;
    line += valid[i++];
  }
  return line;
}

Json read_request(std::string_view input) {
  if (!is_valid_utf8(input)) return Json::object();
  // Of a repeated member the last one counts: {"start":"a","start":"b"} reads as "b".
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
  if (!result.ok()) return RelayReply{1, "", failure_line(result.error()) + "\n"};
  return RelayReply{0, sorted_json_text(*result) + "\n", ""};
}

}  // namespace zarp::calrelay
