// The limit check over sequences of samples (memory at the edge, CPU strikes
// and their reset, judged and skipped intervals, a reused pid), and samples
// read from a real child's /proc entry and from crafted entries.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "zarp/plugin_webview/process_limits.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;

struct Step {
  MonoTime at;
  std::uint64_t cpu_ns;
  std::uint64_t memory = 1000;
  std::int32_t pid = 42;
  std::uint64_t started = 7;
};

struct LimitCase {
  const char* name;
  std::vector<Step> steps;
  std::string_view last_result;  // empty: the last sample passes
  std::uint8_t strikes_after;
};

TEST(ProcessLimits, SequencesOfSamples) {
  const std::vector<LimitCase> cases = {
      {"memory at the limit", {{0s, 0, kMemoryLimitBytes}}, "", 0},
      {"memory one byte over, first sample", {{0s, 0, kMemoryLimitBytes + 1}}, errors::kMemoryLimit, 0},
      {"three strikes at 0.81 s per second",
       {{0s, 0}, {1s, 810ms / 1ns}, {2s, 1620ms / 1ns}, {3s, 2430ms / 1ns}},
       errors::kCpuLimit,
       3},
      {"exactly 80 % is no strike", {{0s, 0}, {1s, 800ms / 1ns}, {2s, 1600ms / 1ns}, {3s, 2400ms / 1ns}}, "", 0},
      {"a calm interval resets the count",
       {{0s, 0}, {1s, 900ms / 1ns}, {2s, 1800ms / 1ns}, {3s, 1800ms / 1ns}, {4s, 2700ms / 1ns}},
       "",
       1},
      {"0.4 s apart is not judged", {{0s, 0}, {1s, 900ms / 1ns}, {1400ms, 1300ms / 1ns}}, "", 0},
      {"3.5 s apart is not judged", {{0s, 0}, {1s, 900ms / 1ns}, {4500ms, 4400ms / 1ns}}, "", 0},
      {"exactly 0.5 s is judged", {{0s, 0}, {500ms, 450ms / 1ns}}, "", 1},
      {"exactly 3 s is judged", {{0s, 0}, {3s, 2900ms / 1ns}}, "", 1},
      {"same pid, other start time", {{0s, 0}, {Step{1s, 0, 1000, 42, 8}}}, errors::kProcessChanged, 0},
      {"other pid", {{0s, 0}, {Step{1s, 0, 1000, 43, 7}}}, errors::kProcessChanged, 0},
  };
  for (const LimitCase& c : cases) {
    ProcessMonitor monitor;
    Status result;
    for (const Step& step : c.steps)
      result = check_process_limits(monitor, ProcessSample{step.pid, step.started, step.memory, step.cpu_ns}, step.at);
    if (c.last_result.empty()) {
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), c.last_result) << c.name;
    }
    EXPECT_EQ(monitor.strikes, c.strikes_after) << c.name;
  }
}

TEST(ProcessLimits, RefusedSampleIsNotStored) {
  ProcessMonitor monitor;
  ASSERT_TRUE(check_process_limits(monitor, {1, 1, 10, 0}, 0s).ok());
  EXPECT_FALSE(check_process_limits(monitor, {1, 1, kMemoryLimitBytes + 1, 0}, 1s).ok());
  EXPECT_EQ(monitor.last->memory_bytes, 10u);
  EXPECT_EQ(*monitor.last_time, 0s);
}

