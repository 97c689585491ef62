// One owner's full-text index: the engine's writer and reader, what the index
// believes it holds, and the counters that tell whether every applied change
// has been committed. Shared by the registry, the commands, the agent search
// and the commit thread.
//
// Lock order inside one index: writer, then known fingerprints, then stale
// keys; a holder may skip any of them but never takes an earlier one while
// holding a later one. The commit signal's mutex is taken only without the
// writer lock.
#pragma once

#include <xapian.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/search_index/lowered_text_cache.h"
#include "zarp/search_index/search_item.h"
#include "zarp/search_index/shards.h"

namespace zarp::search_index {

// Wakes the commit thread: `dirty` when something waits to be committed,
// `shutdown` when the index is being released. Neither is ever cleared by a
// notifier; the commit thread clears `dirty` when it starts a pass.
struct CommitSignal {
  std::mutex mutex;
  std::condition_variable wake;
  bool dirty = false;
  bool shutdown = false;
};

void commit_signal_notify(CommitSignal& signal, bool mark_dirty, bool shut_down);

// Whether a failure of the engine says that the index's files are damaged:
// a corrupt table, a block cut short, files that cannot be opened as an
// index. A lock held
// elsewhere, a closed or outdated handle and failures of the machine (a full
// disk, an I/O error: they carry the system's error) are not damage; they may
// pass, and the index is kept. Only inside the catch block that handles
// `error`.
bool is_damage(const Xapian::Error& error);

// "SEARCH_INDEX: " and the engine's text, of kind kinds::kDamaged when the
// failure is damage. Only inside the catch block that handles `error`.
Failure engine_failure(const Xapian::Error& error);

namespace detail {
class TextStore;
}

// One searcher's view of the index: the shards opened as one database, and
// each shard's own handle on the very same open tables (so always at the same
// revision), for readers that walk a shard's value streams by its own ids;
// each shard's text store as it was when the searcher opened (text_stores.h),
// or nothing.
struct OpenIndex {
  Xapian::Database all;
  std::vector<Xapian::Database> shards;
  std::vector<std::shared_ptr<const detail::TextStore>> text_stores;
};

// Point-in-time searchers over the last reloaded commit. Xapian's database
// objects serve one thread at a time, so the reader keeps a few of them and
// lends each to one query; `reload` makes the next loans see the newest commit.
class IndexReader {
 public:
  // `shard_count` shards under `folder` (shards.h).
  IndexReader(std::filesystem::path folder, std::size_t shard_count);

  class Searcher {
   public:
    Searcher(IndexReader& reader, std::unique_ptr<OpenIndex> db, std::uint64_t generation)
        : reader_(&reader), db_(std::move(db)), generation_(generation) {}
    Searcher(Searcher&&) = default;
    Searcher& operator=(Searcher&&) = delete;
    ~Searcher();
    Xapian::Database& db() { return db_->all; }
    OpenIndex& open_index() { return *db_; }
    // After a read that later commits may have spoilt (with_tries): the
    // searcher opens the newest commit afresh. Reopening in place is not
    // enough: a reopen that failed half-way leaves tables that the next
    // reopen of the same commit takes as open.
    void refresh() { db_ = reader_->open_newest(); }

   private:
    IndexReader* reader_;
    std::unique_ptr<OpenIndex> db_;
    std::uint64_t generation_;
  };

  // Throws Xapian::Error when the index cannot be opened.
  Searcher searcher();
  std::size_t shard_count() const { return shard_count_; }
  // `count` searchers lent at once, all of the same reload.
  std::vector<Searcher> searchers(std::size_t count);
  void reload();
  // Held while a compaction puts its copy in the folder's place: no searcher
  // opens (or reopens) the folder meanwhile, which would find it missing.
  std::unique_lock<std::shared_mutex> hold_opens() { return std::unique_lock(opening_); }

  // Taken by the writers around their commits.
  std::unique_lock<std::shared_mutex> lock_for_commit() { return std::unique_lock(commits_); }
  // Taken by a read's last try (kReadTries), before it moves to the newest
  // commit: no commit can overwrite that revision while it reads, so a busy
  // writer never makes a query fail. Readers hold it only briefly and rarely.
  std::shared_lock<std::shared_mutex> hold_off_commits() { return std::shared_lock(commits_); }
  static constexpr int kReadTries = 3;

