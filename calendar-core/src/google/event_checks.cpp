/*
 * Reads two facts from an event's JSON value, a series master's id and a failed conference
 * request, testing each value's kind first so that an unexpected shape does not throw.
 */
#include "zarp/calendar/google/event_checks.h"

namespace zarp::calendar::google {

Result<std::optional<std::string>> google_series_master_id(const Json& event) {
  if (!event.is_object()) return std::optional<std::string>{};
  auto recurrence = event.find("recurrence");
  if (recurrence == event.end() || !recurrence->is_array() || recurrence->empty()) return std::optional<std::string>{};
  auto id = event.find("id");
  // A master without a text id is an error, unlike a single event, which gives an empty success.
  if (id == event.end() || !id->is_string()) return fail(std::string(errors::kNoSeriesId));
  return std::optional<std::string>(id->get<std::string>());
}

bool google_conference_failed(const Json& event) {
  const Json* at = &event;
  for (const char* key : {"conferenceData", "createRequest", "status", "statusCode"}) {
    if (!at->is_object()) return false;
    auto member = at->find(key);
    if (member == at->end()) return false;
    at = &*member;
  }
  return *at == "failure";
}

}  // namespace zarp::calendar::google
