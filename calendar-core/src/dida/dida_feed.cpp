/*
 * Checks what goes into a calendar subscription and maps what comes out: links and redirects, time
 * windows, calendar ids, the downloaded text and its events. Redirects pass through the same link
 * check as the original link. Nothing here downloads or stores anything; each function works only
 * on its arguments and constants.
 */
#include "zarp/calendar/dida/dida_feed.h"

#include "zarp/base/crypto.h"
#include "zarp/calendar/recurrence/expand.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/calendar/text/url.h"

namespace zarp::calendar {
namespace {

bool on_service_domain(const std::optional<std::string>& host) {
  if (!host) return false;
  // The leading dot makes the suffix match whole labels: an "api." sub-domain passes, while a
  // longer name that merely ends in the same letters does not.
  std::string dotted = "." + std::string(kDidaDomain);
  return *host == kDidaDomain || host->ends_with(dotted);
}

std::optional<tz::Instant> read_window_time(std::string_view text) {
  std::string t(text);
  // A date takes ten characters, so index 10 is the separator. Shorter text goes to the parser as
  // it is.
  if (t.size() > 10 && t[10] == ' ') t[10] = 'T';
  return tz::parse_rfc3339(t);
}

}  // namespace

Result<std::string> dida_subscription_url(std::string_view link) {
  auto url = parse_url(trim_unicode_white_space(link));
  if (!url) return fail(std::string(errors::kDidaLinkInvalid));
  // The fragment is tested for presence, not content, so a bare trailing "#" is refused too. The
  // effective port lets an explicit 443 pass.
  bool accepted = url->scheme == "https" && on_service_domain(url->host) && url->username.empty() &&
                  url->password.empty() && !url->fragment && url->effective_port() == 443;
  if (!accepted) return fail(std::string(errors::kDidaLinkForeign));
  return url->href();
}

Result<std::string> resolve_dida_redirect(std::string_view current, std::string_view target) {
  auto base = parse_url(current);
  if (!base) return fail(std::string(errors::kDidaRedirect));
  auto resolved = parse_url(target, &*base);
  if (!resolved) return fail(std::string(errors::kDidaRedirect));
  return dida_subscription_url(resolved->href());
}

std::string dida_account_label(std::string_view normalized_link) {
  // The label carries only a hash prefix, so the link cannot be read from it, yet the same link
  // gives the same label.
  return std::string(kDidaLabelPrefix) + sha256_hex(normalized_link).substr(0, 24);
}

Result<DidaWindow> check_dida_window(std::string_view start, std::string_view end) {
  auto s = read_window_time(start);
  auto e = read_window_time(end);
  if (!s || !e || *e <= *s) return fail(std::string(errors::kDidaWindow));
  // Compare whole seconds first; a longest window plus any fraction is too long.
  auto length = e->seconds - s->seconds;
  const std::chrono::seconds longest{kDidaMaxWindowSeconds};
  // One whole second over the limit outweighs any difference in nanoseconds, so the fractions
  // matter only when the seconds are equal.
  if (length > longest || (length == longest && e->nanos > s->nanos)) return fail(std::string(errors::kDidaWindow));
  return DidaWindow{*s, *e};
}

// An empty list passes, and so do repeats of the one known id.
Status check_dida_calendar_ids(const std::vector<std::string>& calendar_ids) {
  for (const std::string& id : calendar_ids)
    if (id != kDidaCalendarId) return fail(std::string(errors::kDidaCalendar));
  return ok();
}

Status check_dida_feed_body(std::string_view text) {
  // The size is tested first, so an oversized text is not searched. The markers match
  // case-sensitively and may stand anywhere.
  if (text.size() > kDidaMaxFeedBytes || text.find("BEGIN:VCALENDAR") == std::string_view::npos ||
      text.find("END:VCALENDAR") == std::string_view::npos)
    return fail(std::string(errors::kDidaFeedIncomplete));
  return ok();
}

DidaWindow dida_validation_window(tz::Instant now) {
  // The span is 371 days in total, one more than check_dida_window accepts.
  return DidaWindow{tz::Instant{now.seconds - std::chrono::seconds{86400}, now.nanos},
                    tz::Instant{now.seconds + std::chrono::seconds{kDidaMaxWindowSeconds}, now.nanos}};
}

RemoteCalendar dida_subscription_calendar() {
  RemoteCalendar c;
  c.id = kDidaCalendarId;
  c.title = kDidaTitle;
  c.color = std::string(kDidaColor);
  c.source = std::string(kDidaTitle);
  c.primary = false;
  c.writable = false;
  return c;
}

Result<std::vector<RemoteEvent>> dida_feed_events(std::string_view text, const DidaWindow& window,
                                                  const std::optional<std::string>& floating_zone) {
  auto events = ZARP_TRY(
      expand_ics_events(text, window.start, window.end, kDidaCalendarId, kDidaTitle, kDidaProvider, floating_zone));
  // Overwriting after the expansion means a colour or link property in the feed cannot survive.
  for (RemoteEvent& e : events) {
    e.provider = kDidaProvider;
    e.color = std::string(kDidaColor);
    e.zarpTaskId.reset();
    e.zarpBlockId.reset();
  }
  return events;
}

}  // namespace zarp::calendar
