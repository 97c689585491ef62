// A session bus of the process's own for the tray suite and its benchmark,
// started before Qt reaches any bus, and the end of the process that stops
// it: without the exit handlers, which would still reach for the bus.
#pragma once

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarp::native_island::testing {

// The daemon's process id, 0 when it did not start.
inline int start_own_session_bus() {
  FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  char address[512] = {}, pid[32] = {};
  const bool read = daemon && fgets(address, sizeof address, daemon) && fgets(pid, sizeof pid, daemon);
  if (daemon) pclose(daemon);
  if (!read) return 0;
  address[strcspn(address, "\n")] = 0;
  setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
  return atoi(pid);
}

[[noreturn]] inline void stop_own_session_bus_and_exit(int daemon, int rc) {
  fflush(nullptr);
  if (daemon > 0) kill(daemon, SIGTERM);
  _exit(rc);
}

}  // namespace zarp::native_island::testing
