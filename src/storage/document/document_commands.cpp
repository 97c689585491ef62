/*
 * Loads, replaces or patches the stored document, each within one database transaction. Each
 * command has a form that works on a given connection and a form that opens the main database and
 * calls the first one. Saving and patching also apply the cloud projection in the same
 * transaction, so the document and the cloud state change together or not at all. The forms that
 * open the database schedule a replica push once the commit has succeeded.
 */
#include "zarp/document/document_commands.h"

#include "zarp/db/document_rows.h"
#include "zarp/db/main_database.h"
#include "zarp/document/document_patch.h"
#include "zarp/document/replica_push.h"

namespace zarp::document {

using cloud_workspace::ProjectionInput;

namespace {

// A full projection takes precedence over a delta, and with neither the default input is returned.
// Callers that accept both refuse the combination beforehand, so the order does not hide a
// conflict.
ProjectionInput projection_input(const std::optional<Json>& full, const std::optional<Json>& delta) {
  if (full) return ProjectionInput{ProjectionInput::Form::full, *full};
  if (delta) return ProjectionInput{ProjectionInput::Form::delta, *delta};
  return ProjectionInput{};
}

}  // namespace

Result<std::optional<Json>> run_document_load(db::sqlite::Connection& conn) {
  // A deferred transaction takes no write lock, yet all reads of the load see the same state even
  // if another connection commits in between.
  auto tx = ZARP_TRY(conn.begin(db::sqlite::BeginKind::deferred));
  auto document = ZARP_TRY(db::document_load_rows(conn));
  ZARP_TRY_STATUS(tx.commit());
  return document;
}

Result<DocumentSaveResult> run_document_save(db::sqlite::Connection& conn, const Json& document,
                                             const std::optional<std::string>& expected_owner,
                                             const std::optional<Json>& cloud_projection,
                                             const std::optional<std::string>& cloud_error) {
  // The default kind takes the write lock right away, so a busy database is reported before any
  // work is done.
  auto tx = ZARP_TRY(conn.begin());
  auto result = ZARP_TRY(cloud_workspace::apply_cloud_projection(conn, projection_input(cloud_projection, std::nullopt),
                                                                 expected_owner, cloud_error));
  // If this step fails, the early return drops the uncommitted transaction, and the projection
  // applied above is rolled back with it.
  ZARP_TRY_STATUS(db::replace_document_rows(conn, document));
  ZARP_TRY_STATUS(tx.commit());
  return result;
}

Result<DocumentSaveResult> run_document_patch(db::sqlite::Connection& conn, const Json& patch,
                                              const std::optional<std::string>& expected_owner,
                                              const std::optional<Json>& cloud_projection,
                                              const std::optional<Json>& cloud_delta,
                                              const std::optional<std::string>& cloud_error) {
  // Refused before the transaction begins, so a contradictory call neither waits for the write
  // lock nor changes anything.
  if (cloud_projection && cloud_delta) return fail(errors::kProjectionAndDelta);
  auto tx = ZARP_TRY(conn.begin());
  auto result = ZARP_TRY(cloud_workspace::apply_cloud_projection(conn, projection_input(cloud_projection, cloud_delta),
                                                                 expected_owner, cloud_error));
  // Works on the rows already stored, whereas the save command replaces them all. A patch that
  // fails also takes back the projection.
  ZARP_TRY_STATUS(apply_document_patch(conn, patch));
  ZARP_TRY_STATUS(tx.commit());
  return result;
}

Result<std::optional<Json>> run_document_load() {
  auto conn = ZARP_TRY(db::db_open());
  return run_document_load(conn);
}

Result<DocumentSaveResult> run_document_save(const Json& document, const std::optional<std::string>& expected_owner,
                                             const std::optional<Json>& cloud_projection,
                                             const std::optional<std::string>& cloud_error) {
  auto conn = ZARP_TRY(db::db_open());
  auto result = ZARP_TRY(run_document_save(conn, document, expected_owner, cloud_projection, cloud_error));
  // Reached only after a successful commit, since each failure above returns early. A push
  // therefore is not scheduled for changes that were rolled back.
  schedule_replica_push();
  return result;
}

Result<DocumentSaveResult> run_document_patch(const Json& patch, const std::optional<std::string>& expected_owner,
                                              const std::optional<Json>& cloud_projection,
                                              const std::optional<Json>& cloud_delta,
                                              const std::optional<std::string>& cloud_error) {
  // The inner form checks this too; testing it here as well avoids opening the database for a call
  // that must be refused.
  if (cloud_projection && cloud_delta) return fail(errors::kProjectionAndDelta);
  auto conn = ZARP_TRY(db::db_open());
  auto result = ZARP_TRY(run_document_patch(conn, patch, expected_owner, cloud_projection, cloud_delta, cloud_error));
  schedule_replica_push();
  return result;
}

}  // namespace zarp::document
