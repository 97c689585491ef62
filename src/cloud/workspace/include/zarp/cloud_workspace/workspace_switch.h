// Making another owner's workspace the active one: the current document is
// archived in its owner's cloud_workspaces row and the target's archived,
// imported or blank document takes its place, in one transaction.
#pragma once

#include <optional>
#include <string>

#include "zarp/base/failure_codes.h"
#include "zarp/cloud_workspace/workspace_state.h"
#include "zarp/db/sqlite/connection.h"
#include "zarp/durable_store/durable_store.h"

namespace zarp::cloud_workspace {

namespace errors {
inline constexpr const char* kInvalidAccount = "Invalid cloud account";
inline constexpr const char* kLocalQueue = "Local workspace cannot have a cloud queue";
inline constexpr FailureCode kWorkspaceBusy = FailureCode::cloud_workspace_busy;
inline constexpr FailureCode kImportNotAllowed = FailureCode::cloud_import_not_allowed;
}  // namespace errors

inline constexpr const char* kLocalOwner = "local";

struct WorkspaceSwitchRequest {
  std::string expected_owner;
  std::string expected_generation;  // decimal text, compared as text
  std::string target;
  std::optional<Json> projection;  // the initial queue of an account without a workspace row
  bool import_local = false;
};

// Holds the durable store's lock for the whole switch and advances its epoch
// before committing.
Result<CloudWorkspaceState> switch_workspace_owner(db::sqlite::Connection& conn, const WorkspaceSwitchRequest& request,
                                                   durable::DurableStore& durable_store);
Result<CloudWorkspaceState> switch_workspace_owner(db::sqlite::Connection& conn, const WorkspaceSwitchRequest& request);

bool workspace_is_busy(const Json& document);
Json blank_workspace_document(const std::optional<Json>& current);
Json choose_owner_document(const std::optional<Json>& archived, bool import_local, const std::optional<Json>& current,
                           const Json& blank);

// Rewrites the owner's older queue copy from its rows when it is marked stale.
Status refresh_older_copy(db::sqlite::Connection& conn, const std::string& owner);
// The same for the active owner, in a transaction of its own on a new
// connection to the main database: the last step of the queue at exit.
Status cloud_queue_exit_refresh();

}  // namespace zarp::cloud_workspace
