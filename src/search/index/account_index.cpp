#include "zarp/search_index/account_index.h"

#include "text_store.h"
#include "zarp/search_index/compaction.h"
#include "zarp/search_index/errors.h"

namespace zarp::search_index {

namespace {
// Idle searchers kept for the next queries; more are opened when needed.
constexpr size_t kMaxIdleSearchers = 8;
}  // namespace

void commit_signal_notify(CommitSignal& signal, bool mark_dirty, bool shut_down) {
  {
    std::lock_guard lock(signal.mutex);
    if (mark_dirty) signal.dirty = true;
    if (shut_down) signal.shutdown = true;
  }
  signal.wake.notify_all();
}

bool is_damage(const Xapian::Error& error) {
  // Xapian's errors carry no virtual functions: the handled exception, thrown
  // again, tells its type.
  try {
    throw;
  } catch (const Xapian::DatabaseCorruptError&) {
    return true;
  } catch (const Xapian::DatabaseOpeningError&) {
    // Files that are not an index, or not there: what a failed open wipes too.
    return true;
  } catch (const Xapian::DatabaseLockError&) {
  } catch (const Xapian::DatabaseModifiedError&) {
  } catch (const Xapian::DatabaseClosedError&) {
  } catch (const Xapian::DatabaseCreateError&) {
  } catch (const Xapian::DatabaseError&) {
    // What remains ("EOF reading block …") is damage unless the system
    // reported an error of its own.
    return error.get_error_string() == nullptr;
  } catch (...) {}
  return false;
}

Failure engine_failure(const Xapian::Error& error) {
  const std::string text = errors::prefixed(error.get_description());
  return is_damage(error) ? fail(kinds::kDamaged, text) : fail(text);
}

void close_damaged_index(AccountIndex& index) {
  commit_signal_notify(*index.signal, false, true);
  {
    std::lock_guard writer(index.writer_mutex);
    for (IndexShard& shard : index.shards) {
      try {
        shard.writer.close();
      } catch (const Xapian::Error&) {
        // Closing a damaged writer may fail; it is dropped all the same.
      }
      shard.in_transaction = false;
      shard.uncommitted.clear();
      shard.requeue_needed = false;
    }
    index.writer_open = false;
  }
  index.reader.reload();
}

IndexReader::IndexReader(std::filesystem::path folder, std::size_t shard_count)
    : folder_(std::move(folder)), shard_count_(shard_count) {}

IndexReader::Searcher::~Searcher() {
  if (db_) reader_->give_back(std::move(db_), generation_);
}

std::vector<IndexReader::Searcher> IndexReader::searchers(std::size_t count) {
  for (;;) {
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      generation = generation_;
    }
    std::vector<Searcher> lent;
    lent.reserve(count);
    for (std::size_t i = 0; i < count; ++i) lent.push_back(searcher());
    // A reload while they were lent: some may read an older commit.
    std::lock_guard lock(mutex_);
    if (generation == generation_) return lent;
  }
}

IndexReader::Searcher IndexReader::searcher() {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
    if (!idle_.empty()) {
      auto db = std::move(idle_.back().db);
      idle_.pop_back();
      return Searcher(*this, std::move(db), generation);
    }
  }
  // Opening reads the tables of the revision the version file named: two
  // commits in the meantime may have overwritten them, and the open is
  // tried again as a read is.
  return Searcher(*this, with_tries([this](int) { return std::optional(open_newest()); }), generation);
}

std::unique_ptr<OpenIndex> IndexReader::open_newest() {
  // New database objects read the newest commit. The shards are opened one
  // by one, as the folder's stub would open them, and joined: the joined
  // handle shares each shard's open tables.
  std::shared_lock opening(opening_);
  auto open = std::make_unique<OpenIndex>();
  for (std::size_t shard = 0; shard < shard_count_; ++shard) {
    const std::filesystem::path folder = shard_folder(folder_, shard);
    open->shards.emplace_back(folder.string());
    open->all.add_database(open->shards.back());
    open->text_stores.push_back(detail::TextStore::open(folder, open->shards.back()));
  }
  return open;
}

void IndexReader::reload() {
  std::vector<Idle> older;
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    older.swap(idle_);
  }
  // `older` closes here, outside the lock.
}

void IndexReader::give_back(std::unique_ptr<OpenIndex> db, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  // A searcher lent before the last reload still reads an older commit: it is dropped.
  if (generation == generation_ && idle_.size() < kMaxIdleSearchers) idle_.push_back({std::move(db), generation});
}

AccountIndex::AccountIndex(std::filesystem::path folder_path, std::vector<Xapian::WritableDatabase> writers,
                           std::map<std::string, std::string> known_fingerprints)
    : folder(std::move(folder_path)),
      reader(folder, writers.size()),
      known(std::move(known_fingerprints)),
      compact_after(kCompactAfter) {
  // Every change waits in an open transaction, so that Xapian's own
  // automatic flushes never commit it before the commit thread does.
  shards.resize(writers.size());
  std::vector<Xapian::doccount> known_in_shard(writers.size(), 0);
  for (const auto& [key, fingerprint] : known) ++known_in_shard[shard_of(key, writers.size())];
  for (std::size_t i = 0; i < writers.size(); ++i) {
    shards[i].writer = std::move(writers[i]);
    // A document without a key or fingerprint value is missing from `known`.
    shards[i].keys_known = shards[i].writer.get_doccount() == known_in_shard[i];
    shards[i].writer.begin_transaction(false);
    shards[i].in_transaction = true;
  }
}

void stop_commit_thread(AccountIndex& index) {
  commit_signal_notify(*index.signal, false, true);
  if (index.commit_thread.joinable() && index.commit_thread.get_id() != std::this_thread::get_id())
    index.commit_thread.join();
}

AccountIndex::~AccountIndex() {
  stop_commit_thread(*this);
  // The commit thread releases the last reference itself when the registry
  // let go of the index during its pass.
  if (commit_thread.joinable()) commit_thread.detach();
  for (IndexShard& shard : shards) {
    try {
      if (shard.in_transaction) shard.writer.cancel_transaction();
    } catch (const Xapian::Error&) {
      // Closing drops what is left anyway.
    }
  }
}

IndexFigures index_figures(AccountIndex& index) {
  IndexFigures figures;
  figures.documents = index.reader.read([](Xapian::Database& db) { return db.get_doccount(); });
  {
    std::lock_guard lock(index.known_mutex);
    figures.known = index.known.size();
  }
  figures.pending = index.completed.load() < index.requested.load();
  return figures;
}

}  // namespace zarp::search_index
