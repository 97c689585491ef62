/*
 * Reads a process's memory and CPU time from its proc entry and judges successive samples against
 * limits. The caller's ProcessMonitor carries the last accepted sample, its time and the strike
 * count from one check_process_limits call to the next. host_pid_of turns an id from inside a PID
 * namespace into the one listed under proc_root, which is the kind sample_process looks up.
 * Unreadable values end in an empty optional or a failure, while sums and products saturate
 * instead of wrapping.
 */
#include "zarp/plugin_webview/process_limits.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <vector>

#include "zarp/base/fs.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;

Failure unavailable() { return fail(std::string(errors::kProcessUnavailable)); }

// The 128-bit product cannot overflow, so an oversized result becomes the maximum and does not
// wrap to a small value that would pass a limit.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return product > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(product);
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12a" stops early and "" fails to parse, so both give nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "RssAnon:	    1234 kB" -> bytes.
std::optional<std::uint64_t> status_kib(std::string_view status, std::string_view name) {
  std::size_t at = 0;
  while (at < status.size()) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    at = end + 1;
    // Requiring the colon right after the name keeps it from matching a longer field name that
    // starts the same way.
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.ends_with(" kB")) return std::nullopt;
    auto kib = number(line.substr(0, line.size() - 3));
    if (!kib) return std::nullopt;
    return saturating_mul(*kib, 1024);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ns_inode_of(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat((folder / "ns" / "pid").c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_ino);
}

// The last id of "NSpid:\t<id>\t<id>...", the one in the process's own namespace.
std::optional<std::uint64_t> innermost_pid(std::string_view status) {
  // The newline ties the match to a line start; host_pid_of puts one in front of the text so that
  // a first line can match too.
  const std::size_t at = status.find("\nNSpid:");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view line = status.substr(at + 7);
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  const std::size_t last = line.find_last_of(" \t");
  if (last == std::string_view::npos) return std::nullopt;
  return number(line.substr(last + 1));
}

}  // namespace

std::optional<pid_t> host_pid_of(pid_t pid, std::uint64_t ns_inode, std::string_view proc_root) {
  const std::filesystem::path root(proc_root);
  if (pid < 1) return std::nullopt;
  // In a shared namespace the id is already valid here, so no walk is needed.
  if (ns_inode_of(root / "self") == ns_inode) return pid;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    auto id = number(name);
    // An unreadable ns/pid gives an empty optional, which equals no inode, so that entry is
    // skipped like the non-numeric names.
    if (!id || *id == 0 || ns_inode_of(entry.path()) != ns_inode) continue;
    auto status = read_file(entry.path() / "status", 65536);
    // Sandboxes can repeat inner ids, so both namespace and id must match: pid 2 with "701 2" in
    // the right namespace gives 701.
    if (status.ok() && innermost_pid("\n" + *status) == static_cast<std::uint64_t>(pid)) return static_cast<pid_t>(*id);
  }
  return std::nullopt;
}

MonoTime monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// A refusal returns before the sample is stored, so the next call compares against the last
// accepted one again.
Status check_process_limits(ProcessMonitor& monitor, const ProcessSample& sample, MonoTime now) {
  if (sample.memory_bytes > kMemoryLimitBytes) return fail(std::string(errors::kMemoryLimit));
  if (monitor.last_time && monitor.last) {
    // A time that did not advance counts as zero, which falls outside the judged range and clears
    // the strikes.
    const MonoTime interval = now > *monitor.last_time ? now - *monitor.last_time : MonoTime::zero();
    if (sample.pid != monitor.last->pid || sample.started != monitor.last->started)
      return fail(std::string(errors::kProcessChanged));
    if (interval >= 500ms && interval <= 3s) {
      const std::uint64_t growth = sample.cpu_ns > monitor.last->cpu_ns ? sample.cpu_ns - monitor.last->cpu_ns : 0;
      const auto interval_ns = static_cast<unsigned __int128>(interval.count());
      // Cross-multiplying avoids rounding: 810 ms of CPU in 1 s compares 81e9 with 80e9 and is a
      // strike, while 800 ms is equal and is not.
      if (static_cast<unsigned __int128>(growth) * 100 > interval_ns * 80) {
        ++monitor.strikes;
      } else {
        monitor.strikes = 0;
      }
      if (monitor.strikes >= 3) return fail(std::string(errors::kCpuLimit));
    } else {
      monitor.strikes = 0;
    }
  }
  monitor.last = sample;
  monitor.last_time = now;
  return ok();
}

Result<ProcessSample> sample_process(pid_t pid, std::string_view proc_root) {
  if (pid < 1 || pid == ::getpid()) return unavailable();
  const std::filesystem::path folder = std::filesystem::path(proc_root) / std::to_string(pid);
  auto stat = read_file(folder / "stat", 4096);
  auto status = read_file(folder / "status", 65536);
  if (!stat.ok() || !status.ok()) return unavailable();
  // The command name (field 2) may hold spaces and parentheses: the fields
  // after it start behind the last ')'.
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos) return unavailable();
  std::string_view rest = std::string_view(*stat).substr(close + 1);
  std::vector<std::string_view> fields;  // fields[0] is field 3 (state)
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const std::size_t end = rest.find_first_of(" \n");
    fields.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
    if (!rest.empty() && rest.front() == '\n') break;
  }
  // The start time at index 19 is the furthest field read, so 20 entries make all the lookups
  // below valid.
  if (fields.size() < 20) return unavailable();
  auto utime = number(fields[11]);    // field 14
  auto stime = number(fields[12]);    // field 15
  auto started = number(fields[19]);  // field 22
  auto anon = status_kib(*status, "RssAnon");
  auto shmem = status_kib(*status, "RssShmem");
  // A missing counter fails the sample, since counting it as zero would understate the use.
  if (!utime || !stime || !started || !anon || !shmem) return unavailable();
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return fail(std::string(errors::kProcessClockUnavailable));
  const std::uint64_t cpu_ticks = *utime > UINT64_MAX - *stime ? UINT64_MAX : *utime + *stime;
  // Multiplying before dividing keeps fractions of a second: 250 ticks at 100 per second give
  // 2.5e9 ns.
  const unsigned __int128 ns =
      static_cast<unsigned __int128>(cpu_ticks) * 1'000'000'000u / static_cast<unsigned>(ticks);
  ProcessSample sample;
  sample.pid = pid;
  // Together with the pid this identifies the process, so check_process_limits can notice a reused
  // pid.
  sample.started = *started;
  sample.memory_bytes = *anon > UINT64_MAX - *shmem ? UINT64_MAX : *anon + *shmem;
  sample.cpu_ns = ns > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(ns);
  return sample;
}

}  // namespace zarp::plugin_webview
