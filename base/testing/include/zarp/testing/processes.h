// Whether a process a test saw (a child, or one a child left behind) has
// ended. A killed process goes in its own time: SIGKILL takes effect when
// the kernel next runs it, which a busy machine can put off. So a check that
// something is gone waits for /proc to say so. A zombie has ended: one
// adopted by another parent stays listed until that parent reaps it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "zarp/testing/threads.h"

namespace zarp::test_support {

// Whether `pid` names a process that runs now: listed, and not a zombie
// (the state follows the parenthesised name in /proc/<pid>/stat).
inline bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Whether `pid` has stopped running within `limit`.
inline bool process_gone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return eventually([pid] { return !process_alive(pid); }, limit);
}

}  // namespace zarp::test_support
