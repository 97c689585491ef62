// The waits of an approval request against the real pending-permissions
// table, answered from another thread the way the answer command does.
#include "zarp/agent/approval/await_approval.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zarp::agent::approval {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRun = "run-7";

// The run's event sink: keeps every event and lets another thread wait for
// the request to be announced.
class Events {
 public:
  // The returned function refers to this object, which must therefore outlive the call that uses
  // the sink.
  ApprovalSink sink() {
    return [this](AgentEvent event) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
      changed_.notify_all();
    };
  }
  // Blocks until an event has arrived and returns a copy of the first, so the caller holds no
  // reference into the guarded list. std::get throws if that first event is of another kind.
  ApprovalRequestEvent wait_request() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !events_.empty(); });
    return std::get<ApprovalRequestEvent>(events_.front());
  }
  std::vector<AgentEvent> all() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<AgentEvent> events_;
};

// The third option has no id on purpose: it must appear in the event although it cannot be picked.
// "multiple" is left out by default instead of being false, so the plain request also covers the
// missing member.
Json request(bool multiple = false) {
  Json r = Json::parse(R"({
    "toolCall": {"title": "允许提交回复中的建议？", "name": "mcp__zarpcalendar__propose_blocks",
                 "rawInput": {"summary": "晨跑", "blocks": []}},
    "options": [{"optionId": "allow", "name": "允许本次", "kind": "allow_once"},
                {"optionId": "reject", "name": "拒绝", "kind": "reject_once"},
                {"name": "no id"}]})");
  if (multiple) r["multiple"] = true;
  return r;
}

const Json kCancelled = Json::parse(R"({"outcome":{"outcome":"cancelled"}})");

