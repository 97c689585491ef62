// The program's GTK windows out of the way of a grab of the whole screen
// (X11 cannot leave a client's windows out of a picture of the root window).
// They are hidden through GTK itself, so GTK, the window manager and the
// program agree that they are withdrawn, and shown again as they were: at
// their place, maximised or not, in their place in the stacking order.
// Unmapping them behind GTK's back leaves GTK believing them shown, and
// under a window manager the windows mapped again by hand were not managed
// as before.
#pragma once

namespace zarp::shell {

// Hides every shown top-level GTK window of the program and waits until the
// X server has the requests; the number hidden. Nothing while some are
// hidden already. Main thread.
int hide_own_windows();

// Shows again what `hide_own_windows` hid (windows destroyed meanwhile
// stay gone); the number shown. Main thread.
int show_own_windows();

}  // namespace zarp::shell
