// The time blocks of the workspace linked to the remote event that a save or
// delete targets, read from the blocks table (members remoteAccount,
// remoteEventId, remoteCreateId and remoteCalendarHistory of each block's
// extras), and the block-link check every write runs before its provider
// request: the block the write names must be linked to the event, the
// calendar must be writable, and the check yields the account to write with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/main_database.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kBlockDataDamaged = "日程数据损坏";
inline constexpr const char* kBlockLinkChanged = "日程的来源或关联已在保存期间变化，请检查当前日程后重试。";
}  // namespace errors

// The UID an iCloud create gives its event: the creation id and this suffix.
inline constexpr std::string_view kIcloudCreatedUidSuffix = "@zarp-calendar";

// The event a write addresses, as the save and delete bodies name it.
struct EventTarget {
  std::string provider;
  std::string calendar_id;
  std::optional<std::string> event_id;
  std::optional<std::string> client_id;  // the creation id of a create
  std::optional<std::string> block_id;
};

struct BlockLink {
  std::string block_id;
  std::optional<std::string> remote_account;  // normalised
  std::optional<std::string> remote_event_id;
  std::optional<std::string> remote_create_id;
  std::optional<std::string> task_id;
  bool operator==(const BlockLink&) const = default;
};

// Absent, null or a non-object give none; a text its text; anything else
// kBlockDataDamaged.
Result<std::optional<std::string>> optional_text_member(const Json& value, std::string_view key);

// The id of the event created from `create_id`: for "apple" the UID with
// kIcloudCreatedUidSuffix, for the other providers the creation id itself.
std::string created_event_id(std::string_view provider, std::string_view create_id);

// The blocks of the target's calendar linked to its event (or, without an
// event id, to its creation id), in block-id order. With a block id only
// that block is examined, and it must be linked.
Result<std::vector<BlockLink>> find_linked_blocks(db::Connection& conn, const EventTarget& target,
                                                  const std::optional<std::string>& account);

// The block-link check: the links (with the pending clean-up entries of every
// block for a delete), then the write permission; gives the account to write
// with. Opens the main database itself, without a transaction. Blocking.
Result<std::optional<std::string>> resolve_write_account(const EventTarget& target,
                                                         const std::optional<std::string>& account,
                                                         bool include_cleanup_history);

}  // namespace zarp::calendar
