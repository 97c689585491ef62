/*
 * Finds the blocks that are linked to a calendar event and settles which account a write to that
 * event uses. resolve_write_account opens the database, collects the links, adds those from
 * pending clean-up entries if asked, and hands them to check_calendar_writable, which decides with
 * them whether the calendar takes the write. A link rests on the ids in a block's extras, and on
 * the account where both sides name one. Extras that cannot be read stop the search with an error,
 * since a link might be hidden in them.
 */
#include "zarp/calendar/write_policy/block_links.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/write_policy/write_permission.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

// The rows are read by position (0 id, 1 task id, 2 extras), so both queries must keep the same
// column order. Sorting by id gives the links a fixed order.
constexpr std::string_view kCalendarBlocks =
    "SELECT id, task_id, extras FROM blocks WHERE calendar_provider = ?1 AND calendar_id = ?2 ORDER BY id";
// Not limited to a calendar, because a clean-up entry can name a calendar that its block has since
// left.
constexpr std::string_view kAllBlocks = "SELECT id, task_id, extras FROM blocks ORDER BY id";

Result<Json> extras_object(const std::string& text) {
  Result<Json> extras = parse_json(text, DuplicateKeys::keep_last);
  if (!extras.ok() || !extras->is_object()) return fail(errors::kBlockDataDamaged);
  return extras;
}

// Two absent ids are not the same. Otherwise a creation without a client id would link to each
// block that has no ids at all.
bool same(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a && b && *a == *b; }

// Whether a block's link names the target (account not yet considered).
bool names_target(const EventTarget& target, const std::optional<std::string>& event_id,
                  const std::optional<std::string>& create_id) {
  // The block's event id decides if there is one. Only without it does the creation id stand in,
  // turned into the event id it leads to.
  if (target.event_id) {
    if (event_id) return *event_id == *target.event_id;
    return create_id && created_event_id(target.provider, *create_id) == *target.event_id;
  }
  // A creation matches only while the block has no event yet, so a block whose event exists cannot
  // be used to create it again.
  return !event_id && same(target.client_id, create_id);
}

// The links that only a block's pending clean-up entries know: earlier events
// of the block that a delete may still remove.
Status add_history_links(db::Connection& conn, const EventTarget& target, const std::optional<std::string>& account,
                         std::vector<BlockLink>& links) {
  const std::optional<std::string> given = account ? std::optional(normalize_account_key(*account)) : std::nullopt;
  db::sqlite::Statement rows = ZARP_TRY(db::db_query(conn, kAllBlocks));
  while (std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows))) {
    Json extras = ZARP_TRY(extras_object(ZARP_TRY(db::row_get_text(*row, 2))));
    const Json* history = find_member(extras, "remoteCalendarHistory");
    if (history && !history->is_null() && !history->is_array()) return fail(errors::kBlockDataDamaged);
    if (!history || history->is_null() || history->empty()) continue;
    for (const Json& entry : *history) {
      const Json* deleted = find_member(entry, "deleted");
      // Only a boolean true marks an entry as finished; a missing or differently typed member
      // leaves it pending.
      if (deleted && deleted->is_boolean() && deleted->get<bool>()) continue;
      const std::string* provider = find_text_member(entry, "provider");
      const std::string* calendar = find_text_member(entry, "calendarId");
      if (!provider || *provider != target.provider || !calendar || *calendar != target.calendar_id) continue;
      std::optional<std::string> entry_account = ZARP_TRY(optional_text_member(entry, "account"));
      if (entry_account) entry_account = normalize_account_key(*entry_account);
      // The accounts are compared only if both are known; an entry without one can still match.
      if (entry_account && given && *entry_account != *given) continue;
      std::optional<std::string> event_id = ZARP_TRY(optional_text_member(entry, "eventId"));
      std::optional<std::string> client_id = ZARP_TRY(optional_text_member(entry, "clientId"));
      // A target without an event id matches no entry, so a creation gets no link from here. As
      // with live links, the entry's creation id counts only if it has no event id.
      const bool matches = target.event_id &&
                           (event_id ? *event_id == *target.event_id
                                     : client_id && created_event_id(target.provider, *client_id) == *target.event_id);
      if (!matches) continue;
      // A link is added for each matching entry, so the same block can appear more than once.
      links.push_back(BlockLink{ZARP_TRY(db::row_get_text(*row, 0)), entry_account, event_id, client_id,
                                ZARP_TRY(db::row_get_optional_text(*row, 1))});
    }
  }
  return ok();
}

}  // namespace

