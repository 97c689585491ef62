/*
 * Undoes audited calendar changes by writing each event's earlier state back to Google, Outlook or
 * iCloud. undo_changes_blocking takes the audit lock, lists the changes newest first, refuses
 * mixed accounts and then makes two passes: the first only reads and judges, the second writes,
 * reads back and records each change as undone. undo_safety_check decides whether a change may be
 * undone, undo_restore_target says what to restore, and revert hands the write to the provider's
 * own code. A refusal in the first pass therefore leaves the remote events as they were.
 */
#include "zarp/calendar/audit/undo_changes.h"

#include <map>

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/audit/audit_lock.h"
#include "zarp/calendar/audit/state_compare.h"
#include "zarp/calendar/audit/undo_safety.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_event_requests.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/icloud/icloud_event_resources.h"
#include "zarp/calendar/icloud/icloud_event_write.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/text/url.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {
namespace {

using Key = std::pair<std::string, std::string>;  // provider, resource

std::optional<std::string> state_etag(const Json& state) {
  if (const std::string* etag = find_text_member(state, "etag")) return *etag;
  return std::nullopt;
}

// Fails when the current iCloud login does not fit the account recorded with the change, before
// any request is sent with that login.
Result<credentials::ICloudLogin> icloud_login_for(const RemoteChange& change) {
  credentials::ICloudLogin login = ZARP_TRY(icloud_login());
  ZARP_TRY_STATUS(account_changed_error(change.account, login.apple_id));
  return login;
}

Status revert_google(const RemoteChange& change, const Json& current, const Json& target,
                     const google::GoogleEnv& env) {
  // The address comes from the stored record and the request carries an access token, so the
  // address is checked before a token is fetched.
  if (!is_google_event_url(change.resource)) return fail(errors::kBadGoogleEventAddress);
  google::GoogleSecret token = ZARP_TRY(google::google_access_token(change.account, env));
  ZARP_TRY_STATUS(google_require_write_scope(token.scope));
  Json body = google_restore_body(target);
  std::optional<Url> url = parse_url(change.resource);
  if (!url) return fail(google::errors::kBadEventAddress);
  std::string method = "PATCH";
  // An event that was absent before the change is deleted, one that is gone now is created again,
  // and one present on both sides is patched.
  if (event_is_absent(target)) {
    method = "DELETE";
  } else if (current.is_null()) {
    method = "POST";
    const Json* id = find_member(target, "id");
    // Creating under the old id lets the event come back at the address the audit record holds.
    body["id"] = id ? *id : Json(nullptr);
    if (url->path.empty()) return fail(google::errors::kBadEventAddress);
    // A POST goes to the collection, so the event id is dropped: .../events/abc becomes
    // .../events.
    url->path.pop_back();
  }
  // Replaces whatever query the recorded address had. Google ignores conferenceData in the body
  // without the version parameter, and sendUpdates=none keeps guests from being mailed about the
  // undo.
  url->query = "conferenceDataVersion=1&sendUpdates=none";
  // The etag is that of the state just judged, so an edit made in between does not get
  // overwritten. A POST has no existing event to match.
  std::optional<std::string> if_match = method == "POST" ? std::nullopt : state_etag(current);
  google::GoogleEventRequest request{
      method, url->href(), token.access_token, method == "DELETE" ? Json(nullptr) : body, if_match, token.email};
  ZARP_TRY(google::send_audited_google_write(request, env));
  return ok();
}

Status revert_icloud(const RemoteChange& change, const Json& current, const Json& target) {
  credentials::ICloudLogin login = ZARP_TRY(icloud_login_for(change));
  const std::string* data = find_text_member(target, "data");
  const std::string method = target.is_null() ? "DELETE" : "PUT";
  return send_icloud_event_write(login, change.resource, method, data ? *data : std::string(), state_etag(current),
                                 change.calendarId);
}

Status revert(const RemoteChange& change, const Json& current, const Json& target, const google::GoogleEnv& google_env,
              const outlook::OutlookEnv& outlook_env) {
  // Must outlive the provider call below, which looks up its login or token inside this scope.
  AuditAccountScope accounts(change.account);
  if (change.provider == "google") return revert_google(change, current, target, google_env);
  if (change.provider == "outlook") return outlook_revert(change, current, target, outlook_env);
  if (change.provider == "apple") return revert_icloud(change, current, target);
  return fail(errors::kUnsupportedSource);
}

// The changes to undo: per audit id in the given order, newest first.
Result<std::vector<RemoteChange>> work_list(const std::vector<std::string>& audit_ids) {
  std::vector<RemoteChange> work;
  for (const std::string& audit_id : audit_ids) {
    std::vector<RemoteChange> records = ZARP_TRY(load_audit_changes(audit_id));
    // Within one audit id the records run backwards: ids A (a1, a2) and B (b1) give a2, a1, b1.
    // Changes already undone are left out, so a repeated undo continues where a failed one
    // stopped.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (it->status != kChangeUndone) work.push_back(std::move(*it));
  }
  return work;
}

// Compares normalized account keys, so two spellings with the same key count as one account.
// Changes without a recorded account are not compared.
Status one_account_per_provider(const std::vector<RemoteChange>& work) {
  std::map<std::string, std::string> accounts;
  for (const RemoteChange& change : work) {
    if (!change.account) continue;
    const std::string key = normalize_account_key(*change.account);
    auto [it, inserted] = accounts.emplace(change.provider, key);
    if (!inserted && it->second != key) return fail(errors::kAccountChanged);
  }
  return ok();
}

}  // namespace

