#include "zarp/search_index/compaction.h"

#include <system_error>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/search_index/errors.h"

namespace zarp::search_index {

namespace fs = std::filesystem;

namespace {

// Opens the shards' writers on the index's folder again and starts the
// transactions that changes wait in (account_index.h).
void reopen_writer(AccountIndex& index) {
  if (!index.writer_open) {
    for (std::size_t shard = 0; shard < index.shards.size(); ++shard) {
      index.shards[shard].writer =
          Xapian::WritableDatabase(shard_folder(index.folder, shard).string(), Xapian::DB_OPEN);
      index.shards[shard].in_transaction = false;
    }
    index.writer_open = true;
  }
  for (IndexShard& shard : index.shards) {
    if (shard.in_transaction) continue;
    shard.writer.begin_transaction(false);
    shard.in_transaction = true;
  }
}

bool waiting_changes(const AccountIndex& index) {
  for (const IndexShard& shard : index.shards)
    if (!shard.uncommitted.empty() || shard.requeue_needed) return true;
  return false;
}

// The committed shards, each compacted into its folder under `compacting`
// (document ids kept, so the combined ids stay too), and the stub beside them.
void write_compact_copy(AccountIndex& index, const fs::path& compacting) {
  for (std::size_t shard = 0; shard < index.shards.size(); ++shard)
    Xapian::Database(shard_folder(index.folder, shard).string())
        .compact(shard_folder(compacting, shard).string(), Xapian::DBCOMPACT_NO_RENUMBER);
}

Status reopened(AccountIndex& index, Status outcome) {
  try {
    reopen_writer(index);
  } catch (const Xapian::Error& e) {
    // An index that cannot be opened again is built again empty.
    return fail(kinds::kDamaged, engine_failure(e).text);
  }
  return outcome;
}

}  // namespace

fs::path compacting_folder(const fs::path& folder) { return fs::path(folder.string() + ".compacting"); }
fs::path replaced_folder(const fs::path& folder) { return fs::path(folder.string() + ".replaced"); }

void finish_interrupted_compaction(const fs::path& folder) {
  std::error_code ec;
  const fs::path replaced = replaced_folder(folder);
  if (!fs::exists(folder, ec) && fs::is_directory(replaced, ec)) fs::rename(replaced, folder, ec);
  fs::remove_all(replaced, ec);
  fs::remove_all(compacting_folder(folder), ec);
}

Status compact_index(AccountIndex& index) {
  std::lock_guard writer(index.writer_mutex);
  // Changes arrived meanwhile: they are committed first, and the compaction
  // waits for the next quiet moment.
  if (waiting_changes(index) || !index.writer_open) return ok();
  const fs::path compacting = compacting_folder(index.folder);
  const fs::path replaced = replaced_folder(index.folder);
  std::error_code ec;
  fs::remove_all(compacting, ec);
  fs::remove_all(replaced, ec);
  int err = 0;
  if (!ensure_private_dir(compacting, &err).ok()) return fail(errors::prefixed(os_error_text(err)));
  if (Status stub = write_shard_stub(compacting); !stub.ok()) {
    fs::remove_all(compacting, ec);
    return fail(errors::prefixed(stub.error()));
  }
  try {
    // The transactions are empty: everything applied has been committed.
    for (IndexShard& shard : index.shards) {
      shard.writer.cancel_transaction();
      shard.in_transaction = false;
    }
    write_compact_copy(index, compacting);
    for (IndexShard& shard : index.shards) shard.writer.close();
    index.writer_open = false;
  } catch (const Xapian::Error& e) {
    Failure failure = engine_failure(e);
    fs::remove_all(compacting, ec);
    return reopened(index, failure);
  }
  // Searchers already open keep reading the files they have open.
  std::unique_lock<std::shared_mutex> opens_held = index.reader.hold_opens();
  fs::rename(index.folder, replaced, ec);
  if (ec) {
    fs::remove_all(compacting, ec);
    return reopened(index, fail(errors::prefixed(ec.message())));
  }
  fs::rename(compacting, index.folder, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::rename(replaced, index.folder, ec);
    fs::remove_all(compacting, ec);
    return reopened(index, fail(errors::prefixed(reason)));
  }
  opens_held.unlock();
  ZARP_TRY_STATUS(reopened(index, ok()));
  fs::remove_all(replaced, ec);
  index.lowered_texts.clear();
  index.reader.reload();
  index.changes_since_compaction = 0;
  index.compactions.fetch_add(1);
  return ok();
}

}  // namespace zarp::search_index
