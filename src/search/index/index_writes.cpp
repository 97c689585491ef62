#include "zarp/search_index/index_writes.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "document_form.h"
#include "zarp/runtime/contained.h"
#include "zarp/search_index/compaction.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/text_stores.h"

namespace zarp::search_index {

namespace {

void raise_to(std::atomic<std::uint64_t>& counter, std::uint64_t value) {
  std::uint64_t current = counter.load();
  while (current < value && !counter.compare_exchange_weak(current, value)) {}
}

void queue_removal(IndexShard& shard, const std::string& key) {
  shard.writer.delete_document(detail::key_term(key));
  shard.uncommitted.push_back({key, std::nullopt});
  ++shard.unflushed;
}

// Deletes the key's documents (unless it has none), then adds the item's
// document; the journal entry becomes an upsert only once the add went
// through, and the journal deletes the key's documents whenever it is
// applied again.
void queue_upsert(IndexShard& shard, const SearchItem& item, Xapian::docid docid, const Xapian::Document& doc,
                  bool may_have_documents) {
  if (may_have_documents) queue_removal(shard, item.key);
  else shard.uncommitted.push_back({item.key, std::nullopt});
  shard.writer.replace_document(docid, doc);
  shard.uncommitted.back().item = item;
  shard.uncommitted.back().docid = docid;
  ++shard.unflushed;
}

// Puts everything applied to the shard since its last commit into a fresh
// transaction again, after Xapian dropped it with a failed commit. Writer
// lock held.
Status requeue_uncommitted(IndexShard& shard) {
  try {
    if (shard.in_transaction) shard.writer.cancel_transaction();
    shard.in_transaction = false;
    shard.writer.begin_transaction(false);
    shard.in_transaction = true;
    for (const UncommittedChange& change : shard.uncommitted) {
      shard.writer.delete_document(detail::key_term(change.key));
      if (change.item) shard.writer.replace_document(change.docid, detail::document_of(*change.item));
    }
    return ok();
  } catch (const Xapian::Error& e) {
    return engine_failure(e);
  }
}

// Anything but the engine's failures (no memory) ends a shard's part of the
// work as a failure too, never the process.
template <typename Work>
Status contained_status(Work&& work) {
  return runtime::catch_everything(std::forward<Work>(work),
                                   [] { return Status(fail(errors::prefixed(runtime::current_exception_text()))); });
}

// A batch's upserts and removals sorted by shard, each in its order.
// Upserts carry their document id in the shard, given in batch order.
struct ShardBatch {
  std::vector<const std::string*> removals;
  std::vector<std::pair<const SearchItem*, Xapian::docid>> upserts;
};

std::vector<ShardBatch> split_by_shard(const std::vector<SearchItem>& upserts, const std::vector<std::string>& removals,
                                       std::size_t shards, Xapian::docid& last_docid) {
  std::vector<ShardBatch> batches(shards);
  for (const std::string& key : removals) batches[shard_of(key, shards)].removals.push_back(&key);
  for (const SearchItem& item : upserts) {
    const std::size_t shard = shard_of(item.key, shards);
    const Xapian::docid id = next_docid_in_shard(last_docid, shard, shards);
    last_docid = combined_docid(id, shard, shards);
    batches[shard].upserts.push_back({&item, id});
  }
  return batches;
}

// Tells `progress` how many upserts of the whole batch are queued, on the
// applying caller's thread while the shards' threads write: after every
// kProgressStep, and once more when all are.
class ProgressCount {
 public:
  ProgressCount(std::size_t total, const ApplyProgress& progress) : total_(total), progress_(progress) {}

  void queued_one() {
    std::lock_guard lock(mutex_);
    if (++queued_ % kProgressStep == 0 || queued_ == total_) changed_.notify_one();
  }
  void shard_done() {
    std::lock_guard lock(mutex_);
    ++done_;
    changed_.notify_one();
  }
  // Reports until `shards` shards are done.
  void report_until_done(std::size_t shards) {
    std::size_t reported = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return done_ == shards || queued_ >= reported + kProgressStep; });
      const std::size_t queued = queued_;
      const bool finished = done_ == shards;
      lock.unlock();
      while (reported + kProgressStep <= queued && reported + kProgressStep < total_) {
        reported += kProgressStep;
        progress_(reported, total_);
      }
      if (queued == total_ && reported < total_) {
        reported = total_;
        progress_(total_, total_);
      }
      if (finished) return;
      lock.lock();
    }
  }

 private:
  const std::size_t total_;
  const ApplyProgress& progress_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t queued_ = 0;
  std::size_t done_ = 0;
};

