// Whether processes a test killed have gone, from /proc. A SIGKILL is
// delivered in the kernel's own time, and a killed process's children go
// after it, so checks that they have ended wait for it (on a busy machine
// this can take seconds).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "zarp/testing/threads.h"

namespace zarp::test_support {

// Alive and not a zombie (the state follows the parenthesised name in
// /proc/<pid>/stat); a zombie has ended, whoever reaps it.
inline bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Whether the process has ended within `limit`.
inline bool process_ended(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return eventually([pid] { return !process_alive(pid); }, limit);
}

}  // namespace zarp::test_support