  // Runs `attempt(n)` for tries n = 1, 2, ... until one gives an answer (a
  // try that gives nothing is made again); the last try (kReadTries) holds
  // commits off and gives what it gives. Any failure of a try before the
  // last may come from commits that overwrote the revision the try read,
  // and the try is made again. Xapian says so with DatabaseModifiedError,
  // but not always: a root block that a later commit reused, met while
  // opening a table, fails its level check first and reads as
  // DatabaseCorruptError ("Expected block 22 to be level 1, not 0"), and a
  // block read while a commit rewrites it may hold anything. Only the last
  // try tells damage; its Xapian failure reaches the caller as an exception.
  template <typename Attempt>
  auto with_tries(Attempt&& attempt) -> typename decltype(attempt(1))::value_type {
    for (int n = 1;; ++n) {
      std::shared_lock<std::shared_mutex> commits_held;
      if (n == kReadTries) commits_held = hold_off_commits();
      try {
        if (auto answer = attempt(n)) return std::move(*answer);
      } catch (const Xapian::Error&) {
        if (n >= kReadTries) throw;
      }
    }
  }
  // Whether try `n` should be made again for its answer: a failure that the
  // next try may not meet.
  template <typename Answer>
  static bool retry_answer(const Answer&, int) {
    return false;
  }
  template <typename T>
  static bool retry_answer(const Result<T>& answer, int n) {
    return !answer.ok() && n < kReadTries;
  }

  // Runs `read` on one searcher, in tries (with_tries); a try after a failed
  // one moves to the newest commit first.
  template <typename Read>
  auto read(Read&& read) -> decltype(read(std::declval<Xapian::Database&>())) {
    return read_open([&](OpenIndex& open) { return read(open.all); });
  }
  // The same, handing `read` the shards' own handles too.
  template <typename Read>
  auto read_open(Read&& read) -> decltype(read(std::declval<OpenIndex&>())) {
    using Answer = decltype(read(std::declval<OpenIndex&>()));
    Searcher lent = searcher();
    return with_tries([&](int n) -> std::optional<Answer> {
      if (n > 1) lent.refresh();
      Answer answer = read(lent.open_index());
      if (retry_answer(answer, n)) return std::nullopt;
      return answer;
    });
  }

 private:
  void give_back(std::unique_ptr<OpenIndex> db, std::uint64_t generation);
  // The newest commit, opened afresh. Throws Xapian::Error.
  std::unique_ptr<OpenIndex> open_newest();

  const std::filesystem::path folder_;
  const std::size_t shard_count_;
  std::shared_mutex opening_;
  std::shared_mutex commits_;
  std::mutex mutex_;
  std::uint64_t generation_ = 0;  // raised by every reload
  struct Idle {
    std::unique_ptr<OpenIndex> db;
    std::uint64_t generation;
  };
  std::vector<Idle> idle_;
};

// A change applied but not yet committed, kept so that it can be applied again
// when a commit fails (Xapian drops every uncommitted change then).
struct UncommittedChange {
  std::string key;
  std::optional<SearchItem> item;  // absent for a removal
  Xapian::docid docid = 0;         // an upsert's id in its shard
};

// One shard's writer (shards.h), its open (uncommitted) transaction and what
// it holds since its last commit. Guarded by the index's writer_mutex; while
// a batch is written in parallel, each thread touches only its own shard.
struct IndexShard {
  Xapian::WritableDatabase writer;
  bool in_transaction = false;
  std::vector<UncommittedChange> uncommitted;
  // Set when queuing `uncommitted` again after a failed commit failed too:
  // the writer then holds only part of it, and the next pass starts over.
  bool requeue_needed = false;
  // Whether every document of the shard has its key in the index's `known`
  // (found at the open, when the shard holds as many documents as `known`
  // has keys of it, and kept so by every change): an upsert of a key that
  // `known` lacks then has no document to delete first.
  bool keys_known = false;
  // Changes applied since the shard's postings last went into its tables, by
  // a flush (index_writes.h) or a commit.
  std::size_t unflushed = 0;
};

struct AccountIndex {
  // `writers` holds one open writer per shard, in shard order.
  AccountIndex(std::filesystem::path folder, std::vector<Xapian::WritableDatabase> writers,
               std::map<std::string, std::string> known);
  // Sets shutdown and wakes the commit thread, then closes the reader and the
  // writers; changes applied but not yet committed are lost.
  ~AccountIndex();
  AccountIndex(const AccountIndex&) = delete;
  AccountIndex& operator=(const AccountIndex&) = delete;

