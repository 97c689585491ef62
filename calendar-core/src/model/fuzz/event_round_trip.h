// Shared fuzz check: an event the JSON writer produced reads back as an event
// that writes the same text (every member is written, so this is the same
// event up to ill-formed UTF-8, which the writer replaces by U+FFFD), and that
// event reads back exactly.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zarp/calendar/model/event_json.h"

namespace zarp::calendar::fuzz {

// Shows both texts of a failed round trip next to libFuzzer's report.
[[noreturn]] inline void fail_round_trip(const std::string& written, const std::string& read_back) {
  std::fprintf(stderr, "event JSON round trip failed\nwritten:   %s\nread back: %s\n", written.c_str(),
               read_back.c_str());
  std::abort();
}

inline void check_event_round_trip(const RemoteEvent& event) {
  const std::string json = remote_event_to_json(event);
  auto again = read_remote_event_json(json);
  if (!again) fail_round_trip(json, "(no event: " + again.error() + ")");
  const std::string json_again = remote_event_to_json(*again);
  if (json_again != json) fail_round_trip(json, json_again);
  auto third = read_remote_event_json(json_again);
  if (!third || !(*third == *again)) fail_round_trip(json_again, third ? remote_event_to_json(*third) : "(no event)");
}

}  // namespace zarp::calendar::fuzz
