// The run registry with real stand-in agents: each run's child leads its own
// process group, and /proc tells whether any member of that group is still
// running after a stop.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <sstream>
#include <thread>

#include "zarp/agent/registry/agent_runs.h"
#include "zarp/base/child_process.h"

namespace zarp::agent {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Processes of the group that have not ended (zombies have ended).
int running_members(pid_t group) {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  // A result of -1 matches no count the tests wait for, so an unreadable /proc cannot pass for a
  // group that has emptied.
  if (proc == nullptr) return -1;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    // A process may end between the listing and the read: then it is gone.
    int fd = ::open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // A truncated read does no harm, because the fields needed here stand near the start of the
    // stat line.
    char buffer[1024];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) continue;
    std::string stat(buffer, static_cast<std::size_t>(got));
    // The process name stands in parentheses and may itself hold spaces or a ")". Searching from
    // the end finds the real close: in "12 (a) b) S 1 12" the rest is " S 1 12", giving state S,
    // parent 1 and group 12.
    auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream rest(stat.substr(name_end + 1));
    char state = 0;
    long parent = 0, pgrp = 0;
    rest >> state >> parent >> pgrp;
    // A killed child stays a zombie until its parent reaps it. Counting zombies would keep a
    // stopped group from reaching 0 while the test still holds its ChildProcess.
    if (pgrp == group && state != 'Z' && state != 'X') ++count;
  }
  ::closedir(proc);
  return count;
}

// Waits (bounded) until the group has `wanted` running members.
bool reaches(pid_t group, int wanted) {
  // This is real time, not FakeClock: processes end at their own pace whatever the registry's
  // clock says.
  auto deadline = steady_clock::now() + 10s;
  while (steady_clock::now() < deadline) {
    if (running_members(group) == wanted) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look after the deadline, so that a change during the final sleep still counts.
  return running_members(group) == wanted;
}

// A stand-in agent that leaves a second process behind in its group.
ChildProcess start_agent() {
  ChildSpec spec;
  spec.program = "/bin/sh";
  // The shell puts one sleep in the background, then exec turns the shell itself into the second.
  // The group therefore has two members, and its leader keeps the pid that ChildProcess reports.
  spec.args = {"-c", "sleep 60 & exec sleep 60"};
  spec.input_from_null = true;
  spec.own_group = true;
  auto child = ChildProcess::start(spec);
  EXPECT_TRUE(child.ok());
  // Waiting for both processes matters: a stop sent before the background sleep exists would not
  // show whether the signal reaches more than the leader.
  EXPECT_TRUE(reaches(child.value().pid(), 2));
  return std::move(child.value());
}

// A hand-driven clock. The counter is shared with the function given to the registry, so advance()
// is seen there, and it is atomic because a wait reads it from another thread. It starts at 1000
// seconds.
struct FakeClock {
  std::shared_ptr<std::atomic<int64_t>> seconds = std::make_shared<std::atomic<int64_t>>(1000);
  AgentRuns::Clock fn() const {
    return [s = seconds] { return steady_clock::time_point(std::chrono::seconds(s->load())); };
  }
  void advance(std::chrono::seconds by) { *seconds += by.count(); }
};

// The member order matters: `runs` is built from `pending` and `clock`, so both have to be
// declared before it. The short wait step lets a blocked wait notice a moved clock within a few
// real milliseconds.
struct Registry {
  PendingPermissions pending;
  FakeClock clock;
  AgentRuns runs{pending, clock.fn(), RunRegistryLimits{.wait_step = 10ms}};
};

// The message is repeated inside the reply and the proposal's summary, so an outcome mixed up with
// another run's fails the comparison in expect_output.
RunOutput output(const std::string& message) {
  AgentProposal proposal;
  proposal.sequence = 1;
  proposal.summary = "plan " + message;
  proposal.deletes = {"evt-1"};
  return RunOutput{"done", message, "sess-1", "reply " + message, {proposal}};
}

void expect_output(const Result<RunOutput>& got, const std::string& message) {
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value().kind, "done");
  EXPECT_EQ(got.value().message, message);
  EXPECT_EQ(got.value().session_id, std::optional<std::string>("sess-1"));
  EXPECT_EQ(got.value().reply, "reply " + message);
  ASSERT_EQ(got.value().proposals.size(), 1u);
  EXPECT_EQ(got.value().proposals[0].summary, "plan " + message);
  EXPECT_EQ(got.value().proposals[0].deletes, std::vector<std::string>{"evt-1"});
}