  // The owner's folder: the shards' folders and the stub that lists them.
  const std::filesystem::path folder;

  // The shards, kShardCount of them. Guarded by writer_mutex.
  std::mutex writer_mutex;
  std::vector<IndexShard> shards;
  bool writer_open = true;  // false once closed for good, or while a compaction swaps the folder
  // The highest combined document id given out (shards.h): the next upsert's
  // comes after it, in whichever shard.
  Xapian::docid last_docid = 0;

  IndexReader reader;
  // What the keyword query's literal check has read (lowered_text_cache.h).
  LoweredTextCache lowered_texts;

  // key → fingerprint of the documents believed to be in the index. Changed
  // only with the writer lock held too, so the holder of the writer lock (and
  // the shards' threads it starts) may read it without known_mutex.
  std::mutex known_mutex;
  std::map<std::string, std::string> known;

  // Keys the last reconcile asked the front end for and no update has sent
  // yet; absent until the first reconcile.
  std::mutex stale_mutex;
  std::optional<std::set<std::string>> stale;

  // Requests with at least one change, and the requested count that the last
  // successful commit covered. Pending while completed < requested.
  std::atomic<std::uint64_t> requested{0};
  std::atomic<std::uint64_t> completed{0};

  // Changes applied since the index was opened or last compacted (guarded by
  // writer_mutex); from how many on a commit makes the commit thread compact
  // once the index has gone quiet (compaction.h); compactions done so far.
  std::uint64_t changes_since_compaction = 0;
  std::uint64_t compact_after;
  std::atomic<std::uint64_t> compactions{0};

  const std::shared_ptr<CommitSignal> signal = std::make_shared<CommitSignal>();
  std::thread commit_thread;

  // Set by the registry before the commit thread starts, then only read: what
  // the commit thread calls when a commit finds the index damaged.
  std::function<void(const Failure& damage)> on_damage;

  // Guarded by stale_mutex. After a rebuild: the damage that emptied this
  // index, until an update has answered it (so that the front end sends
  // everything again through a reconcile) or a reconcile made it moot.
  std::optional<std::string> unreported_damage;
};

// Closes a damaged index for good before its folder is wiped: its commit
// thread is told to end, the writers are closed (what waits uncommitted is
// dropped) and idle searchers are let go. Users still holding it get the
// engine's failures from then on. Takes the writer lock.
void close_damaged_index(AccountIndex& index);

// Starts the index's commit thread ("search-index-commit"); it keeps only a
// weak reference to the index and a strong one to its signal.
void start_commit_thread(const std::shared_ptr<AccountIndex>& index);

// Tells the commit thread to end and waits until it has, so that it holds no
// reference to the index any more (during a pass it holds a strong one, and
// the index may then close on that thread, later). Not from the commit
// thread itself, where it only tells.
void stop_commit_thread(AccountIndex& index);

// One stored document read back: its key, its text (title, a line feed,
// body) and its fingerprint.
struct IndexedItem {
  std::string key;
  std::string text;
  std::string fingerprint;
};
// Every live document of the last reloaded commit, in document order
// ("SEARCH_INDEX: …" when one cannot be read).
Result<std::vector<IndexedItem>> read_index_items(AccountIndex& index);

// Figures for the status command.
struct IndexFigures {
  std::uint64_t documents = 0;  // live documents of the last reloaded commit
  std::uint64_t known = 0;      // entries of the known fingerprint map
  bool pending = false;         // completed < requested
};
// Throws Xapian::Error when the reader fails.
IndexFigures index_figures(AccountIndex& index);

}  // namespace zarp::search_index
