// Run folders, owner records and the reap of leftover agents, over real
// processes: planted run folders whose owner has exited and whose agent is a
// live process group, beside decoys that must be left alone.
#include "zarp/agent/folders/run_folders.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "zarp/agent/folders/private_files.h"

namespace zarp::agent::folders {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in agent: /bin/sh leading a process group of its own with a
// second process in it, both ignoring SIGTERM when asked to. Outside a group
// of its own it is a single process, so that it cannot outlive the test.
pid_t start_agent(bool ignore_term, bool own_group = true) {
  // The pipe closes on exec: once it reads as ended, the group and the
  // ignored signal are in place.
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  // The child sets up its group and signal handling before exec. An ignored signal stays ignored
  // across exec and is inherited by the shell's children, so one call covers the whole group.
  if (pid == 0) {
    if (own_group) ::setpgid(0, 0);
    if (ignore_term) ::signal(SIGTERM, SIG_IGN);
    // With a group, the shell stays as leader beside its two sleeps, three processes in all.
    // Without one, exec turns the shell into the sleep, so killing that single id leaves nothing
    // behind.
    const char* script = own_group ? "sleep 120 & sleep 120; wait" : "exec sleep 120";
    ::execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  // Nothing is ever written to the pipe. The read returns 0 once the last write end is closed: the
  // parent's just above, the child's by its exec. A read interrupted by a signal is tried again.
  char byte;
  while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {}
  ::close(ready[0]);
  return pid;
}

// A process id that no longer names a process.
pid_t exited_pid() {
  // Waiting for the child matters: until it is collected, an exited child remains as a zombie and
  // still has its /proc entry.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Counts a zombie as not running. The command name in the stat line stands in parentheses and may
// itself hold spaces or ")", so the search is for the last ")". In "42 (sh) S 1 42", two
// characters past it is the state "S".
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  return line.substr(line.rfind(')') + 2, 1) != "Z";
}

// Live, not-yet-collected processes of process group `group`.
std::vector<pid_t> group_members(pid_t group) {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    // Process folders in /proc have names made of digits alone; other entries are passed over.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; it is then skipped, not treated as an
    // error.
    if (!std::getline(in, line)) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state, ppid, pgrp;
    // After the last ")" come the state, the parent's id and the group id, so " S 1 42" gives
    // group 42.
    rest >> state >> ppid >> pgrp;
    if (state != "Z" && pgrp == std::to_string(group)) out.push_back(std::stoi(name));
  }
  return out;
}

// How a child of this test ended: the signal, or 0 when it exited.
int end_signal(pid_t pid) {
  int status = 0;
  // Blocks until the child ends and also collects it, so it can be asked once per child; a second
  // call would give -1.
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Gives each test a runtime folder of its own and keeps the ids of the agents it starts, so that
// they are ended even when a check stops the test early.
class RunFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-runtime-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime = pattern;
  }
  void TearDown() override {
    // The group is signalled first, then the process by itself, because an agent without a group
    // of its own is not reached through the negative id. SIGKILL is used since some agents ignore
    // SIGTERM, and the wait collects what was killed.
    for (pid_t pid : agents) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(runtime);
  }

  pid_t agent(bool ignore_term, bool own_group = true) {
    pid_t pid = start_agent(ignore_term, own_group);
    agents.push_back(pid);
    return pid;
  }
  // Fails the test but still returns text when the process has no start time, so it can be used
  // inside an expression that builds a record.
  std::string started(pid_t pid) {
    std::optional<std::string> text = process_start_time(pid);
    EXPECT_TRUE(text) << pid;
    return text.value_or("");
  }
  // A run folder of `id` with mode `mode` holding `record` as its owner file.
  fs::path plant(const std::string& id, const std::string& record, mode_t mode = 0700) {
    // The mode is set last, after the owner file is written, and by chmod because mkdir's mode is
    // subject to the umask. An empty `record` leaves the folder without an owner file.
    fs::path folder = run_folder_path(runtime, id);
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    if (!record.empty()) std::ofstream(folder / kOwnerFileName) << record;
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
  }
  std::string record(pid_t app, pid_t child, const std::string& child_started) {
    // The casts wrap negative ids: -1 is written as 4294967295, which one of the reap cases relies
    // on.
    return owner_record_text(Owner{static_cast<uint32_t>(app), static_cast<uint32_t>(child), child_started});
  }

