// <provider>_connect: one job that checks, discovers, signs in and stores the
// provider's single connection, answering the account and its calendars. The
// browser sign-ins report their stages on the caller's progress channel.
#include "calendar_command_groups.h"
#include "calendar_command_io.h"
#include "zarp/base/command_args.h"
#include "zarp/calendar/dida/dida_provider.h"
#include "zarp/calendar/generic_caldav/caldav_provider.h"
#include "zarp/calendar/google/google_connect.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/outlook/outlook_connect.h"
#include "zarp/commands/dispatch/channel_args.h"
#include "zarp/commands/sign_in_browser.h"
#ifdef ZARP_SERVICE_TEST_HOOKS
#include "zarp/app/config/service_test_hooks.h"
#endif

namespace zarp::commands::calendar_commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

// For arguments that must be given; optional_text is the counterpart for those that may be
// missing.
Result<std::string> needed_text(const CommandCall& call, const char* key) {
  return read_arg<std::string>(call.name(), call.args(), key);
}

// Each stage as one JSON text message; a window that went away loses them.
std::function<void(const std::string&)> stage_sender(std::shared_ptr<shell::Channel> channel) {
  // Without a channel the result is an empty function, which must be tested before it is called or
  // wrapped.
  if (!channel) return {};
  return [channel = std::move(channel)](const std::string& step_json) {
    // A stage that does not parse as JSON is dropped silently, so a bad progress message cannot
    // end the sign-in. The captured shared pointer keeps the channel object alive as long as the
    // sender.
    if (auto step = parse_json(step_json)) channel->send(std::move(step).value());
  };
}

calendar::google::GoogleOAuthClient google_client() {
  calendar::google::GoogleOAuthClient client = calendar::google::google_build_client();
#ifdef ZARP_SERVICE_TEST_HOOKS
  // Only builds with the test hooks defined pass the client id and secret through here; other
  // builds use the client as google_build_client() returns it.
  config::apply_google_client_test_hooks(client.client_id, client.client_secret);
#endif
  return client;
}

// What both browser sign-ins take from the caller. All of it is optional, and `progress` may be
// null.
struct BrowserSignIn {
  std::optional<std::string> locale;
  std::optional<std::string> theme;
  std::shared_ptr<shell::Channel> progress;
};

Result<BrowserSignIn> browser_sign_in_args(const CommandCall& call) {
  BrowserSignIn out;
  out.locale = ZARP_TRY(optional_text(call, "locale"));
  out.theme = ZARP_TRY(optional_text(call, "theme"));
  out.progress = ZARP_TRY(dispatch::optional_channel_arg(call, "onProgress"));
  return out;
}

// The link is read before the job is made, so a missing one fails at once and dida_connect is not
// run.
Result<BlockingJob> dida_connect(CommandCall& call) {
  std::string link = ZARP_TRY(needed_text(call, "subscriptionUrl"));
  return BlockingJob(
      [link = std::move(link)]() -> Result<Json> { return connection_reply(ZARP_TRY(calendar::dida_connect(link))); });
}

Result<BlockingJob> apple_connect(CommandCall& call) {
  std::string apple_id = ZARP_TRY(needed_text(call, "appleId"));
  std::string password = ZARP_TRY(needed_text(call, "appPassword"));
  // The job owns both texts by move, and no copy stays behind in this function.
  return BlockingJob([apple_id = std::move(apple_id), password = std::move(password)]() -> Result<Json> {
    return connection_reply(ZARP_TRY(calendar::icloud_connect(apple_id, password)));
  });
}

Result<BlockingJob> caldav_connect(CommandCall& call) {
  std::string server = ZARP_TRY(needed_text(call, "serverUrl"));
  std::string username = ZARP_TRY(needed_text(call, "username"));
  std::string password = ZARP_TRY(needed_text(call, "password"));
  return BlockingJob(
      [server = std::move(server), username = std::move(username), password = std::move(password)]() -> Result<Json> {
        return connection_reply(ZARP_TRY(calendar::caldav_connect_flow(server, username, password)));
      });
}

// The client, the sender and the browser opener are set up before the job is made; the environment
// is fetched inside it. The lambda is not mutable, so the flow gets the request as const.
Result<BlockingJob> google_connect(CommandCall& call) {
  BrowserSignIn args = ZARP_TRY(browser_sign_in_args(call));
  calendar::google::GoogleConnectRequest request;
  request.client = google_client();
  request.locale = std::move(args.locale);
  request.theme = std::move(args.theme);
  request.on_progress = stage_sender(std::move(args.progress));
  request.shell_opener = sign_in_browser();
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    return connection_reply(ZARP_TRY(calendar::google::google_connect_flow(request, calendar::google::google_env())));
  });
}

// Differs from the Google command in two ways: no client is set on the request, and the progress
// callback has to return a Status.
Result<BlockingJob> outlook_connect(CommandCall& call) {
  BrowserSignIn args = ZARP_TRY(browser_sign_in_args(call));
  calendar::outlook::OutlookConnectRequest request;
  request.locale = std::move(args.locale);
  request.theme = std::move(args.theme);
  request.shell_opener = sign_in_browser();
  // Wrapped only when there is a sender. A wrapper around an empty function would itself look
  // callable and throw std::bad_function_call at the first stage; skipping it leaves on_progress
  // as the request made it.
  if (auto send = stage_sender(std::move(args.progress)))
    request.on_progress = [send = std::move(send)](const std::string& step_json) -> Status {
      // The sender returns nothing, so the wrapper reports ok for each stage, even one that was
      // dropped. Lost progress therefore does not reach the flow as an error.
      send(step_json);
      return zarp::ok();
    };
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    return connection_reply(
        ZARP_TRY(calendar::outlook::outlook_connect_task(request, calendar::outlook::outlook_env())));
  });
}

}  // namespace

// These handlers return their jobs themselves and are registered directly, without wrappers like
// those of the account commands.
void register_connect_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("dida_connect", dida_connect);
  registry.add_blocking("apple_connect", apple_connect);
  registry.add_blocking("caldav_connect", caldav_connect);
  registry.add_blocking("google_connect", google_connect);
  registry.add_blocking("outlook_connect", outlook_connect);
}

}  // namespace zarp::commands::calendar_commands
