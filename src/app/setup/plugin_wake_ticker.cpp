/*
 * Runs a thread that, once per period, posts the optional tray refresh to the main thread and
 * emits the wake event to the main window, until the destructor sets the stop flag, wakes the
 * thread and joins it.
 */
#include "zarp/app/setup/plugin_wake_ticker.h"

#include "zarp/runtime/contained.h"

namespace zarp::setup {

PluginWakeTicker::PluginWakeTicker(shell::App& app, std::chrono::milliseconds period,
                                   std::function<void()> tray_refresh) {
  thread_ = runtime::start_thread("plugin-wake", [this, &app, period, refresh = std::move(tray_refresh)] {
    std::unique_lock lock(mutex_);
    while (!stop_cv_.wait_for(lock, period, [this] { return stopping_; })) {
      // Unlocked during the calls, so the destructor can set stopping_ without waiting for them.
      lock.unlock();
      if (refresh) app.post_to_main(refresh);
      app.emit_to("main", kPluginWakeEvent, nullptr);
      lock.lock();
    }
  });
}

PluginWakeTicker::~PluginWakeTicker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  thread_.join();
}

}  // namespace zarp::setup
