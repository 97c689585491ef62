// Whether the desktop asks applications to reduce motion: GNOME's
// "enable-animations" switched off. Desktops without that schema never ask.
//
// Views ask for it in bindings that run every frame, so it is read once
// and then kept up to date from the setting's change signal (delivered by
// the main loop); main thread only.
#pragma once

#include <functional>

namespace zarp::native_island {

bool desktop_reduces_motion();

// Runs `changed` on the main thread whenever the desktop's answer changes.
void on_desktop_motion_changed(std::function<void()> changed);

}  // namespace zarp::native_island
