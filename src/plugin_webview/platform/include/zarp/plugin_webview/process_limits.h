// What a plugin's web content process may use, and one measurement of it.
// A sample reads the process from /proc; the limit check compares samples
// on the monotonic clock (CLOCK_MONOTONIC, which stops while the system
// sleeps, so a suspend never looks like CPU time or a long interval).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kProcessTimeout = "plugin_process_timeout";
inline constexpr std::string_view kProcessUnavailable = "plugin_process_unavailable";
inline constexpr std::string_view kProcessClockUnavailable = "plugin_process_clock_unavailable";
// Block reasons, without the prefix.
inline constexpr std::string_view kMemoryLimit = "memory_limit";
inline constexpr std::string_view kProcessChanged = "process_changed";
inline constexpr std::string_view kCpuLimit = "cpu_limit";
}  // namespace errors

// Nanoseconds on the monotonic clock.
using MonoTime = std::chrono::nanoseconds;
MonoTime monotonic_now();

struct ProcessSample {
  std::int32_t pid = 0;
  std::uint64_t started = 0;  // clock ticks after boot (field 22 of /proc/<pid>/stat)
  std::uint64_t memory_bytes = 0;
  std::uint64_t cpu_ns = 0;
  friend bool operator==(const ProcessSample&, const ProcessSample&) = default;
};

struct ProcessMonitor {
  std::optional<ProcessSample> last;
  std::optional<MonoTime> last_time;
  std::uint8_t strikes = 0;
};

inline constexpr std::uint64_t kMemoryLimitBytes = 268'435'456;  // 256 MiB

// Memory at once, then identity, then three consecutive intervals of 0.5 s
// to 3 s with more than 80 % of one core. Stores the sample when it passes.
Status check_process_limits(ProcessMonitor& monitor, const ProcessSample& sample, MonoTime now);

// The id, as this process sees it, of the process whose id is `pid` in the
// PID namespace of inode `ns_inode`: a web process in WebKit's sandbox knows
// only the id of its own namespace. Read from `proc_root`: the process whose
// ns/pid has that inode and whose last "NSpid" entry is `pid`; `pid` itself
// when the namespace is this process's own. Nothing when no such process is
// visible here.
std::optional<pid_t> host_pid_of(pid_t pid, std::uint64_t ns_inode, std::string_view proc_root = "/proc");

// A sample of process `pid` read from `proc_root` (normally "/proc"):
// CPU = utime + stime over sysconf(_SC_CLK_TCK) in nanoseconds, memory =
// RssAnon + RssShmem. The host's own pid and pids below 1 are refused.
Result<ProcessSample> sample_process(pid_t pid, std::string_view proc_root = "/proc");

}  // namespace zarp::plugin_webview
