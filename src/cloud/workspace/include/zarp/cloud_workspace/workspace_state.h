// The answer of the cloud workspace commands (CloudWorkspaceState) and the
// bodies of cloud_metadata and cloud_snapshot, read from the queue rows.
#pragma once

#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::cloud_workspace {

struct CloudWorkspaceState {
  std::string owner;
  std::string generation;
  std::optional<Json> state;
  std::optional<Json> document;
  std::optional<std::string> error;
  std::optional<bool> state_unchanged;
  std::optional<Json> notice;
};

// {"owner","generation","state","document","error"[,"stateUnchanged"][,"notice"]}
Json cloud_workspace_state_json(const CloudWorkspaceState& state);
std::string write_cloud_workspace_state(const CloudWorkspaceState& state);

// The active owner's state without the document, and with it.
Result<CloudWorkspaceState> read_cloud_workspace(db::sqlite::Connection& conn);
Result<CloudWorkspaceState> read_cloud_workspace_with_document(db::sqlite::Connection& conn);

// Blocking bodies; each reads in one deferred transaction.
Result<CloudWorkspaceState> run_cloud_metadata(db::sqlite::Connection& conn,
                                               const std::optional<std::string>& known_generation);
Result<CloudWorkspaceState> run_cloud_snapshot(db::sqlite::Connection& conn);
// The same on a new connection to the main database.
Result<CloudWorkspaceState> run_cloud_metadata(const std::optional<std::string>& known_generation);
Result<CloudWorkspaceState> run_cloud_snapshot();

}  // namespace zarp::cloud_workspace
