/*
 * Reads the active owner's workspace and gives it out as a struct or as JSON. The plain readers
 * work inside whatever transaction the caller has open; the run functions open a deferred one
 * around them, so owner, queue state and document come from the same moment. A caller that already
 * knows the current generation gets a short answer without the queue state.
 */
#include "zarp/cloud_workspace/workspace_state.h"

#include "zarp/cloud_workspace/owner_state.h"
#include "zarp/cloud_workspace/queue_reader.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/main_database.h"

namespace zarp::cloud_workspace {

Json cloud_workspace_state_json(const CloudWorkspaceState& s) {
  Json out = Json::object();
  out["owner"] = s.owner;
  out["generation"] = s.generation;
  // State, document and error are written as null when absent, whereas stateUnchanged and notice
  // are left out entirely.
  out["state"] = s.state ? *s.state : Json(nullptr);
  out["document"] = s.document ? *s.document : Json(nullptr);
  out["error"] = s.error ? Json(*s.error) : Json(nullptr);
  if (s.state_unchanged) out["stateUnchanged"] = *s.state_unchanged;
  if (s.notice) out["notice"] = *s.notice;
  return out;
}

std::string write_cloud_workspace_state(const CloudWorkspaceState& state) {
  return dump_json(cloud_workspace_state_json(state));
}

Result<CloudWorkspaceState> read_cloud_workspace(db::sqlite::Connection& conn) {
  const ActiveOwnerState owner = ZARP_TRY(read_active_owner_state(conn));
  CloudWorkspaceState out;
  // An owner without a header row is no failure: its state stays empty and the rest is still
  // filled in.
  if (owner.has_header) out.state = ZARP_TRY(read_queue_state(conn, owner.owner));
  out.owner = owner.owner;
  out.generation = decimal_text(owner.generation);
  out.error = owner.message;
  out.notice = owner.notice;
  return out;
}

Result<CloudWorkspaceState> read_cloud_workspace_with_document(db::sqlite::Connection& conn) {
  CloudWorkspaceState out = ZARP_TRY(read_cloud_workspace(conn));
  out.document = ZARP_TRY(db::document_load_rows(conn));
  return out;
}

Result<CloudWorkspaceState> run_cloud_metadata(db::sqlite::Connection& conn,
                                               const std::optional<std::string>& known_generation) {
  // Both reads below must see one version of the database; otherwise a switch between them could
  // pair one owner's check with another's data. A deferred transaction takes no write lock up
  // front.
  auto tx = ZARP_TRY(conn.begin(db::sqlite::BeginKind::deferred));
  std::optional<CloudWorkspaceState> answer;
  if (known_generation) {
    const ActiveOwnerState owner = ZARP_TRY(read_active_owner_state(conn));
    // With generation 5 and a known "5", the answer has stateUnchanged true and a null state. The
    // comparison is textual, so "05" leads to the full read.
    if (decimal_text(owner.generation) == *known_generation)
      answer = CloudWorkspaceState{owner.owner, *known_generation, std::nullopt, std::nullopt, owner.message,
                                   true,        owner.notice};
  }
  if (!answer) answer = ZARP_TRY(read_cloud_workspace(conn));
  ZARP_TRY_STATUS(tx.commit());
  return std::move(*answer);
}

Result<CloudWorkspaceState> run_cloud_snapshot(db::sqlite::Connection& conn) {
  auto tx = ZARP_TRY(conn.begin(db::sqlite::BeginKind::deferred));
  CloudWorkspaceState answer = ZARP_TRY(read_cloud_workspace_with_document(conn));
  ZARP_TRY_STATUS(tx.commit());
  return answer;
}

Result<CloudWorkspaceState> run_cloud_metadata(const std::optional<std::string>& known_generation) {
  auto conn = ZARP_TRY(db::db_open());
  return run_cloud_metadata(conn, known_generation);
}

Result<CloudWorkspaceState> run_cloud_snapshot() {
  auto conn = ZARP_TRY(db::db_open());
  return run_cloud_snapshot(conn);
}

}  // namespace zarp::cloud_workspace