void expect_failure(const Result<RunOutput>& got, const char* text) {
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), text);
}

TEST(AgentRuns, AFinishedRunsOutcomeIsGivenToOneWaitOnly) {
  Registry r;
  r.runs.register_run("early", 0);
  r.runs.finish("early", output("a"));
  EXPECT_TRUE(r.runs.live_run_ids().empty());
  expect_output(r.runs.wait("early"), "a");
  // The first wait consumed the stored outcome, so a second one is told that the run has ended,
  // the same answer an id that was never registered gets below.
  expect_failure(r.runs.wait("early"), errors::kRunEnded);

  // A wait already blocked when the run ends gets it from the run itself,
  // and the stored copy is gone afterwards.
  r.runs.register_run("late", 0);
  auto waiting = std::async(std::launch::async, [&] { return r.runs.wait("late"); });
  r.runs.finish("late", output("b"));
  expect_output(waiting.get(), "b");
  EXPECT_EQ(r.runs.take_output("late"), std::nullopt);
  expect_failure(r.runs.wait("late"), errors::kRunEnded);

  // The first outcome published stays.
  r.runs.register_run("twice", 0);
  r.runs.finish("twice", output("first"));
  r.runs.finish("twice", output("second"));
  expect_output(r.runs.wait("twice"), "first");

  expect_failure(r.runs.wait("never-started"), errors::kRunEnded);
  EXPECT_FALSE(r.runs.stop("never-started"));
}

TEST(AgentRuns, TheStoredOutcomesAreBoundedByCountAndAge) {
  Registry r;
  for (int i = 0; i < 70; ++i) {
    r.runs.finish("run" + std::to_string(i), output(std::to_string(i)));
    r.clock.advance(1s);
  }
  for (int i = 0; i < 70; ++i) {
    auto got = r.runs.take_output("run" + std::to_string(i));
    // Of 70 outcomes stored one second apart, run0 to run5 have been pushed out and the newest 64
    // remain. The oldest is only 70 seconds old, so age plays no part here.
    EXPECT_EQ(got.has_value(), i >= 6) << i;
  }

  r.runs.finish("old", output("old"));
  r.clock.advance(599s);
  r.runs.finish("younger", output("younger"));
  r.clock.advance(1s);
  r.runs.finish("newest", output("newest"));
  // When "newest" is stored, "old" is 599 + 1 = 600 seconds old and is dropped, while "younger" is
  // 1 second old and stays.
  EXPECT_EQ(r.runs.take_output("old"), std::nullopt);
  EXPECT_TRUE(r.runs.take_output("younger").has_value());
  EXPECT_TRUE(r.runs.take_output("newest").has_value());
}

TEST(AgentRuns, FinishingARunEndsItsPendingRequests) {
  Registry r;
  r.runs.register_run("r1", 0);
  auto [sender, receiver] = permission_channel();
  r.pending.add("perm-1", PendingPermission{sender, "r1", {"allow"}, false});
  auto asking = std::async(std::launch::async, [&, rx = receiver.get()] { return rx->receive(); });
  r.runs.finish("r1", output("x"));
  // The test still holds its own `sender`, so the empty answer comes from finish() ending the
  // request and not from the last sender going away.
  EXPECT_EQ(asking.get(), std::nullopt);
  EXPECT_FALSE(r.pending.has_run("r1"));
}

