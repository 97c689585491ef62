/*
 * Tests the way of an item into the vector store and back out. enqueue_semantic_jobs fills the
 * queue, run_worker_pass takes a batch, embeds its new chunks and writes them to the owner's
 * store, and semantic_query_keys and search_vectors rank what is stored. The Backfill tests add a
 * real full-text index and check which differences from the store are queued. Passes are run by
 * hand, so a test can look at the queue and the counters between steps, taking the mutex that
 * guards them.
 */
#include "zarp/semantic_search/jobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "index_fixture.h"
#include "semantic_fixture.h"
#include "zarp/calendar/search/chunking.h"
#include "zarp/search_index/index_commands.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/semantic_search/backfill.h"
#include "zarp/semantic_search/query.h"
#include "zarp/semantic_search/service.h"

namespace zarp::semantic_search {
namespace {

using testing::install_tiny_model;
using testing::RuntimeFixture;

// A runtime switched on with the tiny model ready.
class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = install_tiny_model(f_.model_folder());
    // The ready status is set by hand, without a download, because a pass takes no jobs in another
    // phase.
    rt_ = f_.make(source_, true, ModelStatus{ModelStatus::Phase::ready});
  }

  // Returns a copy made under the lock, so tests can examine the jobs without holding the mutex.
  std::vector<SemanticJob> queued() {
    std::lock_guard lock(rt_->queue_mutex);
    return {rt_->queue.begin(), rt_->queue.end()};
  }
  std::uint64_t pending(const std::string& owner) {
    std::lock_guard lock(rt_->pending_mutex);
    auto found = rt_->pending.find(owner);
    // An owner without a counter also gives 0. Tests that care about the difference look into the
    // map itself.
    return found == rt_->pending.end() ? 0 : found->second;
  }
  std::shared_ptr<VectorStore> store(const std::string& owner = "alice") {
    return open_vector_store(*rt_, owner).value();
  }
  // Passes until the queue is empty (bounded).
  std::vector<WorkerPass> drain() {
    std::vector<WorkerPass> passes;
    // A pass can end without taking a job, so without the limit a stuck queue would hang the test.
    for (int i = 0; i < 20 && !queued().empty(); ++i) passes.push_back(run_worker_pass(*rt_));
    return passes;
  }

  RuntimeFixture f_;
  ModelSource source_;
  std::shared_ptr<SemanticRuntime> rt_;
};

TEST_F(Worker, EnqueuingFollowsTheSwitchAndTheKinds) {
  {
    std::lock_guard lock(rt_->settings_mutex);
    rt_->enabled = false;
  }
  // Work offered while the switch is off is dropped, not kept for later, and it does not create a
  // counter.
  enqueue_semantic_jobs(*rt_, "alice", {{"note:1", "note", "t", "b"}}, {"note:2"});
  EXPECT_TRUE(queued().empty());
  {
    std::lock_guard lock(rt_->pending_mutex);
    EXPECT_TRUE(rt_->pending.empty());
  }
  {
    std::lock_guard lock(rt_->settings_mutex);
    rt_->enabled = true;
  }
  enqueue_semantic_jobs(
      *rt_, "alice", {{"note:1", "note", "t", "b"}, {"project:1", "project", "p", ""}, {"daily:1", "daily", "d", ""}},
      {"task:9"});
  const auto jobs = queued();
  // Four changes give three jobs, because the kind "project" is not embedded. The removal comes
  // first although it is passed last.
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].kind, SemanticJob::Kind::remove);
  EXPECT_EQ(jobs[0].key, "task:9");
  EXPECT_EQ(jobs[1].key, "note:1");
  EXPECT_EQ(jobs[2].key, "daily:1");
  // Just the two upserts are counted, not the removal.
  EXPECT_EQ(pending("alice"), 2u);
  // A removal alone still gives the owner a counter.
  enqueue_semantic_jobs(*rt_, "bob", {}, {"note:1"});
  std::lock_guard lock(rt_->pending_mutex);
  EXPECT_EQ(rt_->pending.at("bob"), 0u);
}