  fs::path runtime;
  std::vector<pid_t> agents;
};

TEST(OwnerRecord, WrittenCompactlyInItsOrderAndReadBack) {
  // 4294967295 is the largest 32-bit unsigned value, so the id must survive both ways without
  // turning negative, and the quotes check the escaping.
  Owner owner{4294967295u, 12, "123 \"quoted\""};
  std::string text = owner_record_text(owner);
  EXPECT_EQ(text, R"({"appPid":4294967295,"childPid":12,"childStarted":"123 \"quoted\""})");
  Result<Owner> back = owner_record_parse(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->app_pid, owner.app_pid);
  EXPECT_EQ(back->child_pid, owner.child_pid);
  EXPECT_EQ(back->child_started, owner.child_started);
}

TEST(OwnerRecord, ReadingCases) {
  struct Case {
    const char* text;
    std::optional<uint32_t> child_pid;  // nothing: unreadable
  };
  // Key order, unknown keys, surrounding spaces and an empty start time are accepted. Refused are
  // a wrong type, a missing or repeated key, text after the object, and numbers that are not
  // unsigned 32-bit integers: 4294967296 is one too large, and 7.0 is a fraction in form even
  // though its value is whole.
  const Case cases[] = {
      {R"({"childStarted":"s","childPid":7,"appPid":1})", 7},
      {R"({"appPid":1,"childPid":7,"childStarted":"s","extra":[1,{"x":null}]})", 7},
      {R"( {"appPid":1,"childPid":7,"childStarted":""} )", 7},
      {R"({"appPid":1,"childPid":"7","childStarted":"s"})", std::nullopt},
      {R"({"appPid":1,"childStarted":"s"})", std::nullopt},
      {R"({"appPid":1,"childPid":7,"childPid":8,"childStarted":"s"})", std::nullopt},
      {R"({"appPid":1,"childPid":4294967296,"childStarted":"s"})", std::nullopt},
      {R"({"appPid":-1,"childPid":7,"childStarted":"s"})", std::nullopt},
      {R"({"appPid":1,"childPid":7.0,"childStarted":"s"})", std::nullopt},
      {R"({"appPid":1,"childPid":7,"childStarted":5})", std::nullopt},
      {R"({"appPid":1,"childPid":7,"childStarted":"s"}x)", std::nullopt},
      {R"([1,7,"s"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Owner> owner = owner_record_parse(c.text);
    ASSERT_EQ(owner.ok(), c.child_pid.has_value());
    if (owner.ok()) {
      EXPECT_EQ(owner->child_pid, *c.child_pid);
    } else {
      EXPECT_EQ(owner.failure().text, errors::kOwnerUnreadable);
    }
  }
}

TEST_F(RunFolders, StartTimeTellsAProcessFromALaterOneWithTheSameId) {
  pid_t a = agent(false);
  std::optional<std::string> first = process_start_time(a);
  ASSERT_TRUE(first);
  // The start time must read the same each time for one process, since a reap compares the
  // recorded text with a fresh reading.
  EXPECT_EQ(process_start_time(a), first);
  EXPECT_FALSE(process_start_time(exited_pid()));
}

TEST_F(RunFolders, FoldersAreMadeNewAndPrivate) {
  Result<fs::path> folder = run_folder_create(runtime, "abc123");
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, runtime / "zarp-calendar-agent-abc123");
  struct stat st {};
  ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A folder already there under that name is never taken over.
  Result<fs::path> again = run_folder_create(runtime, "abc123");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.failure().text, errors::kCannotCreateRunFolder);
  // The runtime folder itself must exist already; it is not made along the way.
  EXPECT_FALSE(run_folder_create(runtime / "missing", "abc").ok());
}