// Builds one shard's documents of a batch, in order. For a batch written in
// parallel they are built on a thread of their own a few ahead of the shard's
// writer, and go back there to be freed once written: building a document
// (its grams, the map of its terms) was about a fifth of a shard's work, and
// a document freed on another thread than the one that allocated it cost
// about half as much again. Otherwise (or when no thread could be started)
// the writing thread builds each when it asks for it.
class DocumentBuilder {
 public:
  DocumentBuilder(const ShardBatch& batch, bool on_own_thread) : batch_(batch) {
    if (!on_own_thread || batch_.upserts.size() < 2) return;
    try {
      thread_ = runtime::start_thread("index-build", [this] { run(); });
    } catch (const std::system_error&) {}
  }
  ~DocumentBuilder() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  DocumentBuilder(const DocumentBuilder&) = delete;
  DocumentBuilder& operator=(const DocumentBuilder&) = delete;

  // The document of the next upsert; throws what building it threw.
  std::unique_ptr<Xapian::Document> next() {
    if (!thread_.joinable()) return build(taken_++);
    std::unique_lock lock(mutex_);
    if (built_.empty() && !failure_) {
      writer_waiting_ = true;
      changed_.wait(lock, [&] { return !built_.empty() || failure_; });
      writer_waiting_ = false;
    }
    if (built_.empty()) std::rethrow_exception(failure_);
    std::unique_ptr<Xapian::Document> doc = std::move(built_.front());
    built_.pop_front();
    const bool refill = built_.size() == kRefillAt;
    lock.unlock();
    if (refill) changed_.notify_all();
    return doc;
  }
  // Takes a written document back, to be freed where it was built the next
  // time that thread wakes.
  void written(std::unique_ptr<Xapian::Document> doc) {
    if (!thread_.joinable()) return;
    std::lock_guard lock(mutex_);
    written_.push_back(std::move(doc));
  }

 private:
  // Documents built and not yet taken: enough to keep the writer busy, few
  // enough to stay in the caches. A full thread sleeps until the writer has
  // taken half of them: waking it for each one put a wake-up (a system call)
  // on the writer's path for every document.
  static constexpr std::size_t kAhead = 16;
  static constexpr std::size_t kRefillAt = kAhead / 2;

  std::unique_ptr<Xapian::Document> build(std::size_t upsert) const {
    return std::make_unique<Xapian::Document>(detail::document_of(*batch_.upserts[upsert].first));
  }

  // The thread: builds until kAhead documents wait to be taken, then sleeps
  // until the writer has taken half of them or it is told to stop; frees
  // what was written whenever it is awake.
  void run() {
    std::size_t next_upsert = 0;
    std::unique_lock lock(mutex_);
    const auto more_to_build = [&] { return !failure_ && next_upsert < batch_.upserts.size(); };
    for (;;) {
      while (!stopping_ && more_to_build() && built_.size() < kAhead) {
        free_written(lock);
        lock.unlock();
        std::unique_ptr<Xapian::Document> doc;
        std::exception_ptr failure;
        try {
          doc = build(next_upsert);
        } catch (...) {
          failure = std::current_exception();
        }
        lock.lock();
        ++next_upsert;
        if (doc) built_.push_back(std::move(doc));
        else failure_ = failure;
        if (writer_waiting_ || failure_) changed_.notify_all();
      }
      free_written(lock);
      if (stopping_) return;
      changed_.wait(lock, [&] { return stopping_ || (more_to_build() && built_.size() <= kRefillAt); });
    }
  }

  // Frees the written documents outside the lock; `lock` is held again after.
  void free_written(std::unique_lock<std::mutex>& lock) {
    if (written_.empty()) return;
    std::vector<std::unique_ptr<Xapian::Document>> to_free;
    to_free.swap(written_);
    lock.unlock();
    to_free.clear();
    lock.lock();
  }

