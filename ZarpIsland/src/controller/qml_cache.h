// Where the QML engine keeps its compiled views.
#pragma once

namespace zarp::native_island {

// Points the QML disk cache at the application's own cache folder
// ($XDG_CACHE_HOME/<application identifier>/qmlcache), not at one named after
// the program, unless QML_DISK_CACHE_PATH is set already. Called before the
// first QML engine of the process is made; later calls change nothing.
// The program sets the variable at its start, before any thread; for a host
// that did not, the first call sets it, and a thread reading the environment
// at that moment (GLib's settings worker looks up LANGUAGE) may find it half
// rewritten: so it comes before anything of the module starts such a thread.
void use_application_qml_cache();

}  // namespace zarp::native_island