TEST_F(RunFolders, OwnerRecordNamesThisProcessAndTheChild) {
  pid_t child = agent(false);
  fs::path folder = *run_folder_create(runtime, "r1");
  owner_record_write(folder, child);
  struct stat st {};
  ASSERT_EQ(::lstat((folder / kOwnerFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::ifstream in(folder / kOwnerFileName);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compares the whole text, so the record must hold this process as the app and the same start
  // time that process_start_time gives for the child.
  EXPECT_EQ(text, record(::getpid(), child, started(child)));

  // No start time (the child is gone): no record.
  fs::path other = *run_folder_create(runtime, "r2");
  owner_record_write(other, exited_pid());
  EXPECT_FALSE(fs::exists(other / kOwnerFileName));
}

TEST_F(RunFolders, ReapCases) {
  // Stands for an application that has ended; a record naming it as owner is open to being reaped.
  const pid_t dead = exited_pid();
  struct Case {
    const char* name;
    std::function<std::string()> record;  // the owner file; empty: none
    std::optional<ReapStatus> status;     // nothing: kOwnerUnreadable
    bool folder_stays;
    // Zero means that the case has no live process to check afterwards.
    pid_t must_survive = 0;  // an agent that must not have been signalled
  };
  // Three live processes: `bystander` serves as a child and as a running owner, `reused` as an
  // agent id whose recorded start time may not match, and `not_leader` as a process that shares
  // the test's own group.
  pid_t bystander = agent(false);
  pid_t reused = agent(false);
  pid_t not_leader = agent(false, /*own_group=*/false);
  // An owner still alive comes before any question about the agent. With a dead owner, the agent
  // counts as gone unless its start time matches and it leads its group; the added "0" makes the
  // start time differ. The id -1 is stored as 4294967295 and becomes -1 again as a signed id, the
  // value kill() takes for every process it may signal.
  const Case cases[] = {
      {"no owner file", [] { return std::string(); }, ReapStatus::none, true},
      {"record unreadable", [] { return std::string(R"({"appPid":1,"childPid":"7","childStarted":"s"})"); },
       std::nullopt, true},
      {"owned by this process", [&] { return record(::getpid(), bystander, started(bystander)); }, ReapStatus::owned,
       true, bystander},
      {"owner still running", [&] { return record(bystander, reused, started(reused)); }, ReapStatus::owned, true,
       reused},
      {"owner and agent gone", [&] { return record(dead, exited_pid(), "1"); }, ReapStatus::gone, false},
      {"agent's id now another process's", [&] { return record(dead, reused, started(reused) + "0"); },
       ReapStatus::gone, false, reused},
      {"agent's id a process leading no group", [&] { return record(dead, not_leader, started(not_leader)); },
       ReapStatus::gone, false, not_leader},
      {"agent id that would address every process", [&] { return record(dead, -1, "1"); }, ReapStatus::gone, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each record is built here, not in the table, so its start times are read while the processes
    // are running.
    fs::path folder = plant("case" + std::to_string(n++), c.record());
    Result<ReapStatus> status = run_folder_reap(folder);
    ASSERT_EQ(status.ok(), c.status.has_value());
    if (status.ok()) {
      EXPECT_EQ(reap_status_word(*status), reap_status_word(*c.status));
    } else {
      EXPECT_EQ(status.failure().text, errors::kOwnerUnreadable);
    }
    // A "gone" result also removes the folder, while "none", "owned" and an unreadable record
    // leave it in place.
    EXPECT_EQ(fs::exists(folder), c.folder_stays);
    if (c.must_survive != 0) {
      EXPECT_TRUE(running(c.must_survive));
    }
  }
}

TEST_F(RunFolders, ALeftoverAgentGroupIsStoppedWithTerm) {
  pid_t child = agent(false);
  // The owner is dead, and the child's id and start time both match a live group leader, so this
  // record meets every condition for stopping the group.
  fs::path folder = plant("left1", record(exited_pid(), child, started(child)));
  // Both processes of the group are up before the reap.
  for (int i = 0; i < 500 && group_members(child).size() < 3; ++i) std::this_thread::sleep_for(10ms);
  // Without the full group in place, the later check that it is empty could pass without the
  // sleeps ever having been signalled. The wait above lasts up to 500 times 10 ms, about five
  // seconds.
  ASSERT_EQ(group_members(child).size(), 3u);  // sh and its two sleeps
  Result<ReapStatus> status = run_folder_reap(folder);
  ASSERT_TRUE(status.ok()) << status.failure().text;
  EXPECT_EQ(reap_status_word(*status), "stopped");
  // Ending by SIGTERM shows that the agent was asked to stop and that SIGKILL was not what ended
  // it.
  EXPECT_EQ(end_signal(child), SIGTERM);
  // end_signal has already collected this child, so its id may be given to another process;
  // TearDown must not signal it again.
  agents.clear();
  // The group's sleeps got the same TERM; on a busy machine they may take a moment to go.
  for (int i = 0; i < 500 && !group_members(child).empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(group_members(child), std::vector<pid_t>{});
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RunFolders, StartUpCleanupKillsALeftoverThatIgnoresTermAndKeepsDecoys) {
  const pid_t dead = exited_pid();
  // Ignores SIGTERM in all three of its processes, so the cleanup has to go on to SIGKILL to end
  // it.
  pid_t victim = agent(true);
  pid_t bystander = agent(true);
  plant("leftover", record(dead, victim, started(victim)));

  // Each decoy names the bystander with a dead owner: reaped, it would die.
  const std::string lure = record(dead, bystander, started(bystander));
  // The name lacks the run folder form, so this folder is reached through the link made below. Its
  // owner file would pass as a valid record if the link were followed.
  fs::path outside = runtime / "outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  std::ofstream(outside / kOwnerFileName) << lure;
  fs::create_directory_symlink(outside, run_folder_path(runtime, "link"));
  // Differs from a genuine leftover in its mode alone: 0755 lets others look into the folder,
  // where a run folder is made 0700.
  plant("open", lure, 0755);
  // Planted without a record so that the name is free for the link made next; the folder itself is
  // private and a real one.
  fs::path linked_record = plant("linkedrecord", "");
  fs::create_symlink(outside / kOwnerFileName, linked_record / kOwnerFileName);
  fs::path foreign_record = plant("foreignrecord", lure);
  bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown((foreign_record / kOwnerFileName).c_str(), 65534, 65534), 0);
  }
  fs::path foreign_folder = plant("foreignfolder", lure);
  if (as_root) {
    ASSERT_EQ(::chown(foreign_folder.c_str(), 65534, 65534), 0);
  }
  std::ofstream(runtime / "unrelated-file") << lure;

  std::vector<std::string> lines;
  leftover_cleanup(runtime, [&](const std::string& line) { lines.push_back(line); });

  // One line with a count of 1: the victim's three processes count as one agent, and the decoys
  // add neither to the count nor a line of their own.
  EXPECT_EQ(lines, std::vector<std::string>{"已停止 1 个上次遗留的 Agent 进程"});
  EXPECT_EQ(end_signal(victim), SIGKILL);
  EXPECT_EQ(group_members(victim), std::vector<pid_t>{});
  EXPECT_FALSE(fs::exists(run_folder_path(runtime, "leftover")));
  EXPECT_TRUE(running(bystander));
  std::vector<std::string> kept = {"link", "open", "linkedrecord"};
  if (as_root) kept.insert(kept.end(), {"foreignrecord", "foreignfolder"});
  // symlink_status checks that the entry itself is still there, so the run folder that is a link
  // counts by its own presence and not by its target's.
  for (const std::string& id : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(run_folder_path(runtime, id)))) << id;
  EXPECT_TRUE(fs::exists(outside / kOwnerFileName));

  // A second start finds nothing more to stop and says nothing.
  lines.clear();
  leftover_cleanup(runtime, [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(lines, std::vector<std::string>{});
  EXPECT_TRUE(running(bystander));
}

TEST_F(RunFolders, ReapByIdChecksTheIdFirst) {
  const std::string lure = record(exited_pid(), exited_pid(), "1");
  // This folder really exists and its record names a dead owner and a dead agent, so a reap that
  // got past the id check would answer "gone" and remove it.
  fs::path dotted = plant("a.b", lure);
  for (const std::string& id :
       std::vector<std::string>{"", "a.b", "../zarp-calendar-agent-x", "a/b", "ab c", std::string(65, 'a'), "é"}) {
    SCOPED_TRACE(id);
    // The list covers the empty id, a dot, path separators, a space, a non-ASCII letter and 65
    // characters, one more than the longest id accepted below.
    Result<std::string> word = agent_reap(runtime, id);
    ASSERT_FALSE(word.ok());
    EXPECT_EQ(word.failure().text, errors::kInvalidRunId);
  }
  EXPECT_TRUE(fs::exists(dotted));

  // 64 characters is the upper bound and still allowed; the same record as above is now reaped.
  plant(std::string(64, 'Z'), lure);
  EXPECT_EQ(agent_reap(runtime, std::string(64, 'Z')).value(), "gone");
  // A well-formed id without a folder is not a failure: there is nothing to reap, and the answer
  // is "none".
  EXPECT_EQ(agent_reap(runtime, "Missing9").value(), "none");
}

}  // namespace
}  // namespace zarp::agent::folders
