// Opening a database file that another process may hold: retried for up to
// 5 s with 100 ms pauses while an attempt fails with kHeldByAnotherProcess,
// with one diagnostic line when waiting starts and one when it ends.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "zarp/base/result.h"

namespace zarp::db {

// A diagnostic line for standard error, without its line feed.
using DiagnosticSink = std::function<void(const std::string&)>;

// Writes the line and a line feed to standard error.
void write_stderr_line(const std::string& line);

namespace kinds {
// An open attempt that found the file held by another process; such attempts
// are retried.
inline constexpr FailureKind kHeldByAnotherProcess{"db.held_by_another_process"};
}  // namespace kinds

// "2.0041s", "100ms", "1.5µs", "20ns": the largest unit in which the duration
// is at least 1, without trailing zeros.
std::string format_wait(std::chrono::nanoseconds elapsed);

struct RetryPolicy {
  std::chrono::milliseconds deadline{5000};
  std::chrono::milliseconds pause{100};
};

template <typename T>
Result<T> db_open_with_retry(const std::string& name, const std::function<Result<T>()>& attempt,
                             const DiagnosticSink& diagnostic, RetryPolicy policy = {}) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (unsigned count = 1;; ++count) {
    auto result = attempt();
    if (result.ok()) {
      if (count >= 2)
        diagnostic("[db] " + name + " opened after waiting " + format_wait(Clock::now() - start) +
                   " for another process (" + std::to_string(count) + " attempts)");
      return result;
    }
    if (result.is(kinds::kHeldByAnotherProcess) && Clock::now() - start < policy.deadline) {
      if (count == 1) diagnostic("[db] " + name + " is locked by another process; retrying");
      std::this_thread::sleep_for(policy.pause);
      continue;
    }
    diagnostic("[db] failed to open " + name + " after " + std::to_string(count) + " attempt(s): " + result.error());
    return result;
  }
}

}  // namespace zarp::db
