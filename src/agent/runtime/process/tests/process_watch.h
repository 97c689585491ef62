// Whether a process is still running, from /proc: tests use it to show that
// nothing of a killed process group survives.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace zarp::agent::testing {

// Alive and not a zombie; a process that was just sent SIGKILL gets a moment
// to go, since delivery is asynchronous.
inline bool process_running(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z') return false;
    ::usleep(10000);
  }
  return true;
}

}  // namespace zarp::agent::testing
