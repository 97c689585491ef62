// What must exist before the native module's surfaces: the program's Qt
// application, which starts late (after `main`'s first paint) and so is not
// there when the set-up installs its callbacks.
#pragma once

#include <functional>

namespace zarp::native_module {

// Main thread, at set-up. `prepare` runs once, on the main thread, at the
// first call that opens the module there (before the installs kept until
// then are handed over); a later call replaces one that has not run yet.
void before_module_opens(std::function<void()> prepare);

}  // namespace zarp::native_module
