// Whether the desktop asks applications to reduce motion: GNOME's
// "enable-animations" switched off. Desktops without that schema never ask.
#pragma once

namespace zarp::native_island {

bool desktop_reduces_motion();

}  // namespace zarp::native_island
