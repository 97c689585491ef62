// Two tests on Google Calendar event objects that writes take before they
// change a series or report a meeting link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar::google {

namespace errors {
inline constexpr std::string_view kNoSeriesId = "Google 没有返回系列标识";
}  // namespace errors

// The event's id when it is a series master (a non-empty `recurrence`
// array); nothing for a single event.
Result<std::optional<std::string>> google_series_master_id(const Json& event);

// conferenceData.createRequest.status.statusCode is "failure".
bool google_conference_failed(const Json& event);

}  // namespace zarp::calendar::google
