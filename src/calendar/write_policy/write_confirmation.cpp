/*
 * Rebuilds from the database the facts a confirmed calendar write rests on, in a form that can be
 * compared with a later load. load_write_confirmation finds the proposal through the operation
 * history, checks its status and recorded account, refuses while a clean-up is pending, then
 * gathers the linked blocks with their states. These are separate queries and no transaction is
 * opened here, so the caller must hold one across the whole load for the parts to agree.
 */
#include "zarp/calendar/write_policy/write_confirmation.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

// A null pointer or a non-string value counts as unequal, so the result of a failed lookup can be
// passed in directly.
bool text_equals(const Json* value, std::string_view text) {
  return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool text_equals(const Json& object, std::string_view key, std::string_view text) {
  return text_equals(find_member(object, key), text);
}

// Accepts a JSON object only: "[]" fails with the same error as text that does not parse.
Result<Json> object_text(const std::string& text, const char* damaged) {
  Result<Json> value = parse_json(text, DuplicateKeys::keep_last);
  if (!value.ok() || !value->is_object()) return fail(damaged);
  return value;
}

struct OperationRead {
  std::string proposal_id;
  std::vector<std::string> remote_audit_ids;
};

// Makes two passes over the history: the first finds the proposal whose "applying" operation lists
// audit_id, the second collects the remote audit ids of that proposal. If one row of P1 is
// applying with [a] and another row of P1 holds [b] and is not undone, audit id a yields P1 with
// [a, b]. Repeated ids stay in, and their order matters because confirmations compare the list
// position by position; ordering by rowid keeps it repeatable.
Result<OperationRead> read_operations(db::Connection& conn, const std::string& audit_id) {
  std::vector<Json> payloads;
  db::sqlite::Statement rows = ZARP_TRY(db::db_query(conn, "SELECT payload FROM ai_operation_history ORDER BY rowid"));
  while (std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows))) {
    Result<Json> payload = parse_json(ZARP_TRY(db::row_get_text(*row, 0)), DuplicateKeys::keep_last);
    // One unreadable payload fails the whole read, even if it belongs to another proposal, because
    // its links cannot be known.
    if (!payload.ok()) return fail(errors::kAuditRecordsDamaged);
    payloads.push_back(std::move(payload).value());
  }
  std::optional<std::string> proposal;
  for (const Json& p : payloads) {
    const Json* ids = find_member(p, "remoteAuditIds");
    if (!text_equals(p, "status", "applying") || !ids || !ids->is_array()) continue;
    bool listed = false;
    for (const Json& id : *ids)
      if (text_equals(&id, audit_id)) {
        listed = true;
        break;
      }
    // The loop carries on after a match, so when several applying rows list the id, the one with
    // the highest rowid decides the proposal.
    if (const std::string* pid = find_text_member(p, "proposalId"); listed && pid) proposal = *pid;
  }
  if (!proposal) return fail(errors::kNoConfirmedOperation);
  OperationRead read{*proposal, {}};
  for (const Json& p : payloads) {
    // Only undone operations are left out here; unlike the first pass, this one does not require
    // "applying".
    if (!text_equals(p, "proposalId", *proposal) || text_equals(p, "status", "undone")) continue;
    const Json* ids = find_member(p, "remoteAuditIds");
    if (!ids || !ids->is_array()) continue;
    for (const Json& id : *ids)
      if (id.is_string()) read.remote_audit_ids.push_back(id.get<std::string>());
  }
  return read;
}

struct ProposalRead {
  Json calendar_accounts;
  std::map<std::string, std::optional<std::string>> remote_versions;
};

