// Applying the front end's cloud projection of the workspace document to the
// active owner's change queue, inside the transaction of a save.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/cloud_queue/entity_record.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::cloud_workspace {

namespace errors {
inline constexpr const char* kProjectionMissing = "Cloud projection missing for an active account";
inline constexpr const char* kMissingUpserts = "Missing cloud upserts";
inline constexpr const char* kMissingRemovals = "Missing cloud removals";
inline constexpr const char* kMissingHold = "Missing cloud workspace hold";
inline constexpr const char* kDuplicateEntity = "Duplicate cloud entity";
inline constexpr const char* kMissingRecords = "Missing cloud records";
inline constexpr const char* kInvalidEntityType = "Invalid cloud entity type";
inline constexpr const char* kInvalidEntityId = "Invalid cloud entity ID";
inline constexpr const char* kInvalidProjection = "Invalid cloud projection";
inline constexpr const char* kMissingHeld = "Missing cloud held records";
inline constexpr const char* kInvalidHeldKey = "Invalid cloud held key";
inline constexpr const char* kEntryMissing = "Cloud queue entry missing";
}  // namespace errors

struct ProjectionInput {
  enum class Form { none, full, delta };
  Form form = Form::none;
  Json value;
};

// What a save answers (DocumentSaveResult).
struct ProjectionResult {
  std::string owner;
  std::string previous;
  std::string generation;
  Json rows = Json::array();  // {"entry": parts or null, "key": record key}
};
Json save_result_json(const ProjectionResult& result);

struct ParsedProjection {
  std::map<std::string, Json> records;  // by record key
  std::set<std::string> held;
  bool hold_workspace = false;
  Json block_format;  // null: none
};

struct HeaderCheck {
  Json in_flight;  // null when the header keeps none
  bool has_block_format = false;
};

Result<ProjectionResult> apply_cloud_projection(db::sqlite::Connection& conn, const ProjectionInput& input,
                                                const std::optional<std::string>& expected_owner,
                                                const std::optional<std::string>& cloud_error);
// The same with a given save time, for tests.
Result<ProjectionResult> apply_cloud_projection(db::sqlite::Connection& conn, const ProjectionInput& input,
                                                const std::optional<std::string>& expected_owner,
                                                const std::optional<std::string>& cloud_error, std::int64_t save_time);

Result<ParsedProjection> parse_cloud_projection(const Json& projection);
Result<std::string> check_projected_record(const Json& record);
std::string make_record_key(std::string_view kind, std::string_view id);
bool is_workspace_kind(std::string_view kind);
bool is_held(const std::set<std::string>& held, bool hold_workspace, const std::string& key, std::string_view kind);
Result<HeaderCheck> check_queue_header(db::sqlite::Connection& conn, const std::string& owner,
                                       const Json& block_format);
// Success tells whether the stored value is present.
Result<bool> compare_block_format(const Json& expected, const Json& stored);
std::map<std::string, Json> index_in_flight_mutations(const Json& in_flight);
// Gives the record its new desired part and pending change; true when changed.
bool set_desired_part(cloud_queue::CloudQueueEntity& record, const Json* mutation, bool hold, const Json* projected,
                      std::optional<std::int64_t> time);

}  // namespace zarp::cloud_workspace
