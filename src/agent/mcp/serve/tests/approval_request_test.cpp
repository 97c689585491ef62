#include "approval_request.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "zarp/agent/sandbox/agent_start.h"

namespace zarp::agent::mcp {
namespace {

namespace fs = std::filesystem;

class ApprovalRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarp-approval-XXXXXX";
    run_ = ::mkdtemp(pattern);
    fs::create_directory(run_ / sandbox::kAnswersFolderName);
  }
  void TearDown() override { fs::remove_all(run_); }
  fs::path run_;
};

TEST_F(ApprovalRequest, NoAnswerInTimeIsARefusalAndLeavesNothingBehind) {
  // The agent's own "answers" beside the request are never read.
  for (const auto& entry : {"approval-x.response.json", "answers-planted.json"}) {
    std::ofstream(run_ / entry) << "true";
  }
  const ApprovalWait quick{std::chrono::milliseconds(10), std::chrono::seconds(0)};
  EXPECT_FALSE(request_approval(run_ / "proposals.jsonl", "read_schedule", Json::object(), quick));
  for (const auto& entry : fs::directory_iterator(run_)) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".request.json")) << entry.path();
  }
}

TEST_F(ApprovalRequest, WithoutARunFolderNothingIsAsked) {
  const fs::path here = fs::current_path();
  fs::current_path(run_);
  EXPECT_FALSE(request_approval("proposals.jsonl", "read_schedule", Json::object(), ApprovalWait{}));
  fs::current_path(here);
  EXPECT_EQ(std::distance(fs::directory_iterator(run_), fs::directory_iterator()), 1);  // the answers folder
}

}  // namespace
}  // namespace zarp::agent::mcp
