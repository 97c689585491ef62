// The schedule context a run hands its agent arrives as one JSON text from
// the front end. Two reductions of it: the user's scheduling style is taken
// out to become a section of its own, and the libraries the agent reads
// through its tools are left out of what the model is shown.
#pragma once

#include <string>
#include <string_view>

namespace zarp::agent::prompt {

struct ScheduleAndStyle {
  std::string schedule;  // the text without its style member
  std::string style;     // trimmed, at most kStyleLimit characters; empty for none
};

// Characters of a scheduling style kept in the prompt.
inline constexpr std::size_t kStyleLimit = 2000;

// When `schedule_json` is a JSON object with a `schedulingStyle` member, the
// object without it (compact JSON) and the member's text trimmed of white
// space and cut to kStyleLimit characters (empty when not a text). Any other
// input comes back unchanged with no style. Never fails.
ScheduleAndStyle schedule_take_style(std::string_view schedule_json);

// When `schedule_json` is a JSON object with any of `noteLibrary`,
// `taskLibrary` and `pluginContext`, the object without all three (compact
// JSON); any other input unchanged. Never fails.
std::string schedule_for_model(std::string_view schedule_json);

}  // namespace zarp::agent::prompt
