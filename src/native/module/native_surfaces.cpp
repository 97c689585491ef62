/*
 * Reads the environment anew at each call; only exactly `off` counts, not `OFF`.
 */
#include "zarp/native_module/native_surfaces.h"

#include <cstdlib>
#include <string_view>

namespace zarp::native_module {

bool native_surfaces_off() {
  const char* value = std::getenv("ZARP_NATIVE_ISLAND");
  return value != nullptr && std::string_view(value) == "off";
}

}  // namespace zarp::native_module
