#include "zarp/accessibility/display_options.h"

namespace zarp::accessibility {

namespace {

// No Linux desktop has a reduce-transparency setting: nothing to read or watch.
class DesktopDisplayOptions final : public DisplayOptions {
 public:
  bool reduce_transparency() const override { return false; }
  void on_change(std::function<void()>) override {}
};

}  // namespace

DisplayOptions& system_display_options() {
  static DesktopDisplayOptions options;
  return options;
}

}  // namespace zarp::accessibility