Result<std::optional<std::string>> optional_text_member(const Json& value, std::string_view key) {
  const Json* member = find_member(value, key);
  // A missing member and null both mean "no value". An empty text is a value and is returned as
  // such.
  if (!member || member->is_null()) return std::optional<std::string>();
  if (!member->is_string()) return fail(errors::kBlockDataDamaged);
  return std::optional<std::string>(member->get<std::string>());
}

std::string created_event_id(std::string_view provider, std::string_view create_id) {
  // For "apple" the event id is the creation id with a suffix: "C" becomes "C@zarp-calendar". For
  // other providers the two are equal.
  if (provider == "apple") return std::string(create_id) + std::string(kIcloudCreatedUidSuffix);
  return std::string(create_id);
}

Result<std::vector<BlockLink>> find_linked_blocks(db::Connection& conn, const EventTarget& target,
                                                  const std::optional<std::string>& account) {
  std::vector<BlockLink> links;
  db::sqlite::Statement rows = ZARP_TRY(db::db_query(conn, kCalendarBlocks, {target.provider, target.calendar_id}));
  while (std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows))) {
    std::string id = ZARP_TRY(db::row_get_text(*row, 0));
    // Skips other blocks before their extras are parsed, so damage in them does not stop a write
    // that names its block.
    if (target.block_id && id != *target.block_id) continue;
    Json extras = ZARP_TRY(extras_object(ZARP_TRY(db::row_get_text(*row, 2))));
    std::optional<std::string> remote_account = ZARP_TRY(optional_text_member(extras, "remoteAccount"));
    std::optional<std::string> event_id = ZARP_TRY(optional_text_member(extras, "remoteEventId"));
    std::optional<std::string> create_id = ZARP_TRY(optional_text_member(extras, "remoteCreateId"));
    if (remote_account) remote_account = normalize_account_key(*remote_account);
    bool linked = names_target(target, event_id, create_id);
    // A block without an account, or a write without one, is not refused here; only two known
    // accounts that differ break the link.
    if (linked && remote_account && account && normalize_account_key(*account) != *remote_account) linked = false;
    if (!linked) {
      // A named block that does not match is an error, since the caller relies on that very link.
      // In an open search it is just not a result.
      if (target.block_id) return fail(errors::kBlockLinkChanged);
      continue;
    }
    std::optional<std::string> task_id = ZARP_TRY(db::row_get_optional_text(*row, 1));
    links.push_back(BlockLink{std::move(id), std::move(remote_account), std::move(event_id), std::move(create_id),
                              std::move(task_id)});
  }
  // Reached when the named block has no row in this calendar, because it was moved, deleted or
  // never existed.
  if (target.block_id && links.empty()) return fail(errors::kBlockLinkChanged);
  return links;
}

Result<std::optional<std::string>> resolve_write_account(const EventTarget& target,
                                                         const std::optional<std::string>& account,
                                                         bool include_cleanup_history) {
  return db::db_block_on([&]() -> Result<std::optional<std::string>> {
    db::Connection conn = ZARP_TRY(db::db_open());
    std::vector<BlockLink> links = ZARP_TRY(find_linked_blocks(conn, target, account));
    // A named block must be linked by its current ids, so old entries are not searched for it.
    if (include_cleanup_history && !target.block_id) ZARP_TRY_STATUS(add_history_links(conn, target, account, links));
    Json settings = ZARP_TRY(check_calendar_writable(conn, target.provider, target.calendar_id, account, links));
    // The write's own account wins if it names one. Otherwise the connected account is used, and
    // the result stays empty if that is a placeholder too.
    if (std::optional<std::string> write_account = normalize_account_label(account)) return write_account;
    return normalize_account_label(connection_account_text(settings, target.provider));
  });
}

}  // namespace zarp::calendar
