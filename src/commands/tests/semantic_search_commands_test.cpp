#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "command_harness.h"
#include "zarp/base/json.h"
#include "zarp/semantic_search/service.h"
#include "zarp/testing/json.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

using zarp::test_support::j;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The runtime is published once per process: the first part of this test
// runs before, the rest after.
TEST(SemanticSearchCommands, AnswerTheStatusRecordOnceTheRuntimeIsPublished) {
  CommandHarness h;
  for (const char* command : {"semantic_search_status", "semantic_search_delete"}) {
    auto r = h.call(command, Json::object());
    EXPECT_FALSE(r->resolved);
    EXPECT_EQ(r->value, Json("SEMANTIC_NOT_SET_UP")) << command;
  }

  const std::filesystem::path data = testing::data_folder() / "semantic";
  semantic_search::RuntimeEnvironment env;
  env.source.files[0].sha256.clear();  // nothing to download or load in this test
  auto runtime = semantic_search::start_semantic_search({data, data / "embedding-model", false, env});
  ASSERT_TRUE(runtime.ok()) << runtime.error();
  semantic_search::publish_process_runtime(*runtime);

  auto status = h.call("semantic_search_status", j(R"({"owner":"alice"})"));
  ASSERT_TRUE(status->resolved) << status->value.dump();
  EXPECT_EQ(status->value.dump(),
            R"({"enabled":false,"model":{"phase":"missing"},"space":"local:jina-v2-base-zh@7cb68f8:768:chunk-v1",)"
            R"("downloadBytes":162924316,"embedded":0,"pending":0})");

  // Switching on without digests: nothing is downloaded, and the status says why.
  auto on = h.call("semantic_search_set_enabled", j(R"({"enabled":true,"owner":null})"));
  ASSERT_TRUE(on->resolved) << on->value.dump();
  EXPECT_EQ(on->value["enabled"], true);
  EXPECT_EQ(on->value["model"].dump(), R"({"phase":"failed","error":"SEMANTIC_MODEL_UNCONFIGURED"})");
  EXPECT_EQ(read_file(data / "semantic-search.json"), R"({"enabled":true})");

  auto bad = h.call("semantic_search_set_enabled", j(R"({"enabled":"yes"})"));
  EXPECT_FALSE(bad->resolved);
  EXPECT_EQ(bad->value, Json("invalid args `enabled` for command `semantic_search_set_enabled`: invalid type: string "
                             "\"yes\", expected a boolean"));

  auto deleted = h.call("semantic_search_delete", Json::object());
  ASSERT_TRUE(deleted->resolved) << deleted->value.dump();
  EXPECT_EQ(deleted->value["enabled"], false);
  EXPECT_EQ(deleted->value["model"]["phase"], "missing");
  EXPECT_EQ(read_file(data / "semantic-search.json"), R"({"enabled":false})");
}

// The commands are blocking jobs: while the stores' lock is held (a store's
// load holds it throughout, as a backfill's chunking holds its store), a call
// hands its work on and the dispatcher returns to the window's thread at once;
// the answer comes when the lock is let go.
TEST(SemanticSearchCommands, AreAnsweredOffTheWindowsThreadWhileTheStoresAreHeld) {
  CommandHarness h;
  std::shared_ptr<semantic_search::SemanticRuntime> runtime = semantic_search::process_runtime();
  if (!runtime) {
    const std::filesystem::path data = testing::data_folder() / "semantic";
    semantic_search::RuntimeEnvironment env;
    env.source.files[0].sha256.clear();
    runtime = semantic_search::start_semantic_search({data, data / "embedding-model", false, env}).value();
    semantic_search::publish_process_runtime(runtime);
  }
  const std::pair<const char*, const char*> calls[] = {
      {"semantic_search_status", R"({"owner":"alice"})"},
      {"semantic_search_set_enabled", R"({"enabled":false,"owner":"alice"})"},
      {"semantic_search_delete", R"({"owner":"alice"})"},
  };
  for (const auto& [command, args] : calls) {
    std::promise<void> held;
    std::promise<void> release;
    std::thread loading([&, release_signal = release.get_future()] {
      std::lock_guard lock(runtime->stores_mutex);
      held.set_value();
      // Let go at the latest after a while, so that a call that waits on
      // this thread fails the test instead of hanging it.
      release_signal.wait_for(std::chrono::seconds(3));
    });
    held.get_future().wait();
    auto answer = h.start(command, j(args));
    {
      std::lock_guard lock(answer->mutex);
      EXPECT_EQ(answer->answers, 0) << command << ": answered on the window's thread";
    }
    release.set_value();
    loading.join();
    ASSERT_TRUE(answer->wait_for_answer()) << command;
    EXPECT_TRUE(answer->resolved) << command << answer->value.dump();
    EXPECT_EQ(answer->value["embedded"], 0) << command;
  }
}

}  // namespace
}  // namespace zarp::dispatch
