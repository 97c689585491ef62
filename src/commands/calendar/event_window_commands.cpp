// <provider>_events and <provider>_events_batch: one window of some calendars
// of one provider, fetched and written into the event cache by the job. The
// batch form answers everything the fetch produced; the plain form answers
// the events only when every calendar was read.
#include <functional>

#include "calendar_command_groups.h"
#include "calendar_command_io.h"
#include "zarp/calendar/dida/dida_provider.h"
#include "zarp/calendar/generic_caldav/caldav_provider.h"
#include "zarp/calendar/google/google_calendars.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/outlook/outlook_window.h"

namespace zarp::commands::calendar_commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

using WindowFetch = std::function<Result<calendar::CalendarWindowResult>(const WindowArgs&)>;
// What the plain form answers when some calendars failed.
using IncompleteText = std::function<std::string(const std::vector<calendar::CalendarWindowFailure>&)>;

std::string first_failure(const std::vector<calendar::CalendarWindowFailure>& failures) {
  return failures.front().error;
}

void add_window_commands(dispatch::CommandRegistry& registry, const std::string& provider, WindowFetch fetch,
                         IncompleteText incomplete) {
  registry.add_blocking(provider + "_events_batch", [fetch](CommandCall& call) -> Result<BlockingJob> {
    WindowArgs args = ZARP_TRY(window_args(call));
    return BlockingJob(
        [fetch, args = std::move(args)]() -> Result<Json> { return window_result_reply(ZARP_TRY(fetch(args))); });
  });
  registry.add_blocking(provider + "_events", [fetch, incomplete](CommandCall& call) -> Result<BlockingJob> {
    WindowArgs args = ZARP_TRY(window_args(call));
    return BlockingJob([fetch, incomplete, args = std::move(args)]() -> Result<Json> {
      calendar::CalendarWindowResult result = ZARP_TRY(fetch(args));
      // The calendars that were read stay cached; only the answer is withheld.
      if (!result.failures.empty()) return fail(incomplete(result.failures));
      return events_reply(result.events);
    });
  });
}

}  // namespace

void register_event_window_commands(dispatch::CommandRegistry& registry) {
  add_window_commands(
      registry, "dida",
      [](const WindowArgs& a) {
        return calendar::dida_subscription_events(a.start, a.end, a.calendarIds, a.expectedAccount);
      },
      first_failure);
  add_window_commands(
      registry, "apple",
      [](const WindowArgs& a) {
        return calendar::icloud_events_window(a.start, a.end, a.calendarIds, a.expectedAccount);
      },
      first_failure);
  add_window_commands(
      registry, "caldav",
      [](const WindowArgs& a) {
        return calendar::caldav_events_window(a.start, a.end, a.calendarIds, a.expectedAccount);
      },
      first_failure);
  add_window_commands(
      registry, "outlook",
      [](const WindowArgs& a) {
        return calendar::outlook::outlook_fetch_event_window(a.start, a.end, a.calendarIds, a.expectedAccount,
                                                             calendar::outlook::outlook_env());
      },
      first_failure);
  add_window_commands(
      registry, "google",
      [](const WindowArgs& a) {
        return calendar::google::google_events_window(a.start, a.end, a.calendarIds, a.expectedAccount,
                                                      calendar::google::google_env());
      },
      calendar::google::combined_window_failure);
}

}  // namespace zarp::commands::calendar_commands
