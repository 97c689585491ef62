/*
 * Builds the account keys and row ids under which cached calendar events are stored and found.
 */
#include "zarp/calendar/cache/cache_keys.h"

#include "zarp/base/json.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {

std::string cache_account_key(std::string_view account) {
  std::string_view trimmed = trim_unicode_white_space(account);
  // A finished CalDAV key passes through unchanged, so cache_row_id accepts it as well as a plain
  // account.
  if (trimmed.starts_with(kCaldavKeyPrefix)) return std::string(trimmed);
  if (trimmed.find(" @ ") != std::string_view::npos) return std::string(kCaldavKeyPrefix) + std::string(trimmed);
  return normalize_account_key(trimmed);
}

std::string cache_row_id(std::string_view account, std::string_view event_id) {
  return dump_json(Json::array({cache_account_key(account), std::string(event_id)}));
}

}  // namespace zarp::calendar
