// <provider>_status, <provider>_calendars, <provider>_disconnect and
// apple_reset_local: small jobs over the stored connections. A status never
// fails because nothing is connected; it answers the not-connected record.
#include "calendar_command_groups.h"
#include "calendar_command_io.h"
#include "zarp/calendar/accounts/account_disconnect.h"
#include "zarp/calendar/accounts/account_status.h"
#include "zarp/calendar/accounts/calendar_lists.h"
#include "zarp/calendar/dida/dida_provider.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/icloud/icloud_reset.h"
#include "zarp/calendar/model/event_json.h"

namespace zarp::commands::calendar_commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

using Account = std::optional<std::string>;

// Keeps the key in the reply: no account gives null instead of a missing member. Only absence
// counts, so an empty text stays "".
Json text_or_null(const Account& text) { return text ? Json(*text) : Json(nullptr); }

// Dida365 and CalDAV: {"connected", "account"}.
Json account_status_reply(const Account& account) {
  Json out = Json::object();
  // Connected means that an account is there at all. No account gives {"connected": false,
  // "account": null}; an account "a" gives true and "a".
  out["connected"] = account.has_value();
  out["account"] = text_or_null(account);
  return out;
}

// Google and Outlook: {"connected", "email", "hasClient", "canWrite"}.
Json sign_in_status_reply(const calendar::CalendarConnectionStatus& status) {
  Json out = Json::object();
  // Here the connection state is a field of its own and is not derived from the email, so a
  // connected status without an email answers true beside null.
  out["connected"] = status.connected;
  out["email"] = text_or_null(status.email);
  out["hasClient"] = status.hasClient;
  out["canWrite"] = status.canWrite;
  return out;
}

// The shape of the system calendar's status, which iCloud shares.
Json icloud_status_reply(const calendar::IcloudStatus& status) {
  // There is no "connected" member as in the other replies; the caller has to judge by these flags
  // and the account.
  Json out = Json::object();
  out["available"] = status.available;
  out["authorized"] = status.authorized;
  out["denied"] = status.denied;
  out["account"] = text_or_null(status.account);
  return out;
}

// A command without arguments whose job answers `work()`.
template <typename Work>
dispatch::JobBody plain_job(Work work) {
  // Two steps: the outer lambda runs for each command call and only wraps `work`, which runs when
  // the job does. `work` is copied into each job, so one registration serves repeated calls and
  // must hold only what can be copied.
  return [work](CommandCall&) -> Result<BlockingJob> { return BlockingJob(work); };
}

// A command whose one argument is `expectedAccount`.
template <typename Work>
dispatch::JobBody account_job(Work work) {
  return [work](CommandCall& call) -> Result<BlockingJob> {
    // Read before the job exists, so a value of the wrong type fails the command without starting
    // any provider work. An absent or null argument is no error: `work` then gets an empty
    // optional.
    Account expected = ZARP_TRY(expected_account(call));
    return BlockingJob([work, expected = std::move(expected)] { return work(expected); });
  };
}

// Adapts a callable that returns only a status. An error becomes the command's error, and success
// is answered with null because there is no record to send.
template <typename Disconnect>
dispatch::JobBody disconnect_job(Disconnect disconnect) {
  return plain_job([disconnect]() -> Result<Json> {
    ZARP_TRY_STATUS(disconnect());
    return Json(nullptr);
  });
}

// Gives the list commands one shape for their calendars, the same one the connect commands put
// under "calendars".
Json calendars_reply(const std::vector<calendar::RemoteCalendar>& calendars) {
  return calendar::remote_calendars_to_value(calendars);
}

}  // namespace

// Each command is put together from a job wrapper, a provider call and a reply writer. ZARP_TRY
// sits inside the writer's argument, so a failed provider call leaves the job before any reply is
// built. To add a provider, choose the writer by its status type and the wrapper by whether it
// takes an expected account.
void register_account_commands(dispatch::CommandRegistry& registry) {
  namespace cal = calendar;
  namespace google = calendar::google;
  namespace outlook = calendar::outlook;

  registry.add_blocking("dida_status", plain_job([]() -> Result<Json> {
                          return account_status_reply(ZARP_TRY(cal::dida_status_task()));
                        }));
  registry.add_blocking("caldav_status", plain_job([]() -> Result<Json> {
                          return account_status_reply(ZARP_TRY(cal::caldav_status_task()));
                        }));
  registry.add_blocking(
      "apple_status", plain_job([]() -> Result<Json> { return icloud_status_reply(ZARP_TRY(cal::icloud_status())); }));
  registry.add_blocking("google_status", plain_job([]() -> Result<Json> {
                          // The environment is fetched inside the job on each call, not once at
                          // registration. The other Google and Outlook commands here do the same.
                          return sign_in_status_reply(ZARP_TRY(cal::google_status_task(google::google_env())));
                        }));
  registry.add_blocking("outlook_status", plain_job([]() -> Result<Json> {
                          return sign_in_status_reply(ZARP_TRY(cal::outlook_status_task(outlook::outlook_env())));
                        }));

  // The expected account goes to the provider as it came, empty optional included; this layer does
  // not compare it with the stored one.
  registry.add_blocking("dida_calendars", account_job([](const Account& expected) -> Result<Json> {
                          return calendars_reply(ZARP_TRY(cal::dida_calendars(expected)));
                        }));
  registry.add_blocking("apple_calendars", account_job([](const Account& expected) -> Result<Json> {
                          return calendars_reply(ZARP_TRY(cal::icloud_calendars_task(expected)));
                        }));
  registry.add_blocking("caldav_calendars", account_job([](const Account& expected) -> Result<Json> {
                          return calendars_reply(ZARP_TRY(cal::caldav_calendars_blocking(expected)));
                        }));
  registry.add_blocking(
      "google_calendars", account_job([](const Account& expected) -> Result<Json> {
        return calendars_reply(ZARP_TRY(cal::google_calendars_blocking(expected, google::google_env())));
      }));
  registry.add_blocking(
      "outlook_calendars", account_job([](const Account& expected) -> Result<Json> {
        return calendars_reply(ZARP_TRY(cal::outlook_calendars_blocking(expected, outlook::outlook_env())));
      }));

  // The disconnect commands take no expected account, so the caller cannot limit them to a
  // particular one.
  registry.add_blocking("dida_disconnect", disconnect_job([] { return cal::dida_disconnect_task(); }));
  registry.add_blocking("apple_disconnect", disconnect_job([] { return cal::icloud_disconnect_task(); }));
  registry.add_blocking("caldav_disconnect", disconnect_job([] { return cal::caldav_disconnect_task(); }));
  registry.add_blocking("google_disconnect",
                        disconnect_job([] { return cal::google_disconnect_task(google::google_env()); }));
  registry.add_blocking("outlook_disconnect",
                        disconnect_job([] { return cal::outlook_disconnect_task(outlook::outlook_env()); }));

  // Unlike apple_disconnect, this passes the expected account on. That is why it uses account_job
  // and answers null itself: disconnect_job calls its callable without arguments.
  registry.add_blocking("apple_reset_local", account_job([](const Account& expected) -> Result<Json> {
                          ZARP_TRY_STATUS(cal::reset_icloud_local_blocking(expected));
                          return Json(nullptr);
                        }));
}

}  // namespace zarp::commands::calendar_commands