  const ShardBatch& batch_;
  std::size_t taken_ = 0;  // upserts built by next() itself, without the thread
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Xapian::Document>> built_;
  std::vector<std::unique_ptr<Xapian::Document>> written_;
  std::exception_ptr failure_;
  bool writer_waiting_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Moves the shard's new postings from Xapian's maps into its tables, inside
// the open transaction. A writer's list of all terms must show the postings
// not yet flushed, so opening it makes the writer flush them first.
void flush_postings(IndexShard& shard) {
  (void)shard.writer.allterms_begin();
  shard.unflushed = 0;
}

// Writes one shard's part of a batch: its removals, then its upserts, and
// flushes its postings after them when `flush`. `applied` counts the upserts
// that went through; `known` is the index's (read with the writer lock held).
// With `count`, the batch is written in parallel: each queued upsert is
// counted, and the documents are built on a thread of their own. A failure
// leaves the shard to start over at its next commit from what was applied
// before.
Status apply_to_shard(IndexShard& shard, const ShardBatch& batch, const std::map<std::string, std::string>& known,
                      bool flush, std::size_t& applied, ProgressCount* count) {
  return contained_status([&]() -> Status {
    try {
      for (const std::string* key : batch.removals) queue_removal(shard, *key);
      // Keys upserted earlier in this batch: their documents are not in
      // `known` yet.
      std::unordered_set<std::string_view> upserted;
      const auto may_have_documents = [&](const std::string& key) {
        const bool earlier = !upserted.insert(key).second;
        return earlier || !shard.keys_known || shard.requeue_needed || known.contains(key);
      };
      DocumentBuilder documents(batch, count != nullptr);
      for (const auto& [item, docid] : batch.upserts) {
        std::unique_ptr<Xapian::Document> doc = documents.next();
        queue_upsert(shard, *item, docid, *doc, may_have_documents(item->key));
        documents.written(std::move(doc));
        ++applied;
        if (count) count->queued_one();
        // A large batch flushes on the way too, each shard at its own pace.
        if (shard.unflushed >= 2 * kFlushAfter) flush_postings(shard);
      }
      if (flush && shard.unflushed > 0) flush_postings(shard);
      return ok();
    } catch (const Xapian::Error& e) {
      // The writer may hold part of the failed operation.
      shard.requeue_needed = true;
      return engine_failure(e);
    }
  });
}

// Whether this batch ends with a flush of every shard: when the shards hold
// kFlushAfter changes each, on average, with the batch. All flush at the end
// of the same batch, so that no shard's flush keeps the others waiting there.
bool flush_due(const AccountIndex& index, std::size_t batch_changes) {
  std::size_t unflushed = batch_changes;
  for (const IndexShard& shard : index.shards) unflushed += shard.unflushed;
  return unflushed >= kFlushAfter * index.shards.size();
}

// Small batches stay on the caller's thread: starting threads costs more
// than the writing they would share.
bool worth_parallel(const std::vector<SearchItem>& upserts, const std::vector<std::string>& removals) {
  return upserts.size() + removals.size() >= kParallelFrom;
}

}  // namespace

Status apply_index_changes(AccountIndex& index, const std::vector<SearchItem>& upserts,
                           const std::vector<std::string>& removals, const ApplyProgress& progress) {
  const bool counted = !upserts.empty() || !removals.empty();
  const bool reported = progress && upserts.size() >= kProgressStep;
  {
    std::lock_guard writer(index.writer_mutex);
    if (counted) index.requested.fetch_add(1);
    index.changes_since_compaction += upserts.size() + removals.size();
    const std::size_t shards = index.shards.size();
    const std::vector<ShardBatch> batches = split_by_shard(upserts, removals, shards, index.last_docid);
    const bool flush = flush_due(index, upserts.size() + removals.size());
    std::vector<Status> outcomes(shards, ok());
    std::vector<std::size_t> applied(shards, 0);
    if (worth_parallel(upserts, removals)) {
      ProgressCount count(upserts.size(), progress);
      run_per_shard(
          shards,
          [&](std::size_t shard) {
            outcomes[shard] =
                apply_to_shard(index.shards[shard], batches[shard], index.known, flush, applied[shard], &count);
            count.shard_done();
          },
          [&] {
            if (reported) count.report_until_done(shards);
          });
    } else {
      // Below kParallelFrom, so below kProgressStep too: nothing to report.
      for (std::size_t shard = 0; shard < shards; ++shard) {
        outcomes[shard] =
            apply_to_shard(index.shards[shard], batches[shard], index.known, flush, applied[shard], nullptr);
        if (!outcomes[shard].ok()) break;
      }
    }
    {
      // What each shard applied, in each shard's order: a key's last upsert wins.
      std::lock_guard known(index.known_mutex);
      for (const std::string& key : removals) index.known.erase(key);
      for (std::size_t shard = 0; shard < shards; ++shard)
        for (std::size_t i = 0; i < applied[shard]; ++i) {
          const SearchItem& item = *batches[shard].upserts[i].first;
          index.known[item.key] = item.fingerprint;
        }
    }
    for (const Status& outcome : outcomes)
      if (!outcome.ok()) return outcome;
    std::lock_guard stale(index.stale_mutex);
    if (index.stale)
      for (const SearchItem& item : upserts) index.stale->erase(item.key);
  }
  if (counted) commit_signal_notify(*index.signal, true, false);
  return ok();
}

