// The request gate: one request per account and interval, back-off after
// rate-limited answers, the cache answering in between, and a refused
// sign-in forgetting the cached record.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "zarp/agent/usage/usage_limits.h"

namespace zarp::agent::usage {
namespace {

namespace fs = std::filesystem;

class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "usage-gate-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    context_.data_folder = [data = root_ / "data"]() -> Result<fs::path> { return data; };
    context_.now = [this] { return now_; };
    context_.throttle = std::make_shared<ThrottleTable>();
  }
  void TearDown() override { fs::remove_all(root_); }

  std::optional<RateLimits> call(FetchKind kind, double percent = 10) {
    return usage_gate(context_, "cursor-abc", 300, [&] {
      ++requests_;
      FetchOutcome outcome{kind, std::nullopt};
      if (kind == FetchKind::ok) outcome.record = RateLimits{{{0, percent, std::nullopt}}, "pro", now_};
      return outcome;
    });
  }
  std::int64_t next_allowed() { return context_.throttle->entries.at("cursor-abc").next_allowed; }
  fs::path cache() const { return root_ / "data" / "agent-limits" / "cursor-abc.json"; }

  fs::path root_;
  UsageContext context_;
  std::int64_t now_ = 1'000'000;
  int requests_ = 0;
};

TEST_F(Gate, OneRequestPerIntervalTheCacheAnswersBetween) {
  ASSERT_TRUE(call(FetchKind::ok, 130));
  EXPECT_EQ(requests_, 1);
  EXPECT_EQ(call(FetchKind::ok)->windows.at(0).used_percent, 100.0);  // cached, normalised when stored
  EXPECT_EQ(requests_, 1);
  now_ += 300;
  EXPECT_EQ(call(FetchKind::ok, 20)->windows.at(0).used_percent, 20.0);
  EXPECT_EQ(requests_, 2);
  // A failed request keeps the base interval and answers the last record.
  now_ += 300;
  EXPECT_EQ(call(FetchKind::failed)->windows.at(0).used_percent, 20.0);
  EXPECT_EQ(next_allowed(), now_ + 300);
}

TEST_F(Gate, RateLimitedAnswersBackOffUpToAnHourAndOkResets) {
  ASSERT_TRUE(call(FetchKind::ok));
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 6; ++i) {
    now_ = next_allowed();
    EXPECT_TRUE(call(FetchKind::rate_limited)) << "the cached record answers";
    waits.push_back(next_allowed() - now_);
  }
  EXPECT_EQ(waits, (std::vector<std::int64_t>{600, 1200, 2400, 3600, 3600, 3600}));
  now_ = next_allowed();
  call(FetchKind::ok);
  EXPECT_EQ(next_allowed() - now_, 300);
  EXPECT_EQ(context_.throttle->entries.at("cursor-abc").failures, 0u);
}

TEST_F(Gate, UnauthorizedDeletesTheCacheAndWaitsHalfAnHour) {
  ASSERT_TRUE(call(FetchKind::ok));
  ASSERT_TRUE(fs::exists(cache()));
  now_ += 300;
  EXPECT_EQ(call(FetchKind::unauthorized), std::nullopt);
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_EQ(next_allowed(), now_ + 1800);
  now_ += 1799;
  EXPECT_EQ(call(FetchKind::ok), std::nullopt);  // no request, nothing cached
  EXPECT_EQ(requests_, 2);
}

TEST_F(Gate, NoDataFolderMeansNoRequest) {
  context_.data_folder = []() -> Result<fs::path> { return fail("no HOME"); };
  EXPECT_EQ(call(FetchKind::ok), std::nullopt);
  EXPECT_EQ(requests_, 0);
}

TEST_F(Gate, SimultaneousCallsMakeOneRequest) {
  std::atomic<int> requests = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      usage_gate(context_, "kimi-api-x", 60, [&] {
        ++requests;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return FetchOutcome{FetchKind::failed, std::nullopt};
      });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(requests.load(), 1);
}

}  // namespace
}  // namespace zarp::agent::usage
