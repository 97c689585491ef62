/*
 * Confirms the local state behind an audited write and checks it again later through a callback.
 * confirm_write_state loads a confirmation and, if given, compares it with the blocks the front
 * end showed. write_policy_recheck wraps the target and that confirmation in a function which
 * loads everything afresh and fails on a difference. Both loads run inside an immediate
 * transaction that is rolled back, since they only read. Without an audit id neither path checks
 * anything.
 */
#include "zarp/calendar/write_policy/write_policy.h"

#include <algorithm>

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/calendar/write_policy/write_permission.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

// A missing id becomes an empty string, which lets sorting finish; read_expected_block then
// refuses the block.
std::string id_text(const Json& block) {
  const std::string* id = find_text_member(block, "id");
  return id ? *id : std::string();
}

Result<std::string> required_text(const Json& block, std::string_view key) {
  const std::string* text = find_text_member(block, key);
  if (!text) return fail(errors::kBlockDataDamaged);
  return *text;
}

// A JSON integer that fits a signed 64-bit number.
Result<int64_t> required_integer(const Json& block, std::string_view key) {
  const Json* v = find_member(block, key);
  if (!v || !v->is_number_integer()) return fail(errors::kBlockDataDamaged);
  // Checked before the signed conversion, which would not keep such a value: 9223372036854775808
  // is one above INT64_MAX and is refused.
  if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    return fail(errors::kBlockDataDamaged);
  return v->get<int64_t>();
}

struct ExpectedBlock {
  BlockLink link;
  Json state;
};

// One block as the front end showed it, in the forms the confirmation holds.
Result<ExpectedBlock> read_expected_block(const Json& block, const EventTarget& target,
                                          std::vector<std::string>& seen_ids) {
  const std::string* provider = find_text_member(block, "calendarProvider");
  const std::string* calendar = find_text_member(block, "calendarId");
  if (!block.is_object() || !provider || *provider != target.provider || !calendar || *calendar != target.calendar_id)
    return fail(errors::kBlockLinkChanged);
  std::optional<std::string> id = ZARP_TRY(optional_text_member(block, "id"));
  // seen_ids is shared across the whole list, so a block sent twice is refused instead of being
  // compared twice.
  if (!id || std::find(seen_ids.begin(), seen_ids.end(), *id) != seen_ids.end()) return fail(errors::kBlockDataDamaged);
  seen_ids.push_back(*id);

  // From here the state must take the shape that block_state builds from the database, since
  // json_equal compares the two.
  Json state = Json::object();
  state["id"] = *id;
  state["title"] = ZARP_TRY(required_text(block, "title"));
  state["date"] = ZARP_TRY(required_text(block, "date"));
  state["startMin"] = ZARP_TRY(required_integer(block, "startMin"));
  state["endMin"] = ZARP_TRY(required_integer(block, "endMin"));
  const Json* all_day = find_member(block, "allDay");
  if (all_day && !all_day->is_null() && !all_day->is_boolean()) return fail(errors::kBlockDataDamaged);
  // An absent or null "allDay" means false, matching the stored integer 0.
  state["allDay"] = all_day && all_day->is_boolean() && all_day->get<bool>();
  state["category"] = ZARP_TRY(required_text(block, "category"));
  std::optional<std::string> project = ZARP_TRY(optional_text_member(block, "projectId"));
  state["projectId"] = project ? Json(*project) : Json(nullptr);
  state["status"] = ZARP_TRY(required_text(block, "status"));
  for (std::string_view key : kBlockStateCopiedMembers)
    if (const Json* m = find_member(block, key); m && !m->is_null()) state[std::string(key)] = *m;

  BlockLink link;
  link.block_id = *id;
  link.remote_account = ZARP_TRY(optional_text_member(block, "remoteAccount"));
  // Normalized because the comparison with the confirmation's links is exact; different spellings
  // of one account would otherwise look like a change.
  if (link.remote_account) link.remote_account = normalize_account_key(*link.remote_account);
  link.remote_event_id = ZARP_TRY(optional_text_member(block, "remoteEventId"));
  link.remote_create_id = ZARP_TRY(optional_text_member(block, "remoteCreateId"));
  link.task_id = ZARP_TRY(optional_text_member(block, "taskId"));
  return ExpectedBlock{std::move(link), std::move(state)};
}

bool same_states(const std::vector<Json>& a, const std::vector<Json>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!json_equal(a[i], b[i])) return false;
  return true;
}

