// The main thread's loop for run(): GLib's own until start_qt, then Qt's
// (whose GLib dispatcher serves GTK's sources as before). Main thread only.
#pragma once

#include <functional>
#include <string>

namespace zarp::shell {

// Runs until quit_main_loop; returns its status. `argc` and `argv` are kept
// for the Qt application (it holds on to them for its lifetime); its
// organisation name names the folder of Qt's caches.
int run_main_loop(int argc, char** argv, std::string organization);

// Ends the running loop with `status`. Once Qt has started its loop quits
// as QCoreApplication::exit does, so Qt's aboutToQuit handlers run.
void quit_main_loop(int status);

// Runs `fn` once Qt has started: at once when it has.
void when_qt_starts(std::function<void()> fn);

// Destroys the Qt application, if it started (after the windows are gone).
void end_qt();

}  // namespace zarp::shell
