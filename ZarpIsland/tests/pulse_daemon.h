// A private PulseAudio daemon for the audio suites: its own folder, its
// own default.pa, and this process's environment pointed at it.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zarp/base/child_process.h"

namespace zarp::testing_audio {

inline std::string pactl(const std::vector<std::string>& args) {
  return ChildProcess::start("/usr/bin/pactl", args).value().finish().value().out;
}

// Makes a fresh folder from `pattern` (a mkdtemp pattern) into `root`,
// starts the daemon on `script` and waits up to 60 s until `pactl info`
// holds every line of `ready`; the last `pactl info` is the answer.
inline std::string start_private_pulse(const char* pattern, const std::string& script,
                                       const std::vector<std::string>& ready, std::filesystem::path& root,
                                       std::optional<ChildProcess>& daemon) {
  namespace fs = std::filesystem;
  std::string folder = pattern;
  root = mkdtemp(folder.data());
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  std::ofstream(root / "default.pa") << script;
  ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  ::setenv("HOME", root.c_str(), 1);
  // No session bus: with a display and none, the daemon launches one
  // that outlives it.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str(), 1);
  ::setenv("PULSE_SERVER", ("unix:" + (root / "runtime" / "pulse" / "native").string()).c_str(), 1);
  ChildSpec spec;
  spec.program = "/usr/bin/pulseaudio";
  spec.args = {"-n", "-F", (root / "default.pa").string(), "--daemonize=no", "--exit-idle-time=-1"};
  spec.input_from_null = true;
  daemon.emplace(ChildProcess::start(spec).value());
  // The socket comes with the first module; the defaults are set last.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string info;
  while (std::chrono::steady_clock::now() < deadline) {
    info = pactl({"info"});
    bool all = true;
    for (const std::string& line : ready) all = all && info.find(line) != std::string::npos;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return info;
}

}  // namespace zarp::testing_audio
