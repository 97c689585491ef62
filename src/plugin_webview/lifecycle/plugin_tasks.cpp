/*
 * Moves power reports and periodic work onto threads of their own. A pushed report waits in a
 * deque until the queue's thread takes it from the front and applies it to the host with the mutex
 * released, so push does not wait for that work. Both classes stop the same way: the destructor
 * sets a flag under the mutex, notifies and joins, so it blocks until a report or pass already
 * under way has ended. The two callbacks reach their targets through atomic pointers that start
 * out null.
 */
#include "zarp/plugin_webview/plugin_tasks.h"

#include <atomic>

#include "zarp/runtime/contained.h"

namespace zarp::plugin_webview {
namespace {

std::atomic<PluginWebviews*> callback_host{nullptr};
std::atomic<PowerQueue*> callback_power{nullptr};

}  // namespace

PowerQueue::PowerQueue(PluginWebviews& host) : host_(host) {
  thread_ = runtime::start_thread("plugin-power", [this] {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return closed_ || !reports_.empty(); });
      if (closed_) return;
      const bool report = reports_.front();
      reports_.pop_front();
      // Covers the time when the report has left the deque but is not yet applied; without it
      // drain would return too early.
      busy_ = true;
      lock.unlock();
      apply_power_report(host_, report);
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  });
}

PowerQueue::~PowerQueue() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PowerQueue::push(bool about_to_sleep) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    reports_.push_back(about_to_sleep);
  }
  changed_.notify_all();
}

void PowerQueue::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || (reports_.empty() && !busy_); });
}

PeriodicPass::PeriodicPass(std::string name, std::chrono::milliseconds period, std::function<void()> pass) {
  thread_ = runtime::start_thread(std::move(name), [this, period, pass = std::move(pass)] {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, so a timeout runs a pass and a stop ends the loop;
    // the first pass comes one period after construction.
    while (!stop_.wait_for(lock, period, [this] { return stopping_; })) {
      lock.unlock();
      runtime::run_contained("plugin pass", pass);
      lock.lock();
    }
  });
}

PeriodicPass::~PeriodicPass() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

void set_plugin_callback_targets(PluginWebviews* host, PowerQueue* power) {
  callback_host = host;
  callback_power = power;
}

void plugin_power_callback(bool about_to_sleep) {
  if (PowerQueue* power = callback_power.load()) power->push(about_to_sleep);
}

void plugin_surface_callback(const char* json) {
  if (PluginWebviews* host = callback_host.load()) (void)handle_surface_action(*host, json);
}

}  // namespace zarp::plugin_webview
