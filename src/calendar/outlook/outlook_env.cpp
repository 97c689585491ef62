/*
 * Supplies the Outlook code with its surroundings: the credential places, a millisecond clock and
 * the client id set at build time.
 */
#include "zarp/calendar/outlook/outlook_env.h"

#include "outlook_client.h"
#include "zarp/calendar/provider/clock.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar::outlook {

OutlookEnv outlook_env() {
  return OutlookEnv{credentials::process_calendar_places(), [] { return unix_now_ms(); }, outlook_client_id()};
}

// White space around the id is dropped; an empty id stays empty, which outlook_connect_task
// refuses.
std::string outlook_client_id() {
  const std::string_view configured = build::kClientId;
  const std::string_view trimmed = trim_unicode_white_space(configured);
  return std::string(trimmed.empty() ? configured : trimmed);
}

int64_t unix_now_secs(const OutlookEnv& env) { return env.now_ms() / 1000; }

}  // namespace zarp::calendar::outlook
