// The Qt application starts late: the shell's loop is GLib's alone until
// something native (the status item's icon, the native module) is needed,
// which the program asks for after `main`'s first paint. Constructing the Qt
// application (its X connection, platform theme and fonts) takes the main
// thread for 13-20 ms, which `main`'s start no longer waits for.
#pragma once

namespace zarp::shell {

// Main thread, within run(). Constructs the Qt application once, then runs
// what waited for it (the status item's icon) in the order it was asked;
// the loop continues as Qt's. Later calls do nothing.
void start_qt();

// Main thread. Whether start_qt has run.
bool qt_started();

}  // namespace zarp::shell
