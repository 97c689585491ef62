// Writing a document patch into the rows: only the rows it names change.
#pragma once

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::document {

// Runs inside the caller's transaction; commits nothing.
Status apply_document_patch(db::sqlite::Connection& conn, const Json& patch);

}  // namespace zarp::document
