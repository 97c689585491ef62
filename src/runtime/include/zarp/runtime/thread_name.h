// Names the calling thread as the process lists it (ps, gdb, /proc). Linux
// keeps at most 15 bytes of a name; a longer one is cut there.
#pragma once

#include <string_view>

namespace zarp::runtime {

void name_current_thread(std::string_view name);

}  // namespace zarp::runtime
