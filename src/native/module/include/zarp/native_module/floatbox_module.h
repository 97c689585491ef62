// The native module's float box entry points as the program calls them: the
// install takes the callback that hears every float box request; an update
// is one JSON text, copied at once and applied on the module's main thread
// in the order of the calls, from any thread. The program defines both over
// the module it opens (module_calls.cpp); a module without them has no float
// box, and the calls do nothing.
#pragma once

#include "zarp/island/zarp_island.h"

extern "C" {
void zarp_floatbox_install(ZarpHostCallback callback);
void zarp_floatbox_update(const char* update_json);
}
