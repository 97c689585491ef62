// The bodies of the place commands weather_location_current,
// task_location_snapshot, task_location_open, task_location_reverse,
// task_location_current and task_location_search, over a place service and
// the request table.
#pragma once

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/task_location/place_service.h"
#include "zarp/task_location/task_location.h"

namespace zarp::task_location {

Result<Json> weather_location_current(const PlaceService& service, const PlaceDispatch& dispatch);
Result<Json> task_location_snapshot(const PlaceService& service, const PlaceDispatch& dispatch,
                                    const TaskLocation& location);
Result<Json> task_location_open(const PlaceService& service, const PlaceDispatch& dispatch,
                                const TaskLocation& location);
Result<Json> task_location_reverse(const PlaceService& service, const PlaceDispatch& dispatch, double latitude,
                                   double longitude);

// The current place as a validated `TaskLocation` (name, address, latitude,
// longitude).
Result<Json> task_location_current(const PlaceService& service, const PlaceDispatch& dispatch);
// Places matching `query`: trimmed, it must hold 2 to 256 characters and no
// NUL. Every result is validated; one invalid result fails the search.
Result<Json> task_location_search(const PlaceService& service, const PlaceDispatch& dispatch, std::string_view query);
// Whether location access is granted (the place service's own answer).
bool task_location_authorized(const PlaceService& service);

// The program's service: GeoClue and the build's geocoding address.
const PlaceService& program_place_service();

}  // namespace zarp::task_location
