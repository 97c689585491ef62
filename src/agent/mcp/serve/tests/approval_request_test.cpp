#include "approval_request.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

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
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(run_, ignored);
  }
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

// The run's clean-up removes the folder while the question is still open
// (the run was stopped): the wait ends as a refusal, long before its limit.
TEST_F(ApprovalRequest, ARunFolderRemovedWhileWaitingEndsTheWait) {
  const ApprovalWait patient{std::chrono::milliseconds(20), std::chrono::seconds(60)};
  std::thread cleanup([this] {
    for (int i = 0; i < 500; ++i) {
      bool asked = false;
      for (const auto& entry : fs::directory_iterator(run_))
        asked = asked || entry.path().filename().string().ends_with(".request.json");
      if (asked) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fs::remove_all(run_);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(request_approval(run_ / "proposals.jsonl", "propose_blocks", Json::object(), patient));
  EXPECT_LT(std::chrono::steady_clock::now() - start, patient.limit);
  cleanup.join();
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
