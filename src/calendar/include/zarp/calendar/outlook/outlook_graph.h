// Requests to Microsoft Graph: one request and the user text of its failure,
// a collection read page by page along "@odata.nextLink", and the account's
// calendars. No request is retried here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/outlook/outlook_credential.h"

namespace zarp::calendar::outlook {

namespace errors {
inline constexpr const char* kGraphUnreachable = "无法连接 Outlook，操作结果可能尚未确认，请刷新后重试";
inline constexpr const char* kGraphUnauthorized = "Outlook 授权已失效，请重新连接";
inline constexpr const char* kGraphForbidden = "没有权限修改这个 Outlook 日历或会议";
inline constexpr const char* kGraphConflict = "Outlook 日程已被修改，请刷新后重试";
// Opening, the Retry-After value as received (or kDefaultRetryAfter), closing.
inline constexpr const char* kGraphThrottledOpen = "Outlook 请求过于频繁，请在 ";
inline constexpr const char* kGraphThrottledClose = " 秒后重试";
inline constexpr const char* kDefaultRetryAfter = "60";
// Opening, the status number, closing.
inline constexpr const char* kGraphFailedOpen = "Outlook 请求失败（";
inline constexpr const char* kGraphFailedClose = "），请刷新后重试";
inline constexpr const char* kGraphInvalidData = "Outlook 返回了无效数据";
inline constexpr const char* kIncompleteList = "Outlook 返回了不完整的日历列表";
inline constexpr const char* kPagingUnfinished = "Outlook 分页未完成，请缩小日历范围";
}  // namespace errors

// Distinct page addresses one collection may take.
inline constexpr std::size_t kOutlookPageLimit = 1000;

// One request to an address under /v1.0/me of the Graph host (checked before
// anything is sent), times in UTC and immutable ids. Absent for 204 and for
// a GET answered 404; otherwise the reply's JSON with "@odata.etag" copied
// into "etag".
Result<std::optional<Json>> outlook_graph_request(std::string_view access_token, std::string_view method,
                                                  std::string_view url, const std::optional<Json>& body = std::nullopt,
                                                  const std::optional<std::string>& if_match = std::nullopt);

// Every item of every page in order, following "@odata.nextLink"; a link
// seen before or more than `page_limit` pages fail.
Result<std::vector<Json>> outlook_get_all_pages(std::string_view url, std::string_view access_token,
                                                std::size_t page_limit = kOutlookPageLimit);

// The account's calendars; writable only with the write scope and "canEdit".
Result<std::vector<RemoteCalendar>> outlook_list_calendars(const OutlookCredential& credential);

}  // namespace zarp::calendar::outlook
