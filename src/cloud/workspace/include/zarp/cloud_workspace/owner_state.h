// Where the active owner's change queue stands, and the small column readers
// that every queue reader shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zarp/base/failure_codes.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::cloud_workspace {

namespace errors {
inline constexpr FailureCode kFormatUnsupported = FailureCode::cloud_queue_format_unsupported;
inline constexpr const char* kQueueMissing = "Cloud queue missing for account";
}  // namespace errors

struct ActiveOwnerState {
  std::string owner;
  std::int64_t generation = 0;
  std::optional<std::string> message;  // the blocking problem, else the recorded error
  FailureKind blocking_kind;           // the kind of the message while blocked
  std::optional<Json> notice;
  bool has_header = false;  // a header row exists and the queue is not blocked
  bool blocked = false;     // format above 3, or a problem while no header exists
};

// Inside the caller's transaction. An owner without a meta row gets its queue
// prepared (its older copy migrated) once.
Result<ActiveOwnerState> read_active_owner_state(db::sqlite::Connection& conn);
// Migrates the owner's older queue copy; in the caller's transaction when one
// is open, else in one of its own.
Status prepare_owner_queue(db::sqlite::Connection& conn, const std::string& owner);

std::string decimal_text(std::int64_t value);

// INTEGER as a JSON integer, finite REAL as a JSON number; nothing otherwise.
std::optional<Json> sql_number_value(const db::sqlite::Value& value);
// NULL and the text "null" give nothing; other texts must be JSON.
Result<std::optional<Json>> parse_json_column(const std::optional<std::string>& text);
// As parse_json_column, except that "null" gives the JSON null.
Result<std::optional<Json>> parse_json_text(const std::optional<std::string>& text);

}  // namespace zarp::cloud_workspace
