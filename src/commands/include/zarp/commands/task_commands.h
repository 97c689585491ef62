// The commands that reach services with many operations: `tasks_request`
// (the four task services) and `reminders_request` (the system's reminders,
// through calrelay). Each checks the operation name against its fixed list
// before any job starts, then runs the operation as one blocking job.
#pragma once

#include <functional>

#include "zarp/commands/dispatch/command.h"
#include "zarp/tasks/task_env.h"

namespace zarp::commands {

namespace errors {
inline constexpr const char* kUnknownReminderOperation = "未知的提醒事项操作";
}  // namespace errors

// `env` gives the task services' environment for each call (tests replace it).
// One reminders operation through the program's bridge (blocks).
Result<Json> run_program_reminders(std::string_view action, const Json& payload);

void register_task_commands(dispatch::CommandRegistry& registry,
                            std::function<tasks::TaskEnv()> env = tasks::process_task_env);

}  // namespace zarp::commands
