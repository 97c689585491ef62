/*
 * Registers the commands that find, describe and open places, all backed by one place service.
 * Availability is answered directly on the main thread, and the rest run as blocking jobs. Jobs
 * other than the authorization check also carry a dispatch, built while the call is still at hand,
 * through which the place functions can post work back to the main thread under a deadline.
 */
#include "zarp/commands/task_location_commands.h"

#include "zarp/base/command_args.h"

namespace zarp::commands {

namespace tl = task_location;
using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

// Bundles what a job needs to reach the main thread: a way to post, a time limit and the service's
// cancel function. It holds a pointer to the application, which must outlive the jobs.
tl::PlaceDispatch main_thread_dispatch(shell::App& app, const tl::PlaceService& service,
                                       std::chrono::milliseconds deadline) {
  tl::PlaceDispatch dispatch;
  dispatch.deadline = deadline;
  shell::App* shell_app = &app;
  dispatch.post = [shell_app](std::function<void()> fn) {
    shell_app->post_to_main(std::move(fn));
    // `post_to_main` yields no result that is used here, so posting is reported as accepted each
    // time.
    return true;
  };
  dispatch.cancel = service.cancel;
  return dispatch;
}

Result<tl::TaskLocation> read_location(const Json& value) { return tl::read_task_location(value); }

}  // namespace

void register_task_location_commands(dispatch::CommandRegistry& registry, const tl::PlaceService& service,
                                     std::chrono::milliseconds deadline) {
  // The handlers and their jobs keep this pointer, not a copy, so the service must outlive the
  // registry and any job still running.
  const tl::PlaceService* places = &service;
  registry.add("task_location_available", dispatch::Kind::main_thread,
               [places](CommandCall&) -> Result<Json> { return Json(places->available); });
  // Asking the location service may wait on the system bus: never on the main thread.
  registry.add_blocking("task_location_authorized", [places](CommandCall&) -> Result<BlockingJob> {
    return BlockingJob([places]() -> Result<Json> { return Json(tl::task_location_authorized(*places)); });
  });
  registry.add_blocking("task_location_current", [places, deadline](CommandCall& call) -> Result<BlockingJob> {
    // The dispatch is made as the job is created because it needs `call.app`, and `call` itself is
    // not captured.
    return BlockingJob([places, dispatch = main_thread_dispatch(call.app, *places, deadline)] {
      return tl::task_location_current(*places, dispatch);
    });
  });
  registry.add_blocking("task_location_search", [places, deadline](CommandCall& call) -> Result<BlockingJob> {
    std::string query = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "query"));
    return BlockingJob(
        [places, query = std::move(query), dispatch = main_thread_dispatch(call.app, *places, deadline)] {
          return tl::task_location_search(*places, dispatch, query);
        });
  });
  registry.add_blocking("weather_location_current", [places, deadline](CommandCall& call) -> Result<BlockingJob> {
    return BlockingJob([places, dispatch = main_thread_dispatch(call.app, *places, deadline)] {
      return tl::weather_location_current(*places, dispatch);
    });
  });
  registry.add_blocking("task_location_snapshot", [places, deadline](CommandCall& call) -> Result<BlockingJob> {
    // A location that cannot be read is refused here, before a job is made or the service is
    // touched.
    const tl::TaskLocation location =
        ZARP_TRY(read_arg_with<tl::TaskLocation>(call.name(), call.args(), "location", read_location));
    return BlockingJob([places, location, dispatch = main_thread_dispatch(call.app, *places, deadline)] {
      return tl::task_location_snapshot(*places, dispatch, location);
    });
  });
  registry.add_blocking("task_location_open", [places, deadline](CommandCall& call) -> Result<BlockingJob> {
    const tl::TaskLocation location =
        ZARP_TRY(read_arg_with<tl::TaskLocation>(call.name(), call.args(), "location", read_location));
    return BlockingJob([places, location, dispatch = main_thread_dispatch(call.app, *places, deadline)] {
      return tl::task_location_open(*places, dispatch, location);
    });
  });
  registry.add_blocking("task_location_reverse", [places, deadline](CommandCall& call) -> Result<BlockingJob> {
    // Latitude is read first, so when both coordinates are missing the error is about latitude.
    const double latitude = ZARP_TRY(read_arg<double>(call.name(), call.args(), "latitude"));
    const double longitude = ZARP_TRY(read_arg<double>(call.name(), call.args(), "longitude"));
    return BlockingJob([places, latitude, longitude, dispatch = main_thread_dispatch(call.app, *places, deadline)] {
      return tl::task_location_reverse(*places, dispatch, latitude, longitude);
    });
  });
}

}  // namespace zarp::commands