Result<ProposalRead> read_proposal(db::Connection& conn, const std::string& proposal_id) {
  db::sqlite::Statement rows = ZARP_TRY(db::db_query(
      conn, "SELECT status, calendar_accounts, remote_versions FROM proposals WHERE id = ?1", {proposal_id}));
  std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows));
  if (!row) return fail(errors::kProposalMissing);
  const std::string status = ZARP_TRY(db::row_get_text(*row, 0));
  // A proposal in any other state no longer backs a write, so the load stops before its accounts
  // and versions are read.
  if (status != "applying") return fail(errors::kProposalNotApplying);
  ProposalRead read{Json(nullptr), {}};
  if (std::optional<std::string> accounts = ZARP_TRY(db::row_get_optional_text(*row, 1))) {
    Result<Json> value = parse_json(*accounts, DuplicateKeys::keep_last);
    if (!value.ok()) return fail(errors::kAuditRecordsDamaged);
    read.calendar_accounts = std::move(value).value();
  }
  if (std::optional<std::string> versions = ZARP_TRY(db::row_get_optional_text(*row, 2))) {
    Json value = ZARP_TRY(object_text(*versions, errors::kAuditRecordsDamaged));
    for (auto it = value.begin(); it != value.end(); ++it) {
      // A JSON null keeps its key with an empty version, which compares differently from a missing
      // key. {"e1": null, "e2": "v3"} gives two entries, while {"e1": 3} is refused as damaged.
      if (it.value().is_null()) read.remote_versions[it.key()] = std::nullopt;
      else if (it.value().is_string()) read.remote_versions[it.key()] = it.value().get<std::string>();
      else return fail(errors::kAuditRecordsDamaged);
    }
  }
  return read;
}

// An entry counts as pending unless "deleted" is exactly true, so a missing or mistyped flag still
// blocks the write.
bool has_pending_entry(const Json* history) {
  if (!history || !history->is_array()) return false;
  for (const Json& entry : *history) {
    const Json* deleted = find_member(entry, "deleted");
    if (!(deleted && deleted->is_boolean() && deleted->get<bool>())) return true;
  }
  return false;
}

// Refuses a write whose target block, or whose target event, still waits for
// the clean-up of an earlier remote event.
Status check_pending_cleanup(db::Connection& conn, const EventTarget& target,
                             const std::optional<std::string>& account) {
  // The histories sit inside the extras JSON, so every block is read and filtered here instead of
  // in SQL.
  db::sqlite::Statement rows =
      ZARP_TRY(db::db_query(conn, "SELECT id, calendar_provider, calendar_id, extras FROM blocks"));
  while (std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows))) {
    Json block = ZARP_TRY(object_text(ZARP_TRY(db::row_get_text(*row, 3)), errors::kBlockDataDamaged));
    const Json* history = find_member(block, "remoteCalendarHistory");
    if (history && !history->is_null() && !history->is_array()) return fail(errors::kBlockDataDamaged);
    // The column values replace members of the same name in extras, so the comparisons below use
    // the columns.
    block["id"] = ZARP_TRY(db::row_get_text(*row, 0));
    std::optional<std::string> provider = ZARP_TRY(db::row_get_optional_text(*row, 1));
    std::optional<std::string> calendar = ZARP_TRY(db::row_get_optional_text(*row, 2));
    block["calendarProvider"] = provider ? Json(*provider) : Json(nullptr);
    block["calendarId"] = calendar ? Json(*calendar) : Json(nullptr);
    // Looked up again after the inserts above, so the pointer does not depend on the object
    // leaving its members in place.
    history = find_member(block, "remoteCalendarHistory");
    if (!has_pending_entry(history)) continue;
    // A pending entry on the target block itself refuses the write whatever its provider, calendar
    // or account.
    if (target.block_id && text_equals(block, "id", *target.block_id)) return fail(errors::kCleanupPending);
    if (!target.event_id) continue;
    const std::string& event_id = *target.event_id;
    const Json* remote_account = find_member(block, "remoteAccount");
    // The block's current remote event can match too, not only the entries in its history.
    if (text_equals(block, "calendarProvider", target.provider) &&
        text_equals(block, "calendarId", target.calendar_id) && text_equals(block, "remoteEventId", event_id) &&
        account_matches(remote_account ? *remote_account : Json(nullptr), account))
      return fail(errors::kCleanupPending);
    // has_pending_entry returned true, so history is a non-null array from here on.
    for (const Json& entry : *history) {
      const Json* deleted = find_member(entry, "deleted");
      if (deleted && deleted->is_boolean() && deleted->get<bool>()) continue;
      const Json* entry_account = find_member(entry, "account");
      if (!text_equals(entry, "provider", target.provider) || !text_equals(entry, "calendarId", target.calendar_id) ||
          !account_matches(entry_account ? *entry_account : Json(nullptr), account))
        continue;
      // An entry may identify its event by a client id alone; the event id derived from it is then
      // compared with the target.
      const std::string* client_id = find_text_member(entry, "clientId");
      if (text_equals(entry, "eventId", event_id) ||
          (client_id && created_event_id(target.provider, *client_id) == event_id))
        return fail(errors::kCleanupPending);
    }
  }
  return ok();
}