namespace {

// Commits one shard's transaction and opens the next; on failure what Xapian
// dropped is queued again into a new transaction.
Status commit_shard(IndexShard& shard) {
  return contained_status([&]() -> Status {
    if (shard.requeue_needed) {
      ZARP_TRY_STATUS(requeue_uncommitted(shard));
      shard.requeue_needed = false;
    }
    try {
      if (shard.in_transaction) {
        shard.writer.commit_transaction();
        shard.in_transaction = false;
      }
      shard.writer.commit();
      shard.uncommitted.clear();
      shard.unflushed = 0;
      shard.writer.begin_transaction(false);
      shard.in_transaction = true;
      return ok();
    } catch (const Xapian::Error& e) {
      // Xapian dropped the shard's uncommitted changes with the failed commit.
      Failure failure = engine_failure(e);
      shard.requeue_needed = !requeue_uncommitted(shard).ok();
      return failure;
    }
  });
}

}  // namespace

Status commit_index(AccountIndex& index) {
  std::lock_guard writer(index.writer_mutex);
  const std::uint64_t covered = index.requested.load();
  // Shards with changes commit side by side; each keeps its own failure,
  // so a shard that failed replays only its own changes at the retry.
  std::vector<std::size_t> changed;
  for (std::size_t shard = 0; shard < index.shards.size(); ++shard)
    if (!index.shards[shard].uncommitted.empty() || index.shards[shard].requeue_needed) changed.push_back(shard);
  std::vector<Status> outcomes(changed.size(), ok());
  const auto commit_one = [&](std::size_t i) { outcomes[i] = commit_shard(index.shards[changed[i]]); };
  {
    std::unique_lock<std::shared_mutex> committing = index.reader.lock_for_commit();
    if (changed.size() > 1) {
      run_per_shard(changed.size(), commit_one);
    } else {
      for (std::size_t i = 0; i < changed.size(); ++i) commit_one(i);
    }
  }
  // Damage first: it decides that the index is built again.
  for (const Status& outcome : outcomes)
    if (outcome.is(kinds::kDamaged)) return outcome;
  for (const Status& outcome : outcomes)
    if (!outcome.ok()) return outcome;
  index.reader.reload();
  raise_to(index.completed, covered);
  return ok();
}

namespace {

bool compaction_due(AccountIndex& index) {
  std::lock_guard writer(index.writer_mutex);
  return index.writer_open && index.changes_since_compaction >= index.compact_after;
}

}  // namespace

void start_commit_thread(const std::shared_ptr<AccountIndex>& index) {
  std::weak_ptr<AccountIndex> weak = index;
  std::shared_ptr<CommitSignal> signal = index->signal;
  index->commit_thread =
      runtime::start_thread("search-index-commit", [weak = std::move(weak), signal = std::move(signal)] {
        // Set after a commit that brought the changes since the last
        // compaction to the threshold, or left the text stores behind, and at
        // the start (an index opened with stores missing or behind): the
        // index is tidied once no change has come for a while.
        bool tidy_when_quiet = true;
        for (;;) {
          bool tidy_now = false;
          {
            std::unique_lock lock(signal->mutex);
            const auto woken = [&] { return signal->dirty || signal->shutdown; };
            if (tidy_when_quiet) tidy_now = !signal->wake.wait_for(lock, kCompactionQuiet, woken);
            if (signal->shutdown) return;
            if (!tidy_now) {
              signal->wake.wait(lock, woken);
              if (signal->shutdown) return;
              // Changes arriving during this second only mark dirty again, for one more pass.
              signal->dirty = false;
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
              while (!signal->shutdown && std::chrono::steady_clock::now() < until)
                signal->wake.wait_until(lock, until);
              if (signal->shutdown) return;
            }
          }
          std::shared_ptr<AccountIndex> held = weak.lock();
          if (!held) return;
          if (tidy_now) {
            // A compaction or a store that fails leaves the index as it was;
            // only damage is acted on. A compaction puts folders without
            // stores in place: they are written from the compacted shards.
            tidy_when_quiet = false;
            Status tidied = compaction_due(*held) ? compact_index(*held) : ok();
            if (tidied.ok()) tidied = refresh_text_stores(*held);
            if (tidied.is(kinds::kDamaged) && held->on_damage) return held->on_damage(tidied.failure());
            continue;
          }
          // A failure is retried a second later, for as long as it lasts; a
          // damaged index is built again instead, and this thread ends with it.
          Status committed = commit_index(*held);
          if (committed.is(kinds::kDamaged) && held->on_damage) return held->on_damage(committed.failure());
          if (!committed.ok()) commit_signal_notify(*signal, true, false);
          else tidy_when_quiet = compaction_due(*held) || text_stores_due(*held);
        }
      });
}

}  // namespace zarp::search_index
