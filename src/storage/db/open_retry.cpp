/*
 * Helpers for reporting waits: one writes a diagnostic line to stderr in a single write and
 * flushes it, the other formats a duration.
 */
#include "zarp/db/open_retry.h"

#include <cstdio>

namespace zarp::db {

void write_stderr_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Picks the largest unit that fits. 1050000 ns gives 1 ms and a rest of 50000, padded to "050000"
// and stripped to "05": "1.05ms". Negative durations count as zero.
std::string format_wait(std::chrono::nanoseconds elapsed) {
  struct Unit {
    long long ns;
    const char* symbol;
  };
  static constexpr Unit kUnits[] = {{1'000'000'000LL, "s"}, {1'000'000LL, "ms"}, {1'000LL, "\u00b5s"}, {1LL, "ns"}};
  const long long n = elapsed.count() < 0 ? 0 : elapsed.count();
  for (const auto& unit : kUnits) {
    if (n < unit.ns && unit.ns != 1) continue;
    std::string text = std::to_string(n / unit.ns);
    long long rest = n % unit.ns;
    if (rest != 0) {
      std::string digits = std::to_string(rest);
      digits.insert(0, std::to_string(unit.ns).size() - 1 - digits.size(), '0');
      while (!digits.empty() && digits.back() == '0') digits.pop_back();
      text += "." + digits;
    }
    return text + unit.symbol;
  }
  return "0ns";
}

}  // namespace zarp::db
