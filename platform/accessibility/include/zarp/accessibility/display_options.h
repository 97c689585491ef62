// The desktop's accessibility display options that the front end follows:
// whether to reduce transparency, and a notice when that changes.
#pragma once

#include <functional>

namespace zarp::accessibility {

class DisplayOptions {
 public:
  virtual ~DisplayOptions() = default;
  virtual bool reduce_transparency() const = 0;
  // Calls `changed` (on the main thread) each time the options change.
  virtual void on_change(std::function<void()> changed) = 0;
};

// The desktop's own options. Linux desktops (GNOME, KDE Plasma, the XDG
// settings portal) offer no reduce-transparency setting, so this answers false
// and never reports a change. High contrast and reduced animation are other
// settings and are not read in its place.
DisplayOptions& system_display_options();

}  // namespace zarp::accessibility
