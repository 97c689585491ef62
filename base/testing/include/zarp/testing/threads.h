// The process's threads as the kernel lists them, for tests that check what
// a component leaves running. A joined thread may still be listed for a
// moment: the kernel wakes the joiner when the thread lets go of its memory,
// and takes it off the list only after that, which a busy machine can delay.
// So checks that threads have gone wait for the list to say so.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace zarp::test_support {

// Every thread of this process.
inline size_t thread_count() {
  size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) n += task.is_directory();
  return n;
}

// The threads of this process whose name (as the kernel keeps it, at most
// 15 bytes) is `name`.
inline size_t threads_named(const std::string& name) {
  const std::string kept = name.substr(0, 15);
  size_t found = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == kept) ++found;
  }
  return found;
}

// Whether `holds` comes true within `limit`, asked every 10 ms; for counts
// that a lingering thread may still hold up.
inline bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace zarp::test_support