TEST_F(Worker, ParagraphsAreTheBodysLines) {
  const ItemToEmbed item{"note:1", "note", "Title", "a\n\nb"};
  std::vector<std::string> expected;
  // The body "a\n\nb" has to be split into "a", "" and "b", with the empty line kept, to give the
  // same hashes as this direct call.
  for (const auto& chunk : calendar::chunk_search_items({"note", "note:1", "Title", {"a", "", "b"}}))
    expected.push_back(chunk.hash);
  EXPECT_EQ(item_chunk_hashes(item), expected);
  // Guards against two empty lists passing as equal.
  EXPECT_FALSE(expected.empty());
}

TEST_F(Worker, AChunkSharedByTwoItemsIsEmbeddedOnce) {
  enqueue_semantic_jobs(*rt_, "alice",
                        {{"note:a", "note", "the meeting", "is urgent"},
                         {"note:b", "note", "the meeting", "is urgent"},
                         {"note:c", "note", "calm", "yes"}},
                        {});
  const WorkerPass pass = run_worker_pass(*rt_);
  ASSERT_FALSE(pass.failure) << *pass.failure;
  EXPECT_EQ(pass.jobs, 3u);
  // The items a and b have the same title and body, so their chunks have the same hash. Three jobs
  // need just two texts embedded.
  EXPECT_EQ(pass.embedded_texts, 2u);
  auto s = store();
  std::lock_guard lock(s->mutex);
  EXPECT_EQ(s->chunks.at("note:a"), s->chunks.at("note:b"));
  // Vectors are stored by chunk hash and not by item, so the shared one is there once.
  EXPECT_EQ(s->vectors.size(), 2u);
  EXPECT_EQ(s->vectors.at(s->chunks.at("note:a").front()).size(), 8u);
  EXPECT_EQ(pending("alice"), 0u);
}

TEST_F(Worker, StoredChunksAreNotEmbeddedAgainNorIsTheModelLoaded) {
  enqueue_semantic_jobs(*rt_, "alice", {{"note:a", "note", "the meeting", "is urgent"}}, {});
  ASSERT_FALSE(run_worker_pass(*rt_).failure);
  // Without the model files, an item whose chunks all have vectors is still written.
  std::filesystem::remove(f_.model_folder() / "model.onnx");
  // An embedder still in memory would hide that the file is gone. After the reset, a pass that
  // needs the model has to load it again.
  rt_->embedder.reset();
  enqueue_semantic_jobs(*rt_, "alice", {{"note:copy", "note", "the meeting", "is urgent"}}, {});
  const WorkerPass pass = run_worker_pass(*rt_);
  ASSERT_FALSE(pass.failure) << *pass.failure;
  EXPECT_EQ(pass.embedded_texts, 0u);
  auto s = store();
  std::lock_guard lock(s->mutex);
  EXPECT_EQ(s->chunks.count("note:copy"), 1u);
  // A new text now needs the model, which is gone: the batch fails.
  s->mutex.unlock();
  enqueue_semantic_jobs(*rt_, "alice", {{"note:new", "note", "calm", "no"}}, {});
  const WorkerPass failed = run_worker_pass(*rt_);
  // The lock_guard above still unlocks the mutex at the end of the test, so it has to be locked
  // again by then.
  s->mutex.lock();
  ASSERT_TRUE(failed.failure);
  EXPECT_EQ(*failed.failure, "SEMANTIC_MODEL_INVALID: model.onnx");
  EXPECT_EQ(s->chunks.count("note:new"), 0u);
  EXPECT_EQ(pending("alice"), 1u);  // the dropped item stays counted
}

TEST_F(Worker, BatchesOfSixteen) {
  std::vector<ItemToEmbed> items;
  // The differing bodies give each item a chunk of its own. Seventeen items are one more than a
  // batch holds, so the second pass gets a single job.
  for (int i = 0; i < 17; ++i) items.push_back({"task:" + std::to_string(i), "task", "the", std::to_string(i)});
  enqueue_semantic_jobs(*rt_, "alice", items, {});
  const auto passes = drain();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].jobs, 16u);
  EXPECT_EQ(passes[1].jobs, 1u);
  EXPECT_EQ(store()->chunks.size(), 17u);
}

