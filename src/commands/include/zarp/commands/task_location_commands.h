// The place commands of task locations: weather_location_current,
// task_location_snapshot, task_location_open and task_location_reverse. The
// place service is called on the main thread; each job waits for its answer.
#pragma once

#include <functional>

#include "zarp/commands/dispatch/command.h"
#include "zarp/task_location/location_commands.h"

namespace zarp::commands {

// `service` answers the places (tests give their own).
void register_task_location_commands(dispatch::CommandRegistry& registry, const task_location::PlaceService& service =
                                                                              task_location::program_place_service());

}  // namespace zarp::commands
