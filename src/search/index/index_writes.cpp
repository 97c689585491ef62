#include "zarp/search_index/index_writes.h"

#include <chrono>

#include "document_form.h"
#include "zarp/runtime/contained.h"
#include "zarp/search_index/compaction.h"
#include "zarp/search_index/errors.h"

namespace zarp::search_index {

namespace {

void raise_to(std::atomic<std::uint64_t>& counter, std::uint64_t value) {
  std::uint64_t current = counter.load();
  while (current < value && !counter.compare_exchange_weak(current, value)) {}
}

void queue_removal(AccountIndex& index, const std::string& key) {
  index.writer.delete_document(detail::key_term(key));
  index.uncommitted.push_back({key, std::nullopt});
}

// Deletes the key's documents, then adds the item's; the journal entry
// becomes an upsert only once the add went through.
void queue_upsert(AccountIndex& index, const SearchItem& item) {
  queue_removal(index, item.key);
  index.writer.add_document(detail::document_of(item));
  index.uncommitted.back().item = item;
}

// Puts everything applied since the last commit into a fresh transaction
// again, after Xapian dropped it with a failed commit. Writer lock held.
Status requeue_uncommitted(AccountIndex& index) {
  try {
    if (index.in_transaction) index.writer.cancel_transaction();
    index.in_transaction = false;
    index.writer.begin_transaction(false);
    index.in_transaction = true;
    for (const UncommittedChange& change : index.uncommitted) {
      index.writer.delete_document(detail::key_term(change.key));
      if (change.item) index.writer.add_document(detail::document_of(*change.item));
    }
    return ok();
  } catch (const Xapian::Error& e) {
    return engine_failure(e);
  }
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
    {
      std::lock_guard known(index.known_mutex);
      try {
        for (const std::string& key : removals) {
          queue_removal(index, key);
          index.known.erase(key);
        }
        std::size_t queued = 0;
        for (const SearchItem& item : upserts) {
          queue_upsert(index, item);
          index.known[item.key] = item.fingerprint;
          if (reported && (++queued % kProgressStep == 0 || queued == upserts.size())) progress(queued, upserts.size());
        }
      } catch (const Xapian::Error& e) {
        // The writer may hold part of the failed operation: the next commit
        // starts over from what was applied before it.
        index.requeue_needed = true;
        return engine_failure(e);
      }
    }
    std::lock_guard stale(index.stale_mutex);
    if (index.stale)
      for (const SearchItem& item : upserts) index.stale->erase(item.key);
  }
  if (counted) commit_signal_notify(*index.signal, true, false);
  return ok();
}

Status commit_index(AccountIndex& index) {
  std::lock_guard writer(index.writer_mutex);
  const std::uint64_t covered = index.requested.load();
  if (index.requeue_needed) {
    ZARP_TRY_STATUS(requeue_uncommitted(index));
    index.requeue_needed = false;
  }
  try {
    if (index.in_transaction) {
      index.writer.commit_transaction();
      index.in_transaction = false;
    }
    index.writer.commit();
    index.uncommitted.clear();
    index.writer.begin_transaction(false);
    index.in_transaction = true;
  } catch (const Xapian::Error& e) {
    // Xapian dropped the uncommitted changes with the failed commit.
    Failure failure = engine_failure(e);
    index.requeue_needed = !requeue_uncommitted(index).ok();
    return failure;
  }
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
        // compaction to the threshold: the index is compacted once no change
        // has come for a while.
        bool compact_when_quiet = false;
        for (;;) {
          bool compact_now = false;
          {
            std::unique_lock lock(signal->mutex);
            const auto woken = [&] { return signal->dirty || signal->shutdown; };
            if (compact_when_quiet) compact_now = !signal->wake.wait_for(lock, kCompactionQuiet, woken);
            if (!compact_now) {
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
          if (compact_now) {
            // A compaction that fails leaves the index as it was; only
            // damage is acted on.
            compact_when_quiet = false;
            Status compacted = compact_index(*held);
            if (compacted.is(kinds::kDamaged) && held->on_damage) return held->on_damage(compacted.failure());
            continue;
          }
          // A failure is retried a second later, for as long as it lasts; a
          // damaged index is built again instead, and this thread ends with it.
          Status committed = commit_index(*held);
          if (committed.is(kinds::kDamaged) && held->on_damage) return held->on_damage(committed.failure());
          if (!committed.ok()) commit_signal_notify(*signal, true, false);
          else compact_when_quiet = compaction_due(*held);
        }
      });
}

}  // namespace zarp::search_index