TEST_F(Worker, RemovalsTakeEffectBeforeTheBatchsUpserts) {
  // An older version is stored first, so that the removal in the next batch has something to
  // remove.
  enqueue_semantic_jobs(*rt_, "alice", {{"note:x", "note", "old", "text"}}, {});
  ASSERT_FALSE(run_worker_pass(*rt_).failure);
  // Remove then Upsert, and Upsert then Remove: both leave the Upsert's chunks.
  enqueue_semantic_jobs(*rt_, "alice", {{"note:x", "note", "the meeting", "x"}}, {"note:x"});
  {
    std::lock_guard lock(rt_->queue_mutex);
    // One enqueue call puts removals ahead of upserts, so the opposite order has to be pushed onto
    // the queue directly.
    rt_->queue.push_back({
        SemanticJob::Kind::upsert,
        "alice",
        "note:y",
        "note",
        "calm",
        "y",
    });
    rt_->queue.push_back({SemanticJob::Kind::remove, "alice", "note:y", {}, {}, {}});
  }
  ASSERT_FALSE(run_worker_pass(*rt_).failure);
  auto s = store();
  EXPECT_EQ(s->chunks.at("note:x"), item_chunk_hashes({"note:x", "note", "the meeting", "x"}));
  // The removal stands behind the upsert in the queue, yet the chunks are there, because a batch
  // applies its removals first.
  EXPECT_EQ(s->chunks.at("note:y"), item_chunk_hashes({"note:y", "note", "calm", "y"}));
}

TEST_F(Worker, AStoreThatCannotOpenDropsTheBatch) {
  std::filesystem::create_directories(f_.data_folder());
  // A plain file in the place of the store's folder makes opening the store fail.
  std::ofstream(f_.data_folder() / "search-vectors") << "not a folder";
  enqueue_semantic_jobs(*rt_, "alice", {{"note:a", "note", "a", "b"}, {"note:b", "note", "c", "d"}}, {});
  const WorkerPass pass = run_worker_pass(*rt_);
  ASSERT_TRUE(pass.failure);
  EXPECT_TRUE(pass.failure->starts_with("SEMANTIC_STORE: ")) << *pass.failure;
  EXPECT_TRUE(queued().empty());  // dropped, not queued again
  // The counter goes down when items are written, not when they are taken, so a dropped batch
  // stays counted.
  EXPECT_EQ(pending("alice"), 2u);
}

TEST_F(Worker, NothingIsTakenWhileTheModelIsNotReady) {
  set_model_status(*rt_, ModelStatus{});
  enqueue_semantic_jobs(*rt_, "alice", {{"note:a", "note", "a", "b"}}, {});
  const WorkerPass pass = run_worker_pass(*rt_);  // waits its 200 ms
  EXPECT_EQ(pass.jobs, 0u);
  // The job stays in the queue for later. A batch that fails after being taken is dropped instead.
  EXPECT_EQ(queued().size(), 1u);
}

