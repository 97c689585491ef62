// The blocking bodies of document_load, document_save and document_patch:
// each holds one transaction of the main database, so the rows and the
// active owner's change queue never disagree.
#pragma once

#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/cloud_workspace/projection.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::document {

namespace errors {
inline constexpr const char* kProjectionAndDelta = "Cloud projection and delta are exclusive";
}  // namespace errors

using DocumentSaveResult = cloud_workspace::ProjectionResult;

// The stored document, or nothing when none is stored.
Result<std::optional<Json>> run_document_load(db::sqlite::Connection& conn);
Result<DocumentSaveResult> run_document_save(db::sqlite::Connection& conn, const Json& document,
                                             const std::optional<std::string>& expected_owner,
                                             const std::optional<Json>& cloud_projection,
                                             const std::optional<std::string>& cloud_error);
Result<DocumentSaveResult> run_document_patch(db::sqlite::Connection& conn, const Json& patch,
                                              const std::optional<std::string>& expected_owner,
                                              const std::optional<Json>& cloud_projection,
                                              const std::optional<Json>& cloud_delta,
                                              const std::optional<std::string>& cloud_error);

// The same on a new connection to the main database (opened and migrated on
// the first use in the process); the writes schedule the replica push.
Result<std::optional<Json>> run_document_load();
Result<DocumentSaveResult> run_document_save(const Json& document, const std::optional<std::string>& expected_owner,
                                             const std::optional<Json>& cloud_projection,
                                             const std::optional<std::string>& cloud_error);
Result<DocumentSaveResult> run_document_patch(const Json& patch, const std::optional<std::string>& expected_owner,
                                              const std::optional<Json>& cloud_projection,
                                              const std::optional<Json>& cloud_delta,
                                              const std::optional<std::string>& cloud_error);

}  // namespace zarp::document