// Blocks may arrive in any order, but links and states are compared by position, so they are
// sorted by id first. Ids sort as text: "b10" comes before "b2". The confirmation's links must
// follow the same order for equal sets to match.
Status compare_expected_blocks(const WriteConfirmation& confirmation, std::vector<Json> expected,
                               const EventTarget& target) {
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Json& a, const Json& b) { return id_text(a) < id_text(b); });
  std::vector<BlockLink> links;
  std::vector<Json> states;
  std::vector<std::string> seen_ids;
  for (const Json& block : expected) {
    ExpectedBlock read = ZARP_TRY(read_expected_block(block, target, seen_ids));
    links.push_back(std::move(read.link));
    states.push_back(std::move(read.state));
  }
  // The lists must agree completely: an extra or a missing block fails just like an edited one.
  if (links != confirmation.links || !same_states(states, confirmation.block_states))
    return fail(errors::kBlocksChangedBeforeWrite);
  return ok();
}

// The checks of a re-check that run inside its transaction.
Status recheck_in_transaction(db::Connection& conn, const WriteTarget& target,
                              const std::optional<std::string>& account) {
  // target.audit_id must be set; recheck_write_policy returns early when it is not.
  WriteConfirmation fresh = ZARP_TRY(load_write_confirmation(conn, *target.audit_id, target.event, account));
  Json settings =
      ZARP_TRY(check_calendar_writable(conn, target.event.provider, target.event.calendar_id, account, fresh.links));
  // check_calendar_writable compared the connected account with the one passed in. This step
  // compares it with the confirmed account where there is one, which may differ from that
  // argument.
  if (std::optional<std::string> connected = connection_account_text(settings, target.event.provider)) {
    std::string_view trimmed = trim_unicode_white_space(*connected);
    const std::optional<std::string> expected = target.confirmation.account ? target.confirmation.account : account;
    if (!trimmed.empty() && !is_placeholder_account_label(trimmed) && !account_changed_error(expected, *connected).ok())
      return fail(errors::kAccountChanged);
  }
  // Tested ahead of the full comparison, which also covers the states, so that edited blocks get
  // their own error.
  if (!same_states(fresh.block_states, target.confirmation.block_states))
    return fail(errors::kBlocksChangedBeforeWrite);
  if (!(fresh == target.confirmation)) return fail(errors::kConfirmationChanged);
  return ok();
}

}  // namespace

Result<WriteConfirmation> confirm_write_state(const std::optional<std::string>& audit_id, const EventTarget& target,
                                              const std::optional<std::string>& account,
                                              const std::optional<std::vector<Json>>& expected_blocks) {
  // A write without an audit id gets an empty confirmation, and its expected blocks are not
  // compared.
  if (!audit_id) return WriteConfirmation{};
  WriteConfirmation confirmation = ZARP_TRY(db::db_block_on([&]() -> Result<WriteConfirmation> {
    db::Connection conn = ZARP_TRY(db::db_open());
    // An immediate transaction takes SQLite's write lock at the start, so no other connection can
    // commit a change between the queries of the load.
    db::Transaction tx = ZARP_TRY(db::db_begin(conn, db::BeginKind::immediate));
    Result<WriteConfirmation> loaded = load_write_confirmation(conn, *audit_id, target, account);
    Status rolled_back = db::db_rollback(tx);
    // A load error takes precedence over a rollback error, so the caller sees the cause that came
    // first.
    if (!loaded.ok()) return loaded;
    if (!rolled_back.ok()) return std::move(rolled_back).failure();
    return loaded;
  }));
  // Works on the loaded copy, so the transaction is already over by now.
  if (expected_blocks) ZARP_TRY_STATUS(compare_expected_blocks(confirmation, *expected_blocks, target));
  return confirmation;
}

Status recheck_write_policy(const WriteTarget& target, const std::optional<std::string>& account) {
  if (!target.audit_id) return ok();
  // The account given at call time wins; the one resolved for the write fills in when the caller
  // has none.
  const std::optional<std::string> run_account = account ? account : target.write_account;
  return db::db_block_on([&]() -> Status {
    db::Connection conn = ZARP_TRY(db::db_open());
    db::Transaction tx = ZARP_TRY(db::db_begin(conn, db::BeginKind::immediate));
    Status checked = recheck_in_transaction(conn, target, run_account);
    Status rolled_back = db::db_rollback(tx);
    if (!checked.ok()) return checked;
    return rolled_back;
  });
}

std::shared_ptr<const WritePolicyRecheck> write_policy_recheck(WriteTarget target) {
  // The callback shares ownership of its own target, so it stays valid after the caller's target
  // is gone, and copies of it use the same data.
  auto shared = std::make_shared<const WriteTarget>(std::move(target));
  return std::make_shared<const WritePolicyRecheck>(
      [shared](const std::optional<std::string>& account) { return recheck_write_policy(*shared, account); });
}

}  // namespace zarp::calendar
