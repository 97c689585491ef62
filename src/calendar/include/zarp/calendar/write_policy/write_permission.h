// Whether the stored connection settings (app_state.connections, kept by the
// workspace document) let the application write a calendar: the provider is
// enabled and may write, the calendar is writable and selected (or already
// holds a block linked to the target under the write's account), and the
// connected account is the write's account.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/write_policy/block_links.h"
#include "zarp/db/main_database.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kNoConnectionSettings = "还没有保存日历连接设置";
inline constexpr const char* kConnectionSettingsDamaged = "日历连接设置损坏";
inline constexpr const char* kCalendarNotWritable = "这个日历没有在应用中启用可写访问，请刷新连接设置后重试";
}  // namespace errors

// Labels the front end shows for a connection without a real account name.
bool is_placeholder_account_label(std::string_view trimmed);

// None for no text, a blank text or a placeholder label; otherwise the
// normalised account key.
std::optional<std::string> normalize_account_label(const std::optional<std::string>& account);

// The `account` text of the provider's entry in the settings, if any.
std::optional<std::string> connection_account_text(const Json& settings, std::string_view provider);

bool links_have_account(const std::vector<BlockLink>& links, const std::optional<std::string>& account);

// "caldav" and "dida" never; otherwise enabled, canWrite, (when strict)
// selected, and listed as writable.
bool calendar_entry_writable(const Json& settings, std::string_view provider, std::string_view calendar_id,
                             bool strict);

// The parsed connection settings when the calendar may be written.
Result<Json> check_calendar_writable(db::Connection& conn, std::string_view provider, std::string_view calendar_id,
                                     const std::optional<std::string>& account, const std::vector<BlockLink>& links);

}  // namespace zarp::calendar
