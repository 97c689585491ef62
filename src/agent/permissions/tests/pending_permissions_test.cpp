// Answers to agents' permission requests: checked against the request,
// delivered once, in the caller's order.
#include <gtest/gtest.h>

#include <thread>

#include "zarp/agent/pending_permissions.h"

namespace zarp::agent {
namespace {

// Keeps the receiving end alive for the test; once it is destroyed, send fails and respond reports
// an ended request.
struct Request {
  std::unique_ptr<PermissionReceiver> receiver;
};

// The local sender goes away on return, but the copy in the table shares the same channel state,
// so the receiver stays connected.
Request add(PendingPermissions& table, const std::string& id, bool multiple, const std::string& run = "run-1") {
  auto [sender, receiver] = permission_channel();
  table.add(id, PendingPermission{sender, run, {"allow", "always", "reject"}, multiple});
  return Request{std::move(receiver)};
}

TEST(AgentPermissions, InvalidAnswersKeepTheRequestForAnotherTry) {
  struct Case {
    const char* run;
    std::vector<std::string> options;
    bool multiple;
  };
  // In order: another run's answer, no option, two options for a single choice, one option twice
  // where several are allowed, and an option that was not offered.
  const Case cases[] = {
      {"run-2", {"allow"}, false},         {"run-1", {}, false},       {"run-1", {"allow", "reject"}, false},
      {"run-1", {"allow", "allow"}, true}, {"run-1", {"maybe"}, true},
  };
  for (const auto& c : cases) {
    PendingPermissions table;
    auto request = add(table, "p", c.multiple);
    Status s = table.respond(c.run, "p", c.options);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), errors::kInvalidPermissionOptions);
    EXPECT_TRUE(table.contains("p"));
  }
}

TEST(AgentPermissions, AValidAnswerIsDeliveredOnceInTheCallersOrder) {
  PendingPermissions table;
  auto request = add(table, "p", true);
  std::optional<std::vector<std::string>> heard;
  // It does not matter whether the thread waits before or after the answer is sent, since a queued
  // answer stays until read. heard is read only after the join, so the two threads do not race on
  // it.
  std::thread client([&] { heard = request.receiver->receive(); });
  ASSERT_TRUE(table.respond("run-1", "p", {"reject", "allow"}).ok());
  client.join();
  // The request offers "allow" before "reject", so this order can only come from the caller.
  EXPECT_EQ(heard, (std::vector<std::string>{"reject", "allow"}));
  Status again = table.respond("run-1", "p", {"allow"});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), errors::kPermissionEnded);
}

TEST(AgentPermissions, ASingleChoiceRequestTakesOneOptionAfterARefusedTwo) {
  PendingPermissions table;
  auto request = add(table, "p", false);
  // The refused pair must put nothing in the queue; otherwise the receive below would return it
  // instead of "always".
  EXPECT_FALSE(table.respond("run-1", "p", {"allow", "always"}).ok());
  EXPECT_TRUE(table.respond("run-1", "p", {"always"}).ok());
  EXPECT_EQ(request.receiver->receive(), std::optional(std::vector<std::string>{"always"}));
}

TEST(AgentPermissions, AnAnswerAfterTheClientStoppedWaitingEndsTheRequest) {
  PendingPermissions table;
  auto request = add(table, "p", false);
  // Destroying the receiver clears receiver_alive, so the valid answer below passes the checks and
  // then fails in send.
  request.receiver.reset();
  Status s = table.respond("run-1", "p", {"allow"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), errors::kPermissionEnded);
  // respond erases the entry before it sends, so even a failed delivery uses the request up. The
  // second answer then fails at the lookup.
  EXPECT_FALSE(table.contains("p"));
  EXPECT_EQ(table.respond("run-1", "p", {"allow"}).error(), errors::kPermissionEnded);
}

TEST(AgentPermissions, DroppingARunEndsOnlyItsRequestsAndWakesTheirWaiters) {
  PendingPermissions table;
  auto mine = add(table, "p1", false, "run-1");
  auto also_mine = add(table, "p2", false, "run-1");
  auto other = add(table, "q", false, "run-2");
  EXPECT_TRUE(table.has_run("run-1"));
  EXPECT_FALSE(table.has_run("run-3"));

  // Starts with a value, so that nothing after the join proves receive() returned nothing, not
  // that heard was left untouched.
  std::optional<std::vector<std::string>> heard{std::vector<std::string>{"unset"}};
  std::thread client([&] { heard = mine.receiver->receive(); });
  table.drop_run("run-1");
  client.join();
  EXPECT_EQ(heard, std::nullopt);
  // Nobody was waiting here when the run was dropped. The closed flag stays set, so a later
  // receive() returns at once instead of blocking.
  EXPECT_EQ(also_mine.receiver->receive(), std::nullopt);
  EXPECT_FALSE(table.has_run("run-1"));
  EXPECT_FALSE(table.contains("p1"));
  // The run and option are right, so this error shows that the entry itself is gone.
  EXPECT_EQ(table.respond("run-1", "p2", {"allow"}).error(), errors::kPermissionEnded);

  EXPECT_TRUE(table.has_run("run-2"));
  ASSERT_TRUE(table.respond("run-2", "q", {"reject"}).ok());
  EXPECT_EQ(other.receiver->receive(), std::optional(std::vector<std::string>{"reject"}));
}

TEST(AgentPermissions, EntriesAreFoundAndDroppedPerRun) {
  PendingPermissions table;
  auto [first_sender, first] = permission_channel();
  auto [second_sender, second] = permission_channel();
  auto [other_sender, other] = permission_channel();
  table.add("a", PendingPermission{first_sender, "run-1", {"allow"}, false});
  table.add("b", PendingPermission{second_sender, "run-1", {"allow"}, false});
  table.add("c", PendingPermission{other_sender, "run-2", {"allow"}, false});
  EXPECT_TRUE(table.has_run("run-1"));
  EXPECT_FALSE(table.has_run("run-3"));

  table.remove("a");
  EXPECT_FALSE(table.contains("a"));
  // Entry "b" still belongs to the run, so removing "a" alone must not make the run look finished.
  EXPECT_TRUE(table.has_run("run-1"));

  table.drop_run("run-1");
  EXPECT_FALSE(table.has_run("run-1"));
  EXPECT_TRUE(table.contains("c"));
  EXPECT_EQ(table.respond("run-1", "b", {"allow"}).error(), errors::kPermissionEnded);

  // A waiter with a limit sees the answer, or nothing once the limit passes.
  EXPECT_FALSE(other->receive_for(std::chrono::milliseconds(1)).has_value());
  // The answer is queued on this same thread before the next wait starts, so the limit of 1 ms
  // cannot make the last check fail by timing.
  ASSERT_TRUE(table.respond("run-2", "c", {"allow"}));
  EXPECT_EQ(other->receive_for(std::chrono::milliseconds(1)), std::vector<std::string>{"allow"});
}

}  // namespace
}  // namespace zarp::agent
