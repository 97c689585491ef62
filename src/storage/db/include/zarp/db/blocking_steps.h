// How calendar provider bodies, which run on threads of the blocking pool,
// run a database operation, and the remote synchronisation step that follows
// a change of cached rows.
//
// SQLite's C API is synchronous, so a database operation needs no runtime of
// its own: db_block_on runs it to its end on the calling blocking thread and
// hands back its value or failure text unchanged. Never call it from an
// asynchronous worker of the command runtime: it would hold that worker for
// the whole operation.
#pragma once

#include <type_traits>
#include <utility>

#include "zarp/db/main_database.h"

namespace zarp::db {

template <typename Operation>
auto db_block_on(Operation&& operation) -> std::invoke_result_t<Operation&&> {
  return std::forward<Operation>(operation)();
}

// After a window replace or a cached event write: pushes the local changes to
// a remote copy of the main database and pulls its changes, ignoring every
// failure. Without a remote copy (the only kind this system opens), or with a
// poisoned handle lock, it returns at once.
inline void sync_remote_database() { db_sync_remote(); }

}  // namespace zarp::db
