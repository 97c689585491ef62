// How the core reaches the float box: one install with the callback that
// takes every request, then updates from any thread. An update's text is
// copied at once and applied on the Qt application's thread in call order;
// updates before the install are dropped, and a second install changes
// nothing (requests keep going to the first callback).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "floatbox/floatbox_model.h"

namespace zarp::native_island::floatbox {

// What the install creates and keeps for the rest of the run: the
// controller with its model.
class FloatBoxHost {
 public:
  virtual ~FloatBoxHost() = default;
  virtual FloatBoxModel& model() = 0;
};

class FloatBoxBridge {
 public:
  using Send = std::function<void(const std::string&)>;
  using Factory = std::function<std::unique_ptr<FloatBoxHost>(Send)>;

  // The process's bridge.
  static FloatBoxBridge& shared();

  // Main thread. Only the first call creates the host.
  void install(void (*callback)(const char*), const Factory& factory);
  // Any thread; never waits.
  void update(const char* text);
  // The installed host, or none. Main thread.
  FloatBoxHost* host() const { return host_.get(); }

  FloatBoxBridge() = default;
  ~FloatBoxBridge();

 private:
  std::unique_ptr<FloatBoxHost> host_;
};

}  // namespace zarp::native_island::floatbox