// The query over the tiny model: a text identical to a stored chunk finds its item first.
TEST_F(Worker, TheQueryFindsTheNearestItem) {
  const std::vector<ItemToEmbed> items = {{"note:meeting", "note", "the meeting", "is urgent"},
                                          {"note:calm", "note", "calm", "yes yes no"},
                                          {"task:cafe", "task", "café", "the caf"},
                                          {"daily:zh", "daily", "会议", "很急"}};
  enqueue_semantic_jobs(*rt_, "alice", items, {});
  drain();
  for (const ItemToEmbed& item : items) {
    // The query is built by the same chunker that the worker uses, so it equals the stored text
    // except for the surrounding whitespace, which must not matter.
    const std::string chunk_text =
        calendar::chunk_search_items({item.kind, item.key, item.title, {item.body}}).front().text;
    auto found = semantic_query_keys(*rt_, "alice", "  " + chunk_text + "\n", {});
    ASSERT_TRUE(found) << item.key;
    // All four items come back, however weak the match: there is no lowest score.
    ASSERT_EQ(found->size(), items.size());
    EXPECT_EQ(found->front().key, item.key);
    // Stored vectors are rounded to small integers, so even a text compared with itself does not
    // reach exactly 1.
    EXPECT_NEAR(found->front().score, 1.0f, 0.03f);
    for (size_t i = 1; i < found->size(); ++i) EXPECT_GE((*found)[i - 1].score, (*found)[i].score);
  }
  auto notes = semantic_query_keys(*rt_, "alice", "the meeting", {"note:", "daily:"});
  ASSERT_TRUE(notes);
  // The prefixes are alternatives: two notes and one daily entry match, the task does not.
  EXPECT_EQ(notes->size(), 3u);
  for (const ScoredKey& entry : *notes) EXPECT_FALSE(entry.key.starts_with("task:"));

  // U+3000 is the ideographic space, so blank covers more than ASCII whitespace.
  EXPECT_FALSE(semantic_query_keys(*rt_, "alice", " \u3000 ", {}));      // blank
  EXPECT_FALSE(semantic_query_keys(*rt_, "nobody", "the meeting", {}));  // an empty store
  {
    std::lock_guard lock(rt_->settings_mutex);
    rt_->enabled = false;
  }
  // The store still holds the items, so the switch alone stops the query.
  EXPECT_FALSE(semantic_query_keys(*rt_, "alice", "the meeting", {}));
}

TEST(SemanticQueryOrder, TiesByKeyMissingVectorsLeftOutAndAtMost200) {
  // The store is filled by hand, so the scores follow from the numbers below and no model is
  // needed.
  VectorStore store("space", "/unused");
  store.vectors["up"] = {127, 0};
  store.vectors["side"] = {0, 127};
  store.chunks["note:b"] = {"up"};
  store.chunks["note:a"] = {"side", "up"};  // its best chunk counts
  store.chunks["note:c"] = {"gone"};        // no vector: left out
  store.chunks["note:d"] = {"side"};
  const auto ranked = search_vectors(store, {127, 0}, {});
  ASSERT_EQ(ranked.size(), 3u);
  // note:a and note:b both score 1, from 127 * 127 scaled down by 127 twice, so the smaller key
  // goes first. An average over the chunks of note:a would have put it behind.
  EXPECT_EQ(ranked[0].key, "note:a");
  EXPECT_EQ(ranked[1].key, "note:b");
  EXPECT_FLOAT_EQ(ranked[0].score, 1.0f);
  EXPECT_EQ(ranked[2].key, "note:d");
  EXPECT_FLOAT_EQ(ranked[2].score, 0.0f);

  // Starting at 1000 gives all numbers four digits, so the order of the keys as text is also their
  // order as numbers. Otherwise "task:10" would come before "task:2".
  for (int i = 0; i < 250; ++i) store.chunks["task:" + std::to_string(1000 + i)] = {"up"};
  EXPECT_EQ(search_vectors(store, {127, 0}, {"task:"}).size(), 200u);
  EXPECT_EQ(search_vectors(store, {127, 0}, {"task:"}).front().key, "task:1000");
}

// The backfill against a real full-text index.
class Backfill : public Worker {
 protected:
  void SetUp() override {
    Worker::SetUp();
    index_ = index_f_.open("alice");
    ASSERT_TRUE(search_index::apply_index_changes(*index_,
                                                  {search_index::testing::task("1", "the meeting", "is urgent"),
                                                   search_index::testing::note("2", "calm"), nameless()},
                                                  {})
                    .ok());
    // Commits happen separately from the write, so the test waits here to begin with a settled
    // index.
    ASSERT_TRUE(search_index::testing::wait_committed(*index_));
  }
  // Just the key is changed after the item is built, so the missing colon is what sets it apart.
  static search_index::SearchItem nameless() {
    search_index::SearchItem item = search_index::testing::task("x", "no colon");
    item.key = "nocolon";
    return item;
  }
  std::vector<std::string> queued_keys() {
    std::vector<std::string> keys;
    for (const SemanticJob& job : queued())
      keys.push_back((job.kind == SemanticJob::Kind::remove ? "-" : "+") + job.key);
    return keys;
  }

