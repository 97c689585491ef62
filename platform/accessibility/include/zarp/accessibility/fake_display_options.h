// Display options that a test sets; `set` reports the change like the system would.
#pragma once

#include <vector>

#include "zarp/accessibility/display_options.h"

namespace zarp::accessibility {

class FakeDisplayOptions final : public DisplayOptions {
 public:
  bool reduce_transparency() const override { return reduce_; }
  void on_change(std::function<void()> changed) override { observers_.push_back(std::move(changed)); }
  void set(bool reduce) {
    reduce_ = reduce;
    for (auto& observer : observers_) observer();
  }

 private:
  bool reduce_ = false;
  std::vector<std::function<void()>> observers_;
};

}  // namespace zarp::accessibility
