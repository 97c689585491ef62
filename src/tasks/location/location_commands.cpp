/*
 * Each place command makes one round trip to the place service and turns the answer back into
 * checked JSON. Most commands pass task_location_request a closure that calls the matching service
 * function, then read the reply strictly and validate its coordinates before returning them.
 * Opening a map is the exception: it posts its closure directly and waits on a promise, so it
 * takes no identifier and no place in the request table. The request commands block their caller,
 * so they must not run on the thread that post queues to.
 */
#include "zarp/task_location/location_commands.h"

#include <cmath>
#include <future>

#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/oauth/browser.h"

namespace zarp::task_location {
namespace {

// A missing member is read as JSON null, so it fails with the reader's own error and needs no
// separate check here.
Result<TaskLocation> located(const Json& answer) {
  const Json* member = find_member(answer, "location");
  TaskLocation location = ZARP_TRY(read_task_location(member ? *member : Json(nullptr)));
  ZARP_TRY_STATUS(validate_task_location(location));
  return location;
}

}  // namespace

Result<Json> weather_location_current(const PlaceService& service, const PlaceDispatch& dispatch) {
  const Json answer = ZARP_TRY(task_location_request(dispatch, service.current));
  const TaskLocation location = ZARP_TRY(located(answer));
  std::string name = location.name;
  const Json* place = find_member(answer, "location");
  // The locality is taken from the raw answer because TaskLocation has no field for it. " Berlin "
  // becomes "Berlin", while a locality of white space alone leaves the place's name standing.
  if (const std::string* locality = place ? find_text_member(*place, "locality") : nullptr) {
    std::string trimmed = std::string(calendar::trim_unicode_white_space(*locality));
    if (!trimmed.empty()) name = std::move(trimmed);
  }
  Json reply = Json::object();
  reply["name"] = name;
  reply["latitude"] = location.latitude;
  reply["longitude"] = location.longitude;
  return reply;
}

Result<Json> task_location_snapshot(const PlaceService& service, const PlaceDispatch& dispatch,
                                    const TaskLocation& location) {
  ZARP_TRY_STATUS(validate_task_location(location));
  // The location is copied into the closure, which may still be queued when the deadline passes
  // and this call returns. The service is held by reference and has to outlive the closure.
  const Json answer = ZARP_TRY(task_location_request(dispatch, [&service, location](uint64_t id, ReplyFunction reply) {
    service.snapshot(id, location.latitude, location.longitude, reply);
  }));
  const std::string* image = find_text_member(answer, "image");
  if (!image) return fail(std::string(errors::kInvalidSnapshot));
  return Json(*image);
}

Result<Json> task_location_open(const PlaceService& service, const PlaceDispatch& dispatch,
                                const TaskLocation& location) {
  ZARP_TRY_STATUS(validate_task_location(location));
  // A promise can only be moved, but a std::function must be copyable, so the closure holds it
  // through a shared pointer.
  auto opened = std::make_shared<std::promise<bool>>();
  std::future<bool> result = opened->get_future();
  if (!dispatch.post([&service, location, opened] {
        opened->set_value(service.open(location.latitude, location.longitude, location.name));
      }))
    return fail(std::string(errors::kMainThreadGone));
  try {
    if (!result.get()) return fail(std::string(errors::kCouldNotOpen));
  } catch (const std::future_error&) {
    return fail(std::string(errors::kChannelClosed));
  }
  return Json(nullptr);
}

Result<Json> task_location_reverse(const PlaceService& service, const PlaceDispatch& dispatch, double latitude,
                                   double longitude) {
  // The comparisons are negated so that NaN is refused too: fabs(NaN) <= 90 is false. Exactly 90
  // and -180 pass, 90.5 does not.
  if (!(std::fabs(latitude) <= 90) || !(std::fabs(longitude) <= 180))
    return fail(std::string(errors::kInvalidCoordinates));
  const Json answer =
      ZARP_TRY(task_location_request(dispatch, [&service, latitude, longitude](uint64_t id, ReplyFunction reply) {
        service.reverse(id, latitude, longitude, reply);
      }));
  return write_task_location(ZARP_TRY(located(answer)));
}

Result<Json> task_location_current(const PlaceService& service, const PlaceDispatch& dispatch) {
  const Json answer = ZARP_TRY(task_location_request(dispatch, service.current));
  return write_task_location(ZARP_TRY(located(answer)));
}

Result<Json> task_location_search(const PlaceService& service, const PlaceDispatch& dispatch, std::string_view query) {
  // Trimming comes before counting, so " a " has length 1 and is refused without using up a
  // request.
  const std::string trimmed(calendar::trim_unicode_white_space(query));
  const std::size_t length = scalar_count(trimmed);
  if (length < 2 || length > 256 || trimmed.find('\0') != std::string::npos)
    return fail(std::string(errors::kInvalidQuery));
  const Json answer = ZARP_TRY(task_location_request(
      dispatch, [&service, trimmed](uint64_t id, ReplyFunction reply) { service.search(id, trimmed, reply); }));
  const Json* member = find_member(answer, "results");
  const std::vector<TaskLocation> places =
      ZARP_TRY(read_list<TaskLocation>(member ? *member : Json(nullptr), read_task_location));
  Json results = Json::array();
  for (const TaskLocation& place : places) {
    ZARP_TRY_STATUS(validate_task_location(place));
    results.push_back(write_task_location(place));
  }
  return results;
}

// An unset function counts as access not granted; calling it would throw std::bad_function_call.
bool task_location_authorized(const PlaceService& service) { return service.authorized && service.authorized(); }

// Built on the first call and kept until the program exits, so closures that hold the service by
// reference stay valid.
const PlaceService& program_place_service() {
  static const PlaceService service = linux_place_service(
      places::make_geoclue_position_source(ZARP_PLACES_DESKTOP_ID), ZARP_GEOCODING_URL,
      [](const std::string& url) { return oauth::open_browser_fallback(url).ok(); }, ZARP_MAP_STYLE_URL);
  return service;
}

}  // namespace zarp::task_location
