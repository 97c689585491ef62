// calendar_save_event, calendar_get_event, calendar_delete_event: the guards
// that need no stored state run here, in the order the front end's messages
// rely on; the write policy, the audit and the provider work run in the job.
#include "calendar_command_groups.h"
#include "calendar_command_io.h"
#include "event_command_texts.h"
#include "zarp/base/command_args.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/calendar/recurrence/event_checks.h"
#include "zarp/calendar/writes/event_bodies.h"

namespace zarp::commands::calendar_commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

// Turns the arguments of three event commands into request structs and wraps each in a BlockingJob
// that owns its request. Arguments are read in a fixed order and ZARP_TRY leaves at the first
// failure, so one wrong argument hides later ones and the guards too. The job then makes the
// blocking calendar call and converts its result to Json. The read-only test compares exact
// lower-case names: "caldav" is refused here, while "CalDAV" passes and is left to the job.
bool is_read_only_provider(const std::string& provider) { return provider == "dida" || provider == "caldav"; }

// A given rule other than the text "none".
bool changes_repetition(const std::optional<calendar::RepeatRule>& repeat) {
  if (!repeat) return false;
  // A null pointer means the variant holds a structured rule instead of text, which counts as a
  // change whatever it contains. Text "week" counts too; "none" does not.
  const std::string* text = std::get_if<std::string>(&*repeat);
  return text == nullptr || *text != "none";
}

// An absent change passes, as does scope this_event; a "following" scope gives true.
bool beyond_one_occurrence(const std::optional<calendar::RecurringChange>& change) {
  return change && change->scope != calendar::RecurringScope::this_event;
}

Result<BlockingJob> calendar_save_event(CommandCall& call) {
  calendar::SaveEventRequest request;
  request.input = ZARP_TRY(read_arg_with<calendar::CalendarEventInput>(call.name(), call.args(), "input",
                                                                       calendar::calendar_event_input_from_value));
  request.auditId = ZARP_TRY(optional_text(call, "auditId"));
  request.expectedAccount = ZARP_TRY(expected_account(call));
  request.expectedBlocks = ZARP_TRY(expected_blocks(call));

  // Must stay ahead of check_event_input: a "caldav" input with a blank title has to answer the
  // read-only text, not the one about the title.
  if (is_read_only_provider(request.input.provider)) return fail(errors::kReadOnlyCalendar);
  ZARP_TRY_STATUS(calendar::check_event_input(request.input));
  // Presence decides, not content, so an empty audit id still brings the limits. A weekly rule
  // sent with scope "following" breaks both and answers the repeat text, because that is tested
  // first.
  if (request.auditId) {
    if (changes_repetition(request.input.repeat)) return fail(errors::kAiRepeatChange);
    if (beyond_one_occurrence(request.input.recurrence)) return fail(errors::kAiSeriesSave);
  }
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    return calendar::remote_event_to_value(ZARP_TRY(calendar::save_event_blocking(request)));
  });
}

Result<BlockingJob> calendar_get_event(CommandCall& call) {
  calendar::GetEventRequest request;
  request.provider = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "provider"));
  request.calendarId = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "calendarId"));
  request.eventId = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "eventId"));
  request.expectedAccount = ZARP_TRY(expected_account(call));
  // No guard: the job reads only the providers it can read.
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    std::optional<calendar::RemoteEvent> event = ZARP_TRY(calendar::get_event_blocking(request));
    // An event that is not found is a successful null answer, distinct from a rejection.
    if (!event) return Json(nullptr);
    return calendar::remote_event_to_value(*event);
  });
}

Result<BlockingJob> calendar_delete_event(CommandCall& call) {
  calendar::DeleteEventRequest request;
  request.provider = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "provider"));
  request.calendarId = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "calendarId"));
  request.eventId = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "eventId"));
  request.recurrence = ZARP_TRY(read_optional_arg_with<calendar::RecurringChange>(
      call.name(), call.args(), "recurrence", calendar::recurring_change_from_value));
  request.auditId = ZARP_TRY(optional_text(call, "auditId"));
  request.expectedAccount = ZARP_TRY(expected_account(call));
  request.expectedBlocks = ZARP_TRY(expected_blocks(call));

  if (is_read_only_provider(request.provider)) return fail(errors::kReadOnlyCalendar);
  // Without an audit id every scope goes through to the job. The request carries no repeat rule,
  // so scope is the one limit to test here.
  if (request.auditId && beyond_one_occurrence(request.recurrence)) return fail(errors::kAiSeriesDelete);
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    ZARP_TRY_STATUS(calendar::delete_event_blocking(request));
    return Json(nullptr);
  });
}

}  // namespace

void register_event_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("calendar_save_event", calendar_save_event);
  registry.add_blocking("calendar_get_event", calendar_get_event);
  registry.add_blocking("calendar_delete_event", calendar_delete_event);
}

}  // namespace zarp::commands::calendar_commands
