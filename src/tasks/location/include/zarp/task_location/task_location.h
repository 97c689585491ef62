// A task's place (`TaskLocation`) and the place requests of the core: every
// asynchronous place request (current place, map preview, reverse
// geocoding, search) takes an identifier, waits in one process-wide table of
// at most 8 outstanding requests, is handed to the place service on the main
// thread and is answered once through `task_location_reply`, within 20 s.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::task_location {

namespace errors {
inline constexpr std::string_view kInvalidLocation = "Invalid task location";
inline constexpr std::string_view kTooMany = "Too many pending location searches";
inline constexpr std::string_view kTimedOut = "MapKit location request timed out";
inline constexpr std::string_view kChannelClosed = "channel closed";
inline constexpr std::string_view kInvalidCoordinates = "Invalid coordinates";
inline constexpr std::string_view kInvalidSnapshot = "Invalid MapKit snapshot response";
inline constexpr std::string_view kCouldNotOpen = "Could not open Apple Maps";
inline constexpr std::string_view kMainThreadGone = "The main thread is not available";
}  // namespace errors

struct TaskLocation {
  std::string name;
  std::string address;
  double latitude = 0;
  double longitude = 0;
};

// All four keys, a repeated one refused (the reader's texts).
Result<TaskLocation> read_task_location(const Json& value);
Status validate_task_location(const TaskLocation& location);
Json write_task_location(const TaskLocation& location);

// The reply function handed to the place service with every request: the
// identifier and a NUL-terminated UTF-8 JSON text. Any thread.
extern "C" void task_location_reply(uint64_t id, const char* json);
using ReplyFunction = void (*)(uint64_t id, const char* json);

// Where requests go: `post` runs a closure on the main thread (false when it
// cannot), `cancel` forgets a request at the place service.
struct PlaceDispatch {
  std::function<bool(std::function<void()>)> post;
  std::function<void(uint64_t id)> cancel;
  std::chrono::milliseconds deadline{std::chrono::seconds(20)};
};

// One place request: `start` (run on the main thread) hands the identifier
// and the reply function to the place service. The answer's JSON, or its
// "error" text, or the table's own failures.
Result<Json> task_location_request(const PlaceDispatch& dispatch,
                                   const std::function<void(uint64_t id, ReplyFunction reply)>& start);

// Outstanding requests now (tests).
std::size_t pending_location_requests();

}  // namespace zarp::task_location