TEST(ProcessSampleFromProc, RealChild) {
  const pid_t child = fork();
  if (child == 0) {
    // 16 MiB touched, so it shows as anonymous resident memory.
    volatile char* block = static_cast<volatile char*>(malloc(16 << 20));
    for (int i = 0; i < (16 << 20); i += 4096) block[i] = 1;
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  usleep(200'000);
  auto sample = sample_process(child);
  ASSERT_TRUE(sample.ok()) << sample.error();
  EXPECT_EQ(sample->pid, child);
  EXPECT_GE(sample->memory_bytes, 16u << 20);
  EXPECT_GT(sample->started, 0u);
  // The same process gives the same identity.
  EXPECT_EQ(sample_process(child)->started, sample->started);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(sample_process(child).error(), errors::kProcessUnavailable);
  EXPECT_EQ(sample_process(getpid()).error(), errors::kProcessUnavailable);
  EXPECT_EQ(sample_process(0).error(), errors::kProcessUnavailable);
}

TEST(ProcessSampleFromProc, CraftedEntries) {
  char pattern[] = "/tmp/zarp-proc-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  const long ticks = sysconf(_SC_CLK_TCK);
  auto write = [&](int pid, const std::string& stat, const std::string& status) {
    std::filesystem::create_directories(root / std::to_string(pid));
    std::ofstream(root / std::to_string(pid) / "stat") << stat;
    std::ofstream(root / std::to_string(pid) / "status") << status;
  };
  // A command name with a space and a parenthesis; utime 150, stime 50, start 12345.
  std::string fields = "S 1 1 1 0 -1 0 0 0 0 0 150 50 0 0 20 0 1 0 12345 1000 10 0\n";
  write(900001, "900001 (Web (Content) x) " + fields,
        "Name:\tx\nRssAnon:\t    2048 kB\nRssFile:\t 99 kB\nRssShmem:\t 1 kB\n");
  auto sample = sample_process(900001, root.string());
  ASSERT_TRUE(sample.ok()) << sample.error();
  EXPECT_EQ(sample->started, 12345u);
  EXPECT_EQ(sample->memory_bytes, (2048u + 1u) * 1024u);
  EXPECT_EQ(sample->cpu_ns, std::uint64_t{200} * 1'000'000'000u / static_cast<std::uint64_t>(ticks));
  // Without RssShmem (a kernel that does not say) the sample is refused, not guessed.
  write(900002, "900002 (x) " + fields, "RssAnon:\t 1 kB\n");
  EXPECT_EQ(sample_process(900002, root.string()).error(), errors::kProcessUnavailable);
  write(900003, "900003 (x) S 1 2", "RssAnon:\t 1 kB\nRssShmem:\t 1 kB\n");
  EXPECT_EQ(sample_process(900003, root.string()).error(), errors::kProcessUnavailable);
  std::filesystem::remove_all(root);
}

// A sandboxed web process knows only its id in a PID namespace of its own:
// the one whose ns/pid is that namespace and whose innermost NSpid is that
// id, among processes that all show the same inner id.
TEST(HostPidOf, FindsTheProcessByItsNamespaceAndInnerId) {
  char pattern[] = "/tmp/zarp-proc-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  // ns/pid as a file of its own: its inode stands for the namespace.
  auto process = [&](const std::string& name, const std::string& nspid) {
    std::filesystem::create_directories(root / name / "ns");
    std::ofstream(root / name / "ns" / "pid") << name;
    std::ofstream(root / name / "status") << "Name:\tx\nNSpid:\t" << nspid << "\nNSpgid:\t1\n";
    struct stat st {};
    EXPECT_EQ(::stat((root / name / "ns" / "pid").c_str(), &st), 0);
    return static_cast<std::uint64_t>(st.st_ino);
  };
  const std::uint64_t own = process("self", "500");
  const std::uint64_t first = process("700", "700\t2");
  const std::uint64_t second = process("701", "701\t2");
  process("702", "702\t1");
  std::filesystem::create_directories(root / "net");  // not a process

  struct Case {
    const char* name;
    pid_t pid;
    std::uint64_t ns;
    std::optional<pid_t> found;
  };
  const std::vector<Case> cases{
      {"this process's own namespace: the id as it is", 812, own, 812},
      {"the second of two sandboxes showing the same inner id", 2, second, 701},
      {"the first one", 2, first, 700},
      {"an inner id the namespace does not have", 3, first, std::nullopt},
      {"a namespace no process here is in", 2, 999'999'999, std::nullopt},
      {"no id", 0, own, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(host_pid_of(c.pid, c.ns, root.string()), c.found) << c.name;
  std::filesystem::remove_all(root);

  // This very process, by the real /proc.
  struct stat mine {};
  ASSERT_EQ(::stat("/proc/self/ns/pid", &mine), 0);
  EXPECT_EQ(host_pid_of(getpid(), mine.st_ino), getpid());
}

}  // namespace
}  // namespace zarp::plugin_webview
