/*
 * Decides once per process, from the render nodes it can open and one environment variable,
 * whether web views get hardware acceleration turned off.
 */
#include "rendering.h"

#include <unistd.h>

#include <webkit2/webkit2.h>
#include <cstdlib>
#include <string_view>

namespace zarp::shell {

bool gpu_render_node_available(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  // With the error code, a missing directory yields an empty loop, hence false, instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dri_dir, ec)) {
    if (!entry.path().filename().string().starts_with("renderD")) continue;
    if (::access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

bool paint_without_compositing(bool gpu, const char* force_compositing) {
  const bool forced = force_compositing != nullptr && std::string_view(force_compositing) != "0";
  return !gpu && !forced;
}

bool paint_in_software() {
  // The environment is read at the first call; later changes to it have no effect.
  static const bool software =
      paint_without_compositing(gpu_render_node_available(), std::getenv("WEBKIT_FORCE_COMPOSITING_MODE"));
  return software;
}

void apply_rendering_policy(WebKitSettings* settings) {
  if (paint_in_software())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace zarp::shell
