// Every 30 seconds: refresh the tray, then tell `main` to wake the plugin
// runtimes. Runs until the process ends (or, in tests, until destroyed).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "zarp/shell/shell.h"

namespace zarp::setup {

inline constexpr const char* kPluginWakeEvent = "plugin-runtime-wake";

class PluginWakeTicker {
 public:
  PluginWakeTicker(shell::App& app, std::chrono::milliseconds period, std::function<void()> tray_refresh);
  ~PluginWakeTicker();
  PluginWakeTicker(const PluginWakeTicker&) = delete;
  PluginWakeTicker& operator=(const PluginWakeTicker&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zarp::setup
