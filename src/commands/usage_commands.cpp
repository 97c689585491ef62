/*
 * Exposes the usage tracker as commands. Status is answered directly on the main thread; the
 * others are blocking commands in two steps, where the handler reads arguments or finds the store
 * folder and then returns a job that does the slow work. An error in the first step means that no
 * job is created. Jobs hold their own copies of the parsed values and share the one tracker
 * through a pointer.
 */
#include "zarp/commands/usage_commands.h"

#include "zarp/base/command_args.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

// The bounds are passed on as given: nothing here orders them or says whether end is included, so
// a start above end reaches the store functions unchanged.
struct Range {
  std::int64_t start = 0, end = 0;
};

// Reads start before end, so a call that lacks both is reported for start.
Result<Range> read_range(CommandCall& call) {
  Range range;
  range.start = ZARP_TRY(read_arg<std::int64_t>(call.name(), call.args(), "start"));
  range.end = ZARP_TRY(read_arg<std::int64_t>(call.name(), call.args(), "end"));
  return range;
}

}  // namespace

void register_usage_commands(dispatch::CommandRegistry& registry, usage::Tracker& tracker, usage::OwnerReader owner) {
  // Copying this pointer into handlers and jobs lets a job refer to the tracker without depending
  // on the handler's closure. The tracker itself must outlive them both.
  usage::Tracker* shared = &tracker;
  registry.add("usage_status", dispatch::Kind::main_thread, [shared](CommandCall&) -> Result<Json> {
    return usage::usage_status(*shared, usage::window_titles_readable());
  });
  // The owner read and the preferences file block: on the pool.
  registry.add_blocking("usage_configure", [shared, owner](CommandCall& call) -> Result<BlockingJob> {
    auto config = ZARP_TRY(
        read_arg_with<usage::UsageConfigInput>(call.name(), call.args(), "config", usage::usage_config_from_json));
    // config is captured by value because the job runs after this handler has returned, when its
    // locals are gone.
    return BlockingJob([shared, owner, config]() -> Result<Json> {
      return usage::usage_configure(*shared, config, owner, usage::window_titles_readable());
    });
  });
  registry.add_blocking("usage_summary", [shared](CommandCall& call) -> Result<BlockingJob> {
    const Range range = ZARP_TRY(read_range(call));
    // The folder is settled here and captured as a value, so the job works on the folder that was
    // current at the time of the call and needs no access to the tracker.
    auto folder = ZARP_TRY(usage::usage_store_folder(*shared));
    return BlockingJob([folder, range]() -> Result<Json> {
      auto summary = ZARP_TRY(usage::summarize_activity(folder, range.start, range.end));
      return usage::summary_json(summary);
    });
  });
  registry.add_blocking("usage_timeline", [shared](CommandCall& call) -> Result<BlockingJob> {
    const Range range = ZARP_TRY(read_range(call));
    auto folder = ZARP_TRY(usage::usage_store_folder(*shared));
    return BlockingJob([folder, range]() -> Result<Json> {
      auto timeline = ZARP_TRY(usage::read_activity_range(folder, range.start, range.end));
      return usage::timeline_json(timeline);
    });
  });
  registry.add_blocking("usage_clear", [shared](CommandCall&) -> Result<BlockingJob> {
    auto folder = ZARP_TRY(usage::usage_store_folder(*shared));
    // Unlike the two readers above, clearing also needs the tracker itself, so the job captures
    // the pointer along with the folder.
    return BlockingJob([shared, folder]() -> Result<Json> {
      ZARP_TRY_STATUS(usage::clear_activity(folder, *shared));
      return Json(nullptr);
    });
  });
}

}  // namespace zarp::commands
