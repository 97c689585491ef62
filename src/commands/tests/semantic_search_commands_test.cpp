#include <gtest/gtest.h>

#include <fstream>

#include "command_harness.h"
#include "zarp/base/json.h"
#include "zarp/semantic_search/service.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

Json j(const std::string& text) { return zarp::parse_json(text).value(); }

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

}  // namespace
}  // namespace zarp::dispatch
