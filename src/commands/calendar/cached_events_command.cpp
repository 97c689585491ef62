// cached_events: the events of one window as the event cache holds them,
// each provider read under the account the front end names for it; no
// network. The job reads and checks the calendars' revisions.
#include "calendar_command_groups.h"
#include "calendar_command_io.h"
#include "zarp/base/command_args.h"
#include "zarp/calendar/cache/event_cache.h"

namespace zarp::commands::calendar_commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

// The account named for each provider; an empty optional means that none was named.
struct CachedEventAccounts {
  std::optional<std::string> google, apple, outlook, caldav, dida;
};

Result<CachedEventAccounts> cached_event_accounts_from_value(const Json& value) {
  // Anything but an object is refused first, since the members are looked up by key. They are then
  // read one by one, and the first bad one ends the reading.
  ZARP_TRY_STATUS(expect_object(value, "struct CachedEventAccounts"));
  CachedEventAccounts out;
  out.google = ZARP_TRY(get_optional<std::string>(value, "google"));
  out.apple = ZARP_TRY(get_optional<std::string>(value, "apple"));
  out.outlook = ZARP_TRY(get_optional<std::string>(value, "outlook"));
  out.caldav = ZARP_TRY(get_optional<std::string>(value, "caldav"));
  out.dida = ZARP_TRY(get_optional<std::string>(value, "dida"));
  return out;
}

// An optional list: absent or null is an empty one.
Result<std::vector<std::string>> optional_ids(const CommandCall& call, const char* key) {
  // The default is applied only after ZARP_TRY, so a list of the wrong type is still an error and
  // does not pass as an empty one.
  auto ids = ZARP_TRY(read_optional_arg<std::vector<std::string>>(call.name(), call.args(), key));
  return ids.value_or(std::vector<std::string>{});
}

Result<BlockingJob> cached_events(CommandCall& call) {
  // The window and the Apple and Google lists are required; the other lists and the accounts may
  // be left out. Reading order decides which error is seen: with "start" missing and "didaIds"
  // malformed, the caller hears about "start".
  calendar::CachedEventsRequest request;
  request.start = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "start"));
  request.end = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "end"));
  request.apple.calendar_ids = ZARP_TRY(read_arg<std::vector<std::string>>(call.name(), call.args(), "appleIds"));
  request.google.calendar_ids = ZARP_TRY(read_arg<std::vector<std::string>>(call.name(), call.args(), "googleIds"));
  // Without "accounts" all five stay unnamed, the same as sending an empty object.
  auto accounts = ZARP_TRY(read_optional_arg_with<CachedEventAccounts>(call.name(), call.args(), "accounts",
                                                                       cached_event_accounts_from_value))
                      .value_or(CachedEventAccounts{});
  request.outlook.calendar_ids = ZARP_TRY(optional_ids(call, "outlookIds"));
  request.caldav.calendar_ids = ZARP_TRY(optional_ids(call, "caldavIds"));
  request.dida.calendar_ids = ZARP_TRY(optional_ids(call, "didaIds"));
  // Pairs each account with the calendar ids of the same provider. A mix-up here would compile, as
  // the types are the same, and read one provider's events under another's account.
  request.apple.expected_account = std::move(accounts.apple);
  request.google.expected_account = std::move(accounts.google);
  request.outlook.expected_account = std::move(accounts.outlook);
  request.caldav.expected_account = std::move(accounts.caldav);
  request.dida.expected_account = std::move(accounts.dida);
  // The job owns the whole request, so nothing in it points back into `call`.
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    return events_reply(ZARP_TRY(calendar::cached_events_read(request)));
  });
}

}  // namespace

void register_cached_events_command(dispatch::CommandRegistry& registry) {
  registry.add_blocking("cached_events", cached_events);
}

}  // namespace zarp::commands::calendar_commands