Result<Json> read_remote_state(const RemoteChange& change, const google::GoogleEnv& google_env,
                               const outlook::OutlookEnv& outlook_env) {
  AuditAccountScope accounts(change.account);
  if (change.provider == "google") {
    if (!is_google_event_url(change.resource)) return fail(errors::kBadGoogleEventAddress);
    google::GoogleSecret token = ZARP_TRY(google::google_access_token(change.account, google_env));
    return google::fetch_google_event_json(change.resource, token.access_token, google_env);
  }
  if (change.provider == "outlook") return outlook_read_remote_state(change, outlook_env);
  if (change.provider == "apple") {
    credentials::ICloudLogin login = ZARP_TRY(icloud_login_for(change));
    return icloud_get_event_resource(login, change.resource);
  }
  return fail(errors::kUnsupportedSource);
}

Status undo_changes_blocking(const std::vector<std::string>& audit_ids, const google::GoogleEnv& google_env,
                             const outlook::OutlookEnv& outlook_env) {
  // Held until the function returns, so the dry run, the writes and the saved statuses all fall
  // under one hold of the lock.
  auto held = lock_audit();
  if (!held.ok()) return std::move(held).failure();
  std::vector<RemoteChange> work = ZARP_TRY(work_list(audit_ids));
  ZARP_TRY_STATUS(one_account_per_provider(work));

  // Dry run: every change judged against the state the newer changes'
  // reverts will leave, before anything is written.
  std::map<Key, Json> simulated;
  for (const RemoteChange& change : work) {
    const Key key{change.provider, change.resource};
    auto known = simulated.find(key);
    // Only the first change to an event reads it remotely. With a title changed from A to B and
    // then to C, the newer change is judged against C and leaves B; the older one must be judged
    // against that B, since the remote C would make it look unsafe.
    Json current =
        known != simulated.end() ? known->second : ZARP_TRY(read_remote_state(change, google_env, outlook_env));
    ZARP_TRY(undo_safety_check(change, current));
    simulated[key] = undo_restore_target(change, current);
  }

  for (RemoteChange& change : work) {
    // Read and judged again, because the event may have changed since the dry run and the write
    // needs the present etag.
    Json current = ZARP_TRY(read_remote_state(change, google_env, outlook_env));
    Json target = undo_restore_target(change, current);
    // A change with nothing left to undo skips the write but is still marked as undone below.
    if (ZARP_TRY(undo_safety_check(change, current)) == UndoDecision::revert) {
      ZARP_TRY_STATUS(revert(change, current, target, google_env, outlook_env));
      Json now = ZARP_TRY(read_remote_state(change, google_env, outlook_env));
      // A write that was accepted is not enough: the event is read back and must equal the target
      // in the members that are compared. Otherwise the record keeps its status and the undo stops
      // here.
      if (!json_values_equal(event_compare_snapshot(now, change.provider),
                             event_compare_snapshot(target, change.provider)))
        return fail(errors::kUndoNotConfirmed);
    }
    change.status = std::string(kChangeUndone);
    // Saved after each change, not at the end, so that a later failure does not lose the undos
    // already made.
    ZARP_TRY_STATUS(save_remote_change(change));
    (void)purge_calendar_cache(change.provider, change.calendarId, change.account.value_or(""));
  }
  return ok();
}

}  // namespace zarp::calendar
