/*
 * Answers the notification state, sends a test notice and replaces the pending reminders. Each
 * call asks `service` for its own NoticeService when the work starts, not at registration. The
 * first three run as guarded jobs, so a job that throws still answers with a fixed text;
 * scheduling answers directly from its asynchronous body.
 */
#include "zarp/commands/notification_commands.h"

#include "zarp/base/command_args.h"
#include "zarp/commands/dispatch/worker_death.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::guarded_job;
using dispatch::rejects;

void register_notification_commands(dispatch::CommandRegistry& registry,
                                    std::function<notify::NoticeService()> service) {
  // Asking the notification service waits on the session bus: never on the main thread.
  registry.add_blocking("notification_status", [service](CommandCall&) -> Result<BlockingJob> {
    // `rejects` keeps only a view of its text, so whatever is passed must outlive the job.
    return guarded_job([service]() -> Result<Json> { return Json(service().authorization()); },
                       rejects(notify::texts::kStatusFailed));
  });
  registry.add_blocking("notification_request", [service](CommandCall&) -> Result<BlockingJob> {
    return guarded_job([service]() -> Result<Json> { return Json(service().request()); },
                       rejects(notify::texts::kStatusFailed));
  });
  registry.add_blocking("notification_test", [service](CommandCall& call) -> Result<BlockingJob> {
    auto title = ZARP_TRY(read_optional_arg<std::string>(call.name(), call.args(), "title"));
    auto body = ZARP_TRY(read_optional_arg<std::string>(call.name(), call.args(), "body"));
    // A failure that `test` returns reaches the caller with its own text; kTestFailed answers only
    // when the job throws.
    return guarded_job(
        [service, title = std::move(title), body = std::move(body)]() -> Result<Json> {
          ZARP_TRY_STATUS(service().test(title, body));
          return Json(nullptr);
        },
        rejects(notify::texts::kTestFailed));
  });
  // Only the pending set changes here (under the scheduler's lock); posting
  // happens when each notice falls due.
  registry.add("notification_schedule", dispatch::Kind::async, [service](CommandCall& call) -> Result<Json> {
    // The list and the label are both read before anything is scheduled, so an argument that does
    // not decode leaves the pending set as it was.
    auto notices = ZARP_TRY(read_arg_with<std::vector<notify::ScheduledNotice>>(call.name(), call.args(), "notices",
                                                                                notify::scheduled_notices_from_json));
    auto label = ZARP_TRY(read_optional_arg<std::string>(call.name(), call.args(), "meetLabel"));
    ZARP_TRY_STATUS(service().schedule(notices, label));
    return Json(nullptr);
  });
}

}  // namespace zarp::commands
