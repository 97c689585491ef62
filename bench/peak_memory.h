// Peak memory of a benchmark's own process, read from /proc: reset_peak()
// starts a new peak at the current size, and the rise of "VmHWM" over what
// it returned is what the measured work took at its highest.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace zarp::bench {

// A "<field>: N kB" line of /proc/self/status, in KiB; -1 when absent.
inline long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Gives freed memory back and starts a new peak at the current size.
inline long reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmRSS");
}

}  // namespace zarp::bench
