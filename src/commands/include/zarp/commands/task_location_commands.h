// The place commands: weather_location_current, task_location_snapshot,
// task_location_open, task_location_reverse, task_location_current,
// task_location_search, task_location_authorized and task_location_available.
// The place service is called on the main thread; each job waits for its
// answer until the deadline.
#pragma once

#include <chrono>
#include <functional>

#include "zarp/commands/dispatch/command.h"
#include "zarp/task_location/location_commands.h"

namespace zarp::commands {

// `service` answers the places (tests give their own, and a shorter deadline).
void register_task_location_commands(
    dispatch::CommandRegistry& registry,
    const task_location::PlaceService& service = task_location::program_place_service(),
    std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace zarp::commands
