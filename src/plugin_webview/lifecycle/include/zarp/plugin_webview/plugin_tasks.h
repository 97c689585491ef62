// The plugin host's background work and its entries from the native module:
// the power task (sleep and wake reports, in order, on a thread of their
// own), a periodic pass (the watchdog, the development reload), and the two
// C callbacks the set-up hands to zarp_plugin_power_install and
// zarp_plugin_surfaces_install.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {

// An unbounded queue of power reports read by one task; true means the
// system is about to sleep, false that it woke.
class PowerQueue {
 public:
  explicit PowerQueue(PluginWebviews& host);
  ~PowerQueue();  // closes the queue; reports not yet handled are dropped
  PowerQueue(const PowerQueue&) = delete;
  PowerQueue& operator=(const PowerQueue&) = delete;

  void push(bool about_to_sleep);
  // Waits until every report pushed so far has been handled (tests).
  void drain();

 private:
  PluginWebviews& host_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<bool> reports_;
  bool busy_ = false;
  bool closed_ = false;
  std::thread thread_;
};

// Runs `pass` every `period` (measured from the end of the previous pass)
// until destroyed.
class PeriodicPass {
 public:
  PeriodicPass(std::string name, std::chrono::milliseconds period, std::function<void()> pass);
  ~PeriodicPass();
  PeriodicPass(const PeriodicPass&) = delete;
  PeriodicPass& operator=(const PeriodicPass&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

// The callbacks' targets, set once by the set-up (both before the native
// module may call); until then the callbacks drop what they get.
void set_plugin_callback_targets(PluginWebviews* host, PowerQueue* power);
// For zarp_plugin_power_install: true before sleep, false after wake.
void plugin_power_callback(bool about_to_sleep);
// For zarp_plugin_surfaces_install: a pressed card's PluginSurfaceCommand.
void plugin_surface_callback(const char* json);

}  // namespace zarp::plugin_webview
