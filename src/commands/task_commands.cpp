/*
 * Registers the commands for online task providers and for system reminders. Each handler reads
 * its arguments, refuses an unknown action at once and returns a job that does the slow part. Task
 * requests run with an environment obtained from the callback given at registration, while
 * reminder requests go through the calendar bridge, which is set up from the current data folder
 * on each run.
 */
#include "zarp/commands/task_commands.h"

#include <array>
#include <cstdlib>
#include <exception>

#include "zarp/app/data_dir/data_dir.h"
#include "zarp/base/command_args.h"
#include "zarp/calendar/bridge/bridge_launcher.h"
#include "zarp/tasks/task_requests.h"
#include "zarp_build_settings.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

constexpr std::array<std::string_view, 5> kReminderOperations{"status", "connect", "read", "save", "delete"};

// A value that is not a string keeps the failure of the string conversion; a string that names no
// provider gets a message listing the accepted names.
Result<tasks::TaskProvider> read_provider(const Json& value) {
  Result<std::string> text = to_string_value(value);
  if (!text) return text.failure();
  if (std::optional<tasks::TaskProvider> provider = calendar::tasks::parse_task_provider(*text)) return *provider;
  return fail(invalid_value_text(value, "one of `microsoft-todo`, `google-tasks`, `todoist`, `dida`"));
}

// Accepts whatever JSON was sent, leaving its shape to the operation that uses it.
Result<Json> read_payload(const Json& value) { return value; }

Result<BlockingJob> tasks_request(CommandCall& call, const std::function<tasks::TaskEnv()>& env) {
  const tasks::TaskProvider provider =
      ZARP_TRY(read_arg_with<tasks::TaskProvider>(call.name(), call.args(), "provider", read_provider));
  const std::string action = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "action"));
  Json payload = ZARP_TRY(read_arg_with<Json>(call.name(), call.args(), "payload", read_payload));
  if (!tasks::is_task_operation(action)) return fail(std::string(tasks::errors::kUnknownOperation));
  // `env()` runs while the job is being built, after the action is known to be valid, so the job
  // carries a finished environment and never calls the callback itself.
  return BlockingJob([provider, action, payload = std::move(payload), environment = env()]() -> Result<Json> {
    try {
      return tasks::run_task_request(provider, action, payload, environment);
    } catch (const std::exception&) {
      // An exception from the request becomes an ordinary failure with a fixed text, and its own
      // message is dropped.
      return fail(std::string(tasks::errors::kInterrupted));
    }
  });
}

Result<BlockingJob> reminders_request(CommandCall& call) {
  const std::string action = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "action"));
  Json payload = ZARP_TRY(read_arg_with<Json>(call.name(), call.args(), "payload", read_payload));
  bool known = false;
  for (std::string_view operation : kReminderOperations) known = known || operation == action;
  if (!known) return fail(errors::kUnknownReminderOperation);
  return BlockingJob(
      [action, payload = std::move(payload)]() -> Result<Json> { return run_program_reminders(action, payload); });
}

}  // namespace

Result<Json> run_program_reminders(std::string_view action, const Json& payload) {
  // The bridge goes into the data folder in use (the legacy one while its
  // move has failed), never into a current folder made too early.
  const std::optional<std::filesystem::path> data = data_dir::current_data_dir();
  // A data folder `/a/b/c` is passed as parent `/a/b` and name `c`. Without one, the parent is
  // absent and the application identifier serves as the name.
  const calendar::bridge::BridgeSetup setup =
      data ? calendar::bridge::this_program_bridge_setup(data->parent_path(), data->filename().string())
           : calendar::bridge::this_program_bridge_setup(std::nullopt, config::kAppIdentifier);
  return calendar::bridge::run_reminders_bridge(setup, action, payload);
}

void register_task_commands(dispatch::CommandRegistry& registry, std::function<tasks::TaskEnv()> env) {
  registry.add_blocking("tasks_request", [env](CommandCall& call) { return tasks_request(call, env); });
  registry.add_blocking("reminders_request", reminders_request);
}

}  // namespace zarp::commands
