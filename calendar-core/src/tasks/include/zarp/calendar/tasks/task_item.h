// One task of any task service as the app sees it (`Item`), its editable part
// (`Fields`) and a write request (`TaskChange`), with their JSON forms and
// the small text operations every service mapping shares. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar::tasks {

namespace errors {
// Followed by the member's key, nothing between.
inline constexpr std::string_view kResponseMissing = "Task response missing ";
inline constexpr std::string_view kInvalidFields = "Invalid task fields";
inline constexpr std::string_view kOverLimits = "Task title or notes exceed the service limits";
}  // namespace errors

inline constexpr std::size_t kTitleLimitBytes = 1000;
inline constexpr std::size_t kNotesLimitBytes = 10000;

// Ends the notes of a task linked to the app's task; the app task's id follows.
inline constexpr std::string_view kTaskBacklinkMarker = "\n\nzarp-calendar://task/";

struct Fields {
  std::string title;
  std::string notes;
  std::optional<std::string> due;  // a date (YYYY-MM-DD) or an RFC 3339 date-time
  uint64_t priority = 0;           // 0 none, 1 high, 5 medium, 9 low
  bool completed = false;
  std::optional<std::string> remind_at;  // RFC 3339
  bool operator==(const Fields&) const = default;
};

struct Item {
  std::string id;
  std::optional<std::string> parent_id;
  std::optional<std::string> section_id;
  std::string list_id;
  Fields fields;
  std::optional<std::string> client_id;  // the app's own task this one is linked to
  std::string version;                   // entity tag, modification time or content hash; may be empty
  bool deleted = false;
  bool recurring = false;
  std::optional<Json> native_due;
  std::optional<Json> native_recurrence;
  std::optional<Json> native_data;
};

struct TaskChange {
  std::string list_id;
  Fields fields;
  std::optional<Item> restore;  // the kept copy of a remote task that went away
  bool has_remote_id = false;
};

// Read errors name the key ("missing field `id`", "invalid type: …").
Result<Item> deserialize_task_item(const Json& value);
Result<Fields> deserialize_task_fields(const Json& value);
// All 17 keys, absent values as null.
Json task_item_to_json(const Item& item);

Result<TaskChange> parse_task_change(const Json& request);

// The non-empty string member `key` of an object, else
// "Task response missing <key>".
Result<std::string> required_task_text(const Json& value, std::string_view key);
// The text of a non-empty JSON string.
std::optional<std::string> optional_task_text(const Json& value);
// The first `count` Unicode characters.
std::string take_chars(std::string_view text, std::size_t count);

// The date of a due that a service writes as a date-time. At 00:00:00 it is
// the text's own date (what this program writes, so that it reads back
// unchanged). At any other time the service has written the person's local
// midnight as another zone's time: `instant` reads the text as an instant,
// whose date in `zone` is the due. Without a zone or an instant, the text's
// own date.
std::string service_due_date(std::string_view text, const std::optional<tz::Instant>& instant, tz::Zone zone);

// Notes without the app's link, and the linked app task id.
std::pair<std::string, std::optional<std::string>> split_task_backlink(std::string_view notes);
std::string append_task_backlink(std::string_view notes, const std::optional<std::string>& id);

// The previous Item's clientId, else the request's `clientId` string (an
// empty one too).
std::optional<std::string> receipt_client_id(const Json& request, const Item* previous);

bool task_fields_equal(const Fields& a, const Fields& b);

// The member `key` of an object, or null (absent members and non-objects alike).
const Json& member_or_null(const Json& value, std::string_view key);

}  // namespace zarp::calendar::tasks
