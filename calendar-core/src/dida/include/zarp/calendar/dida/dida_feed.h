// The Dida365 calendar subscription: a read-only feed of the user's scheduled
// tasks as one iCalendar text, shown as one fixed calendar. The download and
// the caching live with the provider; these are the pure checks and mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kDidaLinkInvalid = "请填写有效的滴答清单订阅链接";
inline constexpr std::string_view kDidaLinkForeign = "请使用滴答清单生成的 HTTPS 订阅链接";
inline constexpr std::string_view kDidaRedirect = "滴答清单订阅重定向无效";
inline constexpr std::string_view kDidaFeedIncomplete = "滴答清单返回的日历不完整，已保留现有日程";
inline constexpr std::string_view kDidaWindow = "日期范围无效";
inline constexpr std::string_view kDidaCalendar = "未知的滴答清单订阅日历";
}  // namespace errors

inline constexpr std::string_view kDidaDomain = ZARP_DIDA_DOMAIN;
inline constexpr std::string_view kDidaCalendarId = "dida-subscription";
inline constexpr std::string_view kDidaTitle = "Dida365";
inline constexpr std::string_view kDidaColor = "#4772fa";
inline constexpr std::string_view kDidaProvider = "dida";
inline constexpr std::string_view kDidaLabelPrefix = "dida-feed:";
inline constexpr size_t kDidaMaxFeedBytes = 8 * 1024 * 1024;
inline constexpr int64_t kDidaMaxWindowSeconds = 370 * 86400;

struct DidaWindow {
  tz::Instant start;
  tz::Instant end;

  bool operator==(const DidaWindow&) const = default;
};

// The trimmed link in its serialised form, when it is https on the service
// domain (or a sub-domain), port 443, without credentials or fragment.
Result<std::string> dida_subscription_url(std::string_view link);

// A redirect target resolved against the current link, checked like a link
// the user gave: a redirect can never leave the domain or drop https.
Result<std::string> resolve_dida_redirect(std::string_view current, std::string_view target);

// "dida-feed:" + the first 24 hex digits of the link's SHA-256.
std::string dida_account_label(std::string_view normalized_link);

// Two RFC 3339 texts, end after start, at most 370 days apart.
Result<DidaWindow> check_dida_window(std::string_view start, std::string_view end);

Status check_dida_calendar_ids(const std::vector<std::string>& calendar_ids);

// At most 8 MiB and holding both calendar markers: anything else is a cut-off
// or foreign download that must not replace the cached events.
Status check_dida_feed_body(std::string_view text);

// From one day before `now` to 370 days after it.
DidaWindow dida_validation_window(tz::Instant now);

RemoteCalendar dida_subscription_calendar();

// The feed's events overlapping the window; task and block links are never
// taken from a feed. Floating times read in `floating_zone` (an IANA name).
Result<std::vector<RemoteEvent>> dida_feed_events(std::string_view text, const DidaWindow& window,
                                                  const std::optional<std::string>& floating_zone = std::nullopt);

}  // namespace zarp::calendar
