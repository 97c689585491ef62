// A small table of request identifiers that were cancelled recently, which
// cancel commands of several areas keep (each with its own capacity) so that
// a late answer to a cancelled request can be recognised.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace zarp::services {

inline constexpr auto kCancelledLifetime = std::chrono::seconds(120);

struct CancelledRequests {
  using Clock = std::chrono::steady_clock;
  std::size_t capacity = 64;
  std::map<std::string, Clock::time_point> recorded;
};

// Under the owner's lock: drops entries 120 s old or older (a time after
// `now` stays), refreshes a known identifier, otherwise makes room by
// dropping the earliest and records it.
void remember_cancelled_request(CancelledRequests& table, const std::string& request_id,
                                CancelledRequests::Clock::time_point now = CancelledRequests::Clock::now());

// Under the owner's lock: drops entries 120 s old or older (as above), then
// removes `request_id` and tells whether it was recorded: a request whose
// cancel arrived before it is refused once, and the id is free again.
bool take_cancelled_request(CancelledRequests& table, const std::string& request_id,
                            CancelledRequests::Clock::time_point now = CancelledRequests::Clock::now());

}  // namespace zarp::services
