// The audit log of remote calendar changes (table ai_remote_changes): one
// record per provider request that an audited write makes, stored as
// "uncertain" before the request and again after it, so that a retry meets
// the earlier attempt, the undo knows what to put back and the front end can
// list what a proposal changed. Rows are never deleted; they are listed in
// the order they were first stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kAuditRecordsDamaged = "操作记录损坏";
}  // namespace errors

inline constexpr std::string_view kChangeUncertain = "uncertain";
inline constexpr std::string_view kChangeApplied = "applied";
inline constexpr std::string_view kChangeUndone = "undone";

// One audited provider request. States are the provider's own JSON (Google
// and Graph events, or {"etag", "data"} of an iCloud resource); null is an
// event that does not exist.
struct RemoteChange {
  std::string id;  // 32 lower-case hex digits, kept when the record is rewritten
  std::string auditId;
  std::string provider;  // "google", "outlook" or "apple"
  std::string calendarId;
  std::optional<std::string> account;
  std::string resource;  // the address the request named
  Json before;           // state read just before the request
  std::optional<Json> after;
  Json intended;  // the request body as given (null without one)
  std::string status;

  bool operator==(const RemoteChange&) const = default;
};

// Compact JSON, members in the order of the record; `account` only when
// present, `after` always (null when absent).
void write_remote_change_json(std::string& out, const RemoteChange& change);
std::string remote_change_to_json(const RemoteChange& change);
// The JSON array of records, as the ai_calendar_changes command answers.
std::string remote_changes_to_json(const std::vector<RemoteChange>& changes);
// kAuditRecordsDamaged for anything that is not one whole record.
Result<RemoteChange> remote_change_from_json(std::string_view text);

// A fresh record id from 128 random bits.
Result<std::string> new_remote_change_id();

// Inserts the record, or replaces the payload of the row with its id (the
// row keeps its place). Blocking, on the main database.
Status save_remote_change(const RemoteChange& change);

// Every record of the given audit ids in insertion order (not grouped by id);
// an empty list reads nothing. One unreadable payload fails the whole load.
Result<std::vector<RemoteChange>> load_remote_changes(const std::vector<std::string>& audit_ids);
Result<std::vector<RemoteChange>> load_audit_changes(const std::string& audit_id);

// What the audit log holds of writes that may or may not have reached their
// provider (the process ended in the middle, or the state after the request
// could not be read). A write is its audit id, provider, calendar and
// resource; its latest record tells where it stands, so an attempt that a
// retry (or an undo) settled later is no longer uncertain.
struct UncertainRemoteChanges {
  // The latest record of each write that is still "uncertain", in insertion order.
  std::vector<RemoteChange> uncertain;
  // The ids of the rows whose payload is no record: they are passed over, and
  // the write one of them recorded cannot be judged.
  std::vector<std::string> damaged_rows;
};
// Reads the whole log (blocking, on the main database); fails only when the
// database cannot be read.
Result<UncertainRemoteChanges> load_uncertain_remote_changes();

}  // namespace zarp::calendar