TEST(AgentRuns, StoppingAWaitedRunEndsTheWaitAndTheWholeGroup) {
  Registry r;
  ChildProcess agent = start_agent();
  auto [cancelled, shared] = r.runs.register_run("r1", agent.pid());
  auto waiting = std::async(std::launch::async, [&] { return r.runs.wait("r1"); });
  EXPECT_TRUE(r.runs.stop("r1"));
  expect_failure(waiting.get(), errors::kRunStopped);
  EXPECT_TRUE(cancelled->load());
  EXPECT_TRUE(reaches(agent.pid(), 0));
  // The group already counts as empty, but the leader is still a zombie; finish() reaps it, and
  // the signal shows that it was ended by SIGTERM instead of sleeping to its end.
  auto status = agent.finish();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value().signal, SIGTERM);
  // Stopped but not yet finished: still live until its thread publishes.
  EXPECT_EQ(r.runs.live_run_ids(), std::vector<std::string>{"r1"});
}

TEST(AgentRuns, ARunRegisteredAgainUnderItsIdIsTheOnlyOneStopped) {
  Registry r;
  ChildProcess old_agent = start_agent();
  ChildProcess new_agent = start_agent();
  auto [old_flag, old_shared] = r.runs.register_run("r1", old_agent.pid());
  auto [new_flag, new_shared] = r.runs.register_run("r1", new_agent.pid());
  EXPECT_TRUE(r.runs.stop("r1"));
  EXPECT_TRUE(new_flag->load());
  // The second registration took over the id, so the stop leaves the first run's flag unset and
  // both of its processes running.
  EXPECT_FALSE(old_flag->load());
  EXPECT_TRUE(reaches(new_agent.pid(), 0));
  EXPECT_EQ(running_members(old_agent.pid()), 2);
}

TEST(AgentRuns, SilenceEndsTheWaitUnlessTheUserIsBeingAsked) {
  Registry r;
  ChildProcess agent = start_agent();
  r.runs.register_run("r1", agent.pid());
  auto [sender, receiver] = permission_channel();
  r.pending.add("perm-1", PendingPermission{sender, "r1", {"allow"}, false});

  // Ten minutes of waiting for the user's answer are no silence.
  r.clock.advance(600s);
  auto waiting = std::async(std::launch::async, [&] { return r.runs.wait("r1"); });
  // The clock stands 600 seconds past the registration, yet the wait is still blocked after 50 ms
  // of real time, about five wait steps, because the request is unanswered.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  ASSERT_TRUE(r.pending.respond("r1", "perm-1", {"allow"}).ok());
  EXPECT_EQ(running_members(agent.pid()), 2);

  // Once answered, the silent agent is stopped and the wait gives up.
  while (waiting.wait_for(10ms) != std::future_status::ready) r.clock.advance(180s);
  expect_failure(waiting.get(), errors::kRunIdle);
  EXPECT_TRUE(reaches(agent.pid(), 0));
}

TEST(AgentRuns, ASignOfLifeKeepsTheWaitGoing) {
  Registry r;
  r.runs.register_run("r1", 0);
  auto waiting = std::async(std::launch::async, [&] { return r.runs.wait("r1"); });
  // 179 whole seconds since the last sign of life are still not silence.
  for (int i = 0; i < 5; ++i) {
    r.clock.advance(179s);
    r.runs.touch("r1");
  }
  r.clock.advance(179s);
  // By now 6 x 179 = 1074 seconds have passed since the registration, but only 179 since the last
  // touch, so the wait must still be blocked.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  r.runs.finish("r1", output("kept"));
  expect_output(waiting.get(), "kept");
}

TEST(AgentRuns, StoppingEveryRunReachesEachGroup) {
  Registry r;
  ChildProcess a = start_agent();
  ChildProcess b = start_agent();
  auto [a_flag, a_shared] = r.runs.register_run("a", a.pid());
  auto [b_flag, b_shared] = r.runs.register_run("b", b.pid());
  auto [c_flag, c_shared] = r.runs.register_run("no-child", 0);
  // The run registered with process 0 has no group to signal, but it is counted and its flag is
  // set like the others.
  EXPECT_EQ(r.runs.stop_all(), 3u);
  for (const auto& flag : {a_flag, b_flag, c_flag}) EXPECT_TRUE(flag->load());
  EXPECT_TRUE(reaches(a.pid(), 0));
  EXPECT_TRUE(reaches(b.pid(), 0));
}

}  // namespace
}  // namespace zarp::agent