  search_index::testing::IndexFixture index_f_;
  std::shared_ptr<search_index::AccountIndex> index_;
};

TEST_F(Backfill, QueuesExactlyTheDifferences) {
  semantic_backfill(*rt_, index_f_.registry.get(), "alice");
  EXPECT_EQ(queued_keys(), (std::vector<std::string>{"+task:1", "+note:2"}));  // the key without a colon never
  // The backfill compares the index with the store and does not look at the queue, so the same two
  // items are queued again.
  semantic_backfill(*rt_, index_f_.registry.get(), "alice");
  EXPECT_EQ(queued_keys().size(), 4u);  // the worker has not written them yet
  drain();
  semantic_backfill(*rt_, index_f_.registry.get(), "alice");
  // After the passes the stored hashes equal those of the index, so there is nothing left to
  // queue.
  EXPECT_TRUE(queued_keys().empty());

  // A stored key the index lacks is removed; its vectors stay.
  {
    auto s = store();
    std::lock_guard lock(s->mutex);
    s->chunks["note:gone"] = {"hash"};
  }
  semantic_backfill(*rt_, index_f_.registry.get(), "alice");
  EXPECT_EQ(queued_keys(), (std::vector<std::string>{"-note:gone"}));
}

TEST_F(Backfill, EndsWithoutAnIndexOrWhenSwitchedOff) {
  semantic_backfill(*rt_, nullptr, "alice");
  semantic_backfill(*rt_, index_f_.registry.get(), "bob");
  // The null registry ends without a message, while the account that is not open leaves this one
  // line.
  EXPECT_EQ(f_.recorded_lines(), (std::vector<std::string>{"semantic backfill: SEARCH_INDEX: account not open"}));
  {
    std::lock_guard lock(rt_->settings_mutex);
    rt_->enabled = false;
  }
  semantic_backfill(*rt_, index_f_.registry.get(), "alice");
  // The index holds items that the store lacks, so the empty queue is due to the switch.
  EXPECT_TRUE(queued().empty());
}

TEST_F(Backfill, TheIndexHandsItsWorkToSemanticSearch) {
  connect_to_search_index(rt_, *index_f_.registry);
  ASSERT_TRUE(search_index::index_update(
                  *index_f_.registry, "alice",
                  {search_index::testing::note("3", "calm", "yes"), search_index::testing::task("4", "the meeting")},
                  {"note:2"})
                  .ok());
  // The jobs are already there when index_update returns, so this needs no wait.
  EXPECT_EQ(queued_keys(), (std::vector<std::string>{"-note:2", "+note:3", "+task:4"}));
  // A reconcile starts a backfill on its own thread (bounded wait for its jobs).
  {
    std::lock_guard lock(rt_->queue_mutex);
    // The store has none of these items yet, so with an empty queue the backfill has to find them
    // all by itself.
    rt_->queue.clear();
  }
  ASSERT_TRUE(search_index::testing::wait_committed(*index_));
  std::map<std::string, std::string> fingerprints;
  {
    std::lock_guard lock(index_->known_mutex);
    // Handing the index its own fingerprints makes the reconcile find no changes, so the jobs that
    // follow come from the backfill.
    fingerprints = index_->known;
  }
  ASSERT_TRUE(search_index::index_reconcile(*index_f_.registry, "alice", fingerprints).ok());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (queued_keys().size() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // task:1 is from SetUp and the other two from the update. note:2 was removed from the index, and
  // the key without a colon is left out.
  EXPECT_EQ(queued_keys(), (std::vector<std::string>{"+task:1", "+note:3", "+task:4"}));
}

}  // namespace
}  // namespace zarp::semantic_search