TEST(AwaitApproval, NothingToPickOrAStoppedRunGivesCancelledAtOnceWithoutAsking) {
  PendingPermissions pending;
  Events events;
  // This is passed as the stop flag, so false means that the run goes on.
  std::atomic<bool> running{false};
  // The four texts cover missing options, an empty list, options whose id is absent or not a
  // string, and a request that is not an object.
  for (const char* text : {R"({"toolCall": {"name": "x"}})", R"({"options": []})",
                           R"({"options": [{"name": "no id"}, {"optionId": 3}]})", R"("options")"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(await_approval(pending, events.sink(), kRun, running, Json::parse(text)), kCancelled);
  }
  std::atomic<bool> stopped{true};
  EXPECT_EQ(await_approval(pending, events.sink(), kRun, stopped, request()), kCancelled);
  // No event and no table entry: these cases return before anything is registered or announced.
  EXPECT_TRUE(events.all().empty());
  EXPECT_FALSE(pending.has_run(kRun));
}

TEST(AwaitApproval, TheUsersAnswerFromAnotherThreadIsTheOutcomeAndEndsTheRequest) {
  PendingPermissions pending;
  Events events;
  std::atomic<bool> stop{false};
  // The waiting call blocks the main thread, so the answer has to come from here. Waiting for the
  // event supplies the request id and shows that the entry already exists when the event is sent.
  std::thread user([&] {
    const ApprovalRequestEvent asked = events.wait_request();
    EXPECT_TRUE(pending.contains(asked.request_id));
    EXPECT_TRUE(pending.respond(kRun, asked.request_id, {"allow"}));
  });
  const Json outcome = await_approval(pending, events.sink(), kRun, stop, request());
  user.join();
  // Comparing the text rather than the values also fixes the order of the keys.
  EXPECT_EQ(dump_json(outcome), R"({"outcome":{"outcome":"selected","optionId":"allow"}})");
  EXPECT_EQ(approval_option(outcome), "allow");

  const std::vector<AgentEvent> seen = events.all();
  // A single event means that an answered request is not reported as expired too.
  ASSERT_EQ(seen.size(), 1u);
  const auto& asked = std::get<ApprovalRequestEvent>(seen[0]);
  EXPECT_EQ(agent_event_json(seen[0]),
            R"({"kind":"approvalRequest","runId":"run-7","requestId":")" + asked.request_id +
                R"(","title":"允许提交回复中的建议？","toolName":"mcp__zarpcalendar__propose_blocks",)"
                R"("input":"{\"summary\":\"晨跑\",\"blocks\":[]}","options":[{"optionId":"allow","name":"允许本次",)"
                R"("kind":"allow_once"},{"optionId":"reject","name":"拒绝","kind":"reject_once"},{"name":"no id"}],)"
                R"("multiple":false})");
  // Gone once answered: a second answer is refused.
  EXPECT_FALSE(pending.contains(asked.request_id));
  const Status again = pending.respond(kRun, asked.request_id, {"allow"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "授权请求已结束");
}

TEST(AwaitApproval, ChecksOfTheAnsweringSideLeaveTheRequestPending) {
  // Both rounds use a fresh table and event list, so the request of the first cannot satisfy the
  // second.
  for (const bool multiple : {false, true}) {
    SCOPED_TRACE(multiple);
    PendingPermissions pending;
    Events events;
    std::atomic<bool> stop{false};
    std::thread user([&] {
      const ApprovalRequestEvent asked = events.wait_request();
      EXPECT_EQ(asked.multiple, multiple);
      // The refused answers are a foreign run, no pick, the same option twice and an option that
      // was never offered. They all go to the same request, so the accepted answer afterwards
      // proves that none of them used it up.
      for (const auto& [run, picks] : std::vector<std::pair<std::string, std::vector<std::string>>>{
               {"other-run", {"allow"}}, {kRun, {}}, {kRun, {"allow", "allow"}}, {kRun, {"maybe"}}}) {
        const Status refused = pending.respond(run, asked.request_id, picks);
        // A failing ASSERT leaves just this lambda. The main thread still returns from its wait,
        // at the latest when the limit runs out, and joins.
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "无效的授权选项");
      }
      // The picks are in the reverse of the offered order, so the outcome can show that it follows
      // the user's order.
      const Status picked = pending.respond(kRun, asked.request_id, {"reject", "allow"});
      if (multiple) {
        EXPECT_TRUE(picked);
      } else {
        // Two picks where one is allowed: refused, and the request waits on.
        ASSERT_FALSE(picked);
        EXPECT_EQ(picked.error(), "无效的授权选项");
        EXPECT_TRUE(pending.respond(kRun, asked.request_id, {"reject"}));
      }
    });
    const Json outcome = await_approval(pending, events.sink(), kRun, stop, request(multiple));
    user.join();
    // With several allowed, "reject" is the optionId and both ids are listed. In the single case
    // the list is absent, even though an answer with two picks was tried before.
    EXPECT_EQ(dump_json(outcome),
              multiple ? R"({"outcome":{"outcome":"selected","optionId":"reject","optionIds":["reject","allow"]}})"
                       : R"({"outcome":{"outcome":"selected","optionId":"reject"}})");
  }
}

TEST(AwaitApproval, NoAnswerInTimeExpiresTheRequestAndALateAnswerIsRefused) {
  PendingPermissions pending;
  Events events;
  std::atomic<bool> stop{false};
  // No thread answers here. The short limit of 300 ms in slices of 50 ms lets the wait run out
  // after about six looks.
  const Json outcome = await_approval(pending, events.sink(), kRun, stop, request(), ApprovalTiming{300ms, 50ms});
  EXPECT_EQ(outcome, kCancelled);
  EXPECT_EQ(approval_option(outcome), "");
  const std::vector<AgentEvent> seen = events.all();
  // The request comes first and its expiry second, both under the same request id.
  ASSERT_EQ(seen.size(), 2u);
  const auto& asked = std::get<ApprovalRequestEvent>(seen[0]);
  EXPECT_EQ(agent_event_json(seen[1]),
            R"({"kind":"approvalExpired","runId":"run-7","requestId":")" + asked.request_id + R"("})");
  // The entry is removed before the waiting call returns, so an answer after that finds nothing to
  // decide.
  const Status late = pending.respond(kRun, asked.request_id, {"allow"});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "授权请求已结束");
}

// The wait is two minutes long here: only the stop or the drop ends it.
TEST(AwaitApproval, StoppingTheRunEndsTheWaitWithoutExpiry) {
  PendingPermissions pending;
  Events events;
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    // The stop must come after the announcement. Set earlier, it could be seen on entry, and the
    // call would return without any event, which would break the count below.
    events.wait_request();
    stop.store(true);
  });
  EXPECT_EQ(await_approval(pending, events.sink(), kRun, stop, request()), kCancelled);
  stopper.join();
  // Just the request was announced: a stopped run gets no expiry event. The entry is gone from the
  // table all the same.
  EXPECT_EQ(events.all().size(), 1u);
  EXPECT_FALSE(pending.has_run(kRun));
}

TEST(AwaitApproval, DroppingTheRunsRequestsEndsTheWait) {
  PendingPermissions pending;
  Events events;
  std::atomic<bool> stop{false};
  std::thread finisher([&] {
    events.wait_request();
    // This removes the entry while the stop flag stays false, so the waiter has to notice the loss
    // by itself and not through the flag.
    pending.drop_run(kRun);
  });
  EXPECT_EQ(await_approval(pending, events.sink(), kRun, stop, request()), kCancelled);
  finisher.join();
  const std::vector<AgentEvent> seen = events.all();
  // Unlike a stop, a drop is followed by an expiry event, because the run itself was not stopped.
  // The outcome is cancelled in both cases.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ApprovalExpiredEvent>(seen[1]));
}

}  // namespace
}  // namespace zarp::agent::approval
