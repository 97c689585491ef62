#include "zarp/semantic_search/service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "semantic_fixture.h"
#include "zarp/semantic_search/jobs.h"

namespace zarp::semantic_search {
namespace {

namespace fs = std::filesystem;
using testing::install_tiny_model;
using testing::RuntimeFixture;

std::string read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Service : public ::testing::Test {
 protected:
  std::shared_ptr<SemanticRuntime> start(bool enabled) {
    auto started =
        start_semantic_search(StartOptions{f_.data_folder(), f_.model_folder(), enabled, f_.environment(source_)});
    EXPECT_TRUE(started.ok()) << started.error();
    if (started.ok()) started_.push_back(*started);
    return started.ok() ? *started : nullptr;
  }

  // As the program does before it exits: a worker still embedding while
  // the process ends would run the model's library during its teardown.
  void TearDown() override {
    for (const auto& runtime : started_) EXPECT_TRUE(stop_semantic_worker(*runtime, std::chrono::seconds(20)));
  }

  std::vector<std::shared_ptr<SemanticRuntime>> started_;

  RuntimeFixture f_;
  ModelSource source_ = install_tiny_model(f_.model_folder());
};

TEST_F(Service, StartsReadyOnlyWithTheFilesAndTheirDigests) {
  auto rt = start(false);
  EXPECT_EQ(model_status(*rt).phase, ModelStatus::Phase::ready);
  // Without the build's digests nothing counts as ready, whatever is on disk.
  source_.files[0].sha256.clear();
  EXPECT_EQ(model_status(*start(false)).phase, ModelStatus::Phase::missing);
}

TEST_F(Service, StatusRecord) {
  auto rt = start(false);
  EXPECT_EQ(semantic_status_json(*rt, std::nullopt).dump(),
            R"({"enabled":false,"model":{"phase":"ready"},"space":"local:jina-v2-base-zh@7cb68f8:768:chunk-v1",)"
            R"("downloadBytes":)" +
                std::to_string(source_.total_bytes()) + R"(,"embedded":0,"pending":0})");
  set_model_status(*rt, ModelStatus::downloading(5, 9));
  EXPECT_EQ(semantic_status_json(*rt, "alice")["model"].dump(), R"({"phase":"downloading","received":5,"total":9})");
  set_model_status(*rt, ModelStatus::failed("SEMANTIC_DOWNLOAD: HTTP 404"));
  EXPECT_EQ(semantic_status_json(*rt, "alice")["model"].dump(),
            R"({"phase":"failed","error":"SEMANTIC_DOWNLOAD: HTTP 404"})");
}

TEST_F(Service, SwitchingWritesTheSettingsAndOffEmptiesTheQueue) {
  auto rt = start(false);
  auto on = set_semantic_enabled(rt, nullptr, true, "alice");
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ(read_text_file(f_.data_folder() / "semantic-search.json"), R"({"enabled":true})");
  EXPECT_EQ((*on)["enabled"], true);
  EXPECT_EQ((*on)["model"]["phase"], "ready");  // the files are in place: no download

  enqueue_semantic_jobs(*rt, "alice", {{"note:1", "note", "a", "b"}, {"note:2", "note", "c", "d"}}, {});
  EXPECT_EQ(semantic_status_json(*rt, "alice")["pending"], 2);
  auto off = set_semantic_enabled(rt, nullptr, false, "alice");
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(read_text_file(f_.data_folder() / "semantic-search.json"), R"({"enabled":false})");
  EXPECT_EQ((*off)["pending"], 0);
  std::lock_guard lock(rt->queue_mutex);
  EXPECT_TRUE(rt->queue.empty());
}

TEST_F(Service, DeletingRemovesModelAndVectorsButKeepsTheCounters) {
  auto rt = start(true);
  enqueue_semantic_jobs(*rt, "alice", {{"note:1", "note", "the meeting", "is urgent"}}, {});
  // The worker started with the runtime embeds it (bounded wait). It stores the
  // vector before it counts the job done, so wait for both: a count set before
  // the worker's own decrement would be taken down by it.
  const auto settled = [&] {
    const Json status = semantic_status_json(*rt, "alice");
    return status["embedded"] == 1 && status["pending"] == 0;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!settled() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(settled());
  {
    std::lock_guard lock(rt->pending_mutex);
    rt->pending["alice"] = 3;
  }

  auto deleted = delete_semantic_data(*rt, "alice");
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ((*deleted)["enabled"], false);
  EXPECT_EQ((*deleted)["model"]["phase"], "missing");
  EXPECT_EQ((*deleted)["embedded"], 0);
  EXPECT_EQ((*deleted)["pending"], 3);
  EXPECT_FALSE(fs::exists(f_.model_folder()));
  EXPECT_FALSE(fs::exists(f_.data_folder() / "search-vectors"));
  EXPECT_EQ(read_text_file(f_.data_folder() / "semantic-search.json"), R"({"enabled":false})");
}

// A stopped worker ends and takes no more jobs: they wait in the queue.
TEST_F(Service, AStoppedWorkerLeavesTheQueueAsItIs) {
  auto rt = start(true);
  ASSERT_TRUE(stop_semantic_worker(*rt, std::chrono::seconds(20)));
  {
    std::lock_guard lock(rt->queue_mutex);
    EXPECT_FALSE(rt->worker_running);
  }
  enqueue_semantic_jobs(*rt, "alice", {{"note:1", "note", "the meeting", "is urgent"}}, {});
  std::this_thread::sleep_for(kWorkerWait * 3);
  EXPECT_EQ(semantic_status_json(*rt, "alice")["pending"], 1);
  EXPECT_EQ(semantic_status_json(*rt, "alice")["embedded"], 0);
  std::lock_guard lock(rt->queue_mutex);
  EXPECT_EQ(rt->queue.size(), 1u);
}

TEST_F(Service, ASettingsFileThatCannotBeWrittenFailsTheSwitch) {
  auto rt = start(false);
  fs::create_directories(f_.data_folder() / "semantic-search.json");  // a folder where the file goes
  auto on = set_semantic_enabled(rt, nullptr, true, std::nullopt);
  ASSERT_FALSE(on.ok());
  EXPECT_TRUE(semantic_enabled(*rt));  // the switch in memory keeps the new value
}

}  // namespace
}  // namespace zarp::semantic_search
