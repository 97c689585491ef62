// Whether this process runs without its native surfaces (the island and the
// native tray panel): ZARP_NATIVE_ISLAND=off. The web tray page then stands
// in for the panel, and nothing opens the native module for the island.
#pragma once

namespace zarp::native_module {

bool native_surfaces_off();

}  // namespace zarp::native_module
