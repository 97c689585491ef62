/*
 * Decides whether an audited change can be undone without destroying later edits, and works out
 * what to restore. Judge compares the current remote state with the recorded before, intended and
 * after states and answers with revert, nothing_to_do or a failure. Google field updates are
 * judged and restored member by member, other changes as a whole event. The caller passes the same
 * current state to undo_safety_check and undo_restore_target, so that the verdict fits the target.
 * The file also builds the Google request body for a restore and checks recorded Google addresses.
 */
#include "zarp/calendar/audit/undo_safety.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/state_compare.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/text/url.h"

namespace zarp::calendar {
namespace {

constexpr std::string_view kGoogleRestoreMembers[] = {"summary",
                                                      "description",
                                                      "location",
                                                      "start",
                                                      "end",
                                                      "recurrence",
                                                      "attendees",
                                                      "reminders",
                                                      "visibility",
                                                      "transparency",
                                                      "colorId",
                                                      "guestsCanInviteOthers",
                                                      "guestsCanModify",
                                                      "guestsCanSeeOtherGuests",
                                                      "extendedProperties",
                                                      "conferenceData",
                                                      "status"};

Failure unsafe() { return fail(errors::kUndoUnsafe); }

// Holds references only, so it must not outlive the change and the state it was made from.
struct Judge {
  const RemoteChange& change;
  const Json& current;

  Json snapshot(const Json& state) const { return event_compare_snapshot(state, change.provider); }
  bool same(const Json& a, const Json& b) const { return json_values_equal(snapshot(a), snapshot(b)); }
  bool matches() const { return contains_intended(current, change.intended); }
  // The write is known to have succeeded and the state it left was read and stored.
  bool confirmed() const { return change.status == kChangeApplied && change.after.has_value(); }

  // Needs change.after to be set; decide calls it only inside that check.
  Result<UndoDecision> compare_with_after() const {
    if (same(current, *change.after)) return UndoDecision::revert;
    return unsafe();
  }
  // Whether the current state shows the intended write, provider by provider.
  bool shows_intended() const {
    // Google may add members of its own, so containing the intended ones is enough, while an Apple
    // resource must be equal as a whole. Other providers get false and can be reverted only
    // through a stored after-state or a delete whose event is gone.
    if (change.provider == "google") return matches();
    if (change.provider == "apple") return same(current, change.intended);
    return false;
  }

  Result<UndoDecision> google_field_update() const {
    const Json norm_current = copy_with_normalized_times(current);
    const Json norm_before = copy_with_normalized_times(change.before);
    // Only members named in the intended write count. If it set the summary from A to B and the
    // summary is A again, nothing is left to undo, even if the location has changed since.
    if (masked_equal(norm_current, norm_before, change.intended)) return UndoDecision::nothing_to_do;
    const Json* request = find_member(member_or_null(change.intended, "conferenceData"), "createRequest");
    // When the write asked for a new conference where none existed, the current conference data
    // must equal what was requested. The subscript on the const object is valid because the
    // request was found under that member.
    if (request && request->is_object() && member_or_null(change.before, "conferenceData").is_null() &&
        !json_values_equal(member_or_null(current, "conferenceData"), change.intended["conferenceData"]))
      return unsafe();
    if (matches()) return UndoDecision::revert;
    return unsafe();
  }

  Result<UndoDecision> decide() const {
    // Comes first, so an event already back in its earlier state passes whatever the record's
    // status or provider.
    if (same(current, change.before)) return UndoDecision::nothing_to_do;
    if (is_google_field_update(change)) return google_field_update();
    // An unconfirmed create would be undone by deleting the event, so the whole event must equal
    // the intended one, with Google's defaults filled in on both sides.
    if (change.provider == "google" && !confirmed() && event_is_absent(change.before)) {
      if (json_values_equal(google_snapshot_with_defaults(current), google_snapshot_with_defaults(change.intended)))
        return UndoDecision::revert;
      return unsafe();
    }
    const bool delete_gone = change.intended.is_null() && event_is_absent(current);
    if (change.provider == "outlook" && !confirmed()) {
      if (!change.intended.is_null() && !matches()) return unsafe();
      // A delete's after-state is null, which the stored record cannot tell
      // from one never read: a delete whose event is gone passes on.
      if (!change.after && !delete_gone) return unsafe();
    }
    if (change.after) {
      // A confirmed write is judged by its after-state alone. Apple changes and writes not marked
      // as applied must also show the intended result, or be a delete whose event is gone.
      if (change.status == kChangeApplied && change.provider != "apple") return compare_with_after();
      if (delete_gone || shows_intended()) return compare_with_after();
      return unsafe();
    }
    if (delete_gone || shows_intended()) return UndoDecision::revert;
    return unsafe();
  }
};

}  // namespace

Result<UndoDecision> undo_safety_check(const RemoteChange& change, const Json& current) {
  return Judge{change, current}.decide();
}

Json undo_restore_target(const RemoteChange& change, const Json& current) {
  if (!is_google_field_update(change)) return change.before;
  // Starts from the current event and puts back only the members the change wrote, so later edits
  // to other members survive the undo.
  Json target = current;
  restore_masked_members(target, change.before, change.intended);
  return target;
}

Json google_restore_body(const Json& state) {
  Json body = Json::object();
  // A PATCH leaves members alone that the body lacks, so a member missing from the earlier state
  // is sent as null to clear it.
  for (std::string_view key : kGoogleRestoreMembers) body[std::string(key)] = member_or_null(state, key);
  for (const char* key : {"start", "end"}) {
    Json& when = body[key];
    if (!when.is_object()) continue;
    // PATCH merges nested objects too. Going back from a timed to an all-day event, a start with
    // only date also gets dateTime and timeZone as null; otherwise the old dateTime would remain
    // beside date.
    for (const char* part : {"date", "dateTime", "timeZone"})
      if (!when.contains(part)) when[part] = nullptr;
  }
  return body;
}

bool is_google_event_url(std::string_view address) {
  std::optional<Url> url = parse_url(address);
  std::optional<Url> api = parse_url(google_calendar_api_base());
  if (!url || !api || url->scheme != "https" || url->host != api->host || url->effective_port() != 443) return false;
  if (!url->username.empty() || !url->password.empty()) return false;
  const std::string path = url->pathname();
  constexpr std::string_view kPrefix = "/calendar/v3/calendars/";
  // The search starts after the prefix's last slash, so /calendar/v3/calendars/c/events/x matches
  // but /calendar/v3/calendars/events/x, with no calendar between, does not.
  return path.starts_with(kPrefix) && path.find("/events/", kPrefix.size()) != std::string::npos;
}

}  // namespace zarp::calendar
