// Dida365 open API: task objects to Items (with the reminder taken from the
// trigger list and a content fingerprint as version), projects to lists, and
// the checks of its single-task answers and write receipts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/calendar/tasks/task_mapping.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar::tasks {

namespace errors {
inline constexpr std::string_view kDidaDueDate = "Invalid Dida365 due date";
inline constexpr std::string_view kDidaStatusMissing = "Incomplete Dida365 task status";
inline constexpr std::string_view kDidaStatusUnsupported = "Unsupported Dida365 task status";
inline constexpr std::string_view kDidaListSnapshot = "Invalid Dida365 list snapshot";
inline constexpr std::string_view kDidaTooLarge = "Dida365 task response is too large";
inline constexpr std::string_view kDidaInvalidTask = "Invalid Dida365 task";
inline constexpr std::string_view kDidaDifferentTask = "Dida365 returned a different task; local tasks were kept";
inline constexpr std::string_view kDidaUnauthorized = "Dida365 authorization is unavailable; reconnect the account";
inline constexpr std::string_view kDidaCannotConfirm = "Cannot confirm Dida365 task; local tasks were kept";
inline constexpr std::string_view kDidaReceiptUnavailable = "Dida365 task receipt is unavailable";
inline constexpr std::string_view kDidaIdentityConflict = "Dida365 task identity conflict";
inline constexpr std::string_view kDidaCompletionUnconfirmed =
    "Dida365 did not confirm task completion state; synchronize again or change it in Dida365";
}  // namespace errors

inline constexpr std::size_t kDidaTaskBodyLimit = 8'388'608;

Result<Item> map_dida_task(const Json& task);
Result<Item> map_dida_list_task(const Json& task, std::string_view expected_list_id);

// "%Y-%m-%dT%H:%M:%S%.f%z" (offset with or without colon) or RFC 3339.
std::optional<tz::Instant> parse_dida_time(std::string_view text);
std::optional<tz::Instant> dida_reminder_base(const Json& task);
std::optional<std::string> dida_reminder_at(const Json& task);
// A "TRIGGER:" duration in seconds (signed), nothing when invalid.
std::optional<int64_t> parse_dida_trigger(std::string_view text);
std::string dida_task_version(const Json& task);

Result<std::vector<TaskList>> dida_projects_to_lists(const Json& projects);
// "inbox", or "inbox" followed only by ASCII digits.
bool is_dida_inbox_id(std::string_view id);

// An Item, nothing when the task is gone (404), or a failure text.
Result<std::optional<Item>> read_dida_task_response(long status, std::string_view body,
                                                    std::string_view expected_list_id,
                                                    std::string_view expected_task_id);

struct DidaWriteTarget {
  std::string client_id;
  bool completed = false;
  Fields fields;
};
Result<Item> check_dida_completion_receipt(const std::optional<Item>& receipt, const DidaWriteTarget& target,
                                           bool check_identity);
struct DidaSaveComparison {
  Item receipt;
  bool differs = false;  // the receipt's fields are not the requested ones
};
Result<DidaSaveComparison> compare_dida_save_receipt(const Item& receipt, const DidaWriteTarget& target);

}  // namespace zarp::calendar::tasks