// Builds the same members, with the same null handling, as read_expected_block in
// write_policy.cpp. The two results are compared as JSON, so a change to one needs the same change
// in the other.
Result<Json> block_state(db::Connection& conn, const std::string& block_id) {
  db::sqlite::Statement rows = ZARP_TRY(
      db::db_query(conn,
                   "SELECT title, date, start_min, end_min, all_day, category, project_id, status, extras FROM blocks "
                   "WHERE id = ?1",
                   {block_id}));
  std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows));
  if (!row) return fail(errors::kBlockLinkChanged);
  Json extras = ZARP_TRY(object_text(ZARP_TRY(db::row_get_text(*row, 8)), errors::kBlockDataDamaged));
  Json state = Json::object();
  state["id"] = block_id;
  state["title"] = ZARP_TRY(db::row_get_text(*row, 0));
  state["date"] = ZARP_TRY(db::row_get_text(*row, 1));
  state["startMin"] = ZARP_TRY(db::row_get_integer(*row, 2));
  state["endMin"] = ZARP_TRY(db::row_get_integer(*row, 3));
  state["allDay"] = ZARP_TRY(db::row_get_integer(*row, 4)) != 0;
  state["category"] = ZARP_TRY(db::row_get_text(*row, 5));
  std::optional<std::string> project = ZARP_TRY(db::row_get_optional_text(*row, 6));
  state["projectId"] = project ? Json(*project) : Json(nullptr);
  state["status"] = ZARP_TRY(db::row_get_text(*row, 7));
  // Null members are dropped, so a null and an absent member give equal states.
  for (std::string_view key : kBlockStateCopiedMembers)
    if (const Json* m = find_member(extras, key); m && !m->is_null()) state[std::string(key)] = *m;
  return state;
}

}  // namespace

bool WriteConfirmation::operator==(const WriteConfirmation& other) const {
  if (proposal_id != other.proposal_id || account != other.account || remote_audit_ids != other.remote_audit_ids ||
      remote_versions != other.remote_versions || links != other.links ||
      block_states.size() != other.block_states.size())
    return false;
  // The sizes were found equal above, so one index is valid for both lists.
  for (size_t i = 0; i < block_states.size(); ++i)
    if (!json_equal(block_states[i], other.block_states[i])) return false;
  return true;
}

// An unknown account on either side counts as a match, which makes the clean-up check refuse more
// rather than less. Two known accounts are compared by their normalized keys.
bool account_matches(const Json& value, const std::optional<std::string>& account) {
  if (!account || !value.is_string()) return true;
  return normalize_account_key(value.get_ref<const std::string&>()) == normalize_account_key(*account);
}

Result<WriteConfirmation> load_write_confirmation(db::Connection& conn, const std::string& audit_id,
                                                  const EventTarget& target,
                                                  const std::optional<std::string>& account) {
  OperationRead operations = ZARP_TRY(read_operations(conn, audit_id));
  ProposalRead proposal = ZARP_TRY(read_proposal(conn, operations.proposal_id));

  std::optional<std::string> recorded;
  // Blank text is treated as no recorded account, so it cannot conflict with the caller's account
  // below.
  if (const std::string* text = find_text_member(proposal.calendar_accounts, target.provider);
      text && !trim_unicode_white_space(*text).empty())
    recorded = normalize_account_key(*text);
  if (recorded && account && !account_changed_error(recorded, *account).ok()) return fail(errors::kAccountChanged);
  // The account recorded with the proposal wins over the caller's; the caller's serves only when
  // none was recorded.
  const std::optional<std::string> effective = recorded ? recorded : account;

  ZARP_TRY_STATUS(check_pending_cleanup(conn, target, effective));
  WriteConfirmation confirmation;
  confirmation.proposal_id = std::move(operations.proposal_id);
  // Holds the recorded account, not the effective one, so callers can tell whether the proposal
  // named an account and apply their own fallback.
  confirmation.account = recorded;
  confirmation.remote_audit_ids = std::move(operations.remote_audit_ids);
  confirmation.remote_versions = std::move(proposal.remote_versions);
  confirmation.links = ZARP_TRY(find_linked_blocks(conn, target, effective));
  // Keeps block_states parallel to links: the state at index i belongs to the link at index i.
  for (const BlockLink& link : confirmation.links)
    confirmation.block_states.push_back(ZARP_TRY(block_state(conn, link.block_id)));
  return confirmation;
}

}  // namespace zarp::calendar
