// How web views paint. WebKit composites pages with OpenGL; on a display
// without a GPU that GL is Mesa's software renderer, which costs every web
// process tens of megabytes (the renderer's library, its threads, buffers
// for each layer) and delays the first paint, while WebKit's own software
// painting shows the same page.
#pragma once

#include <filesystem>

// WebKit's own declaration, so that the pure parts need no WebKit headers.
typedef struct _WebKitSettings WebKitSettings;

namespace zarp::shell {

// Whether a DRM render node under `dri_dir` can be opened: without one, GL
// can only be software.
bool gpu_render_node_available(const std::filesystem::path& dri_dir = "/dev/dri");

// Whether web views paint without accelerated compositing: without a GPU,
// unless WebKit's own WEBKIT_FORCE_COMPOSITING_MODE (any value but "0") asks
// for compositing, which software GL then renders. Composited, the calendar's
// grid scrolls more smoothly, for some 60 MB more in the web process
// (docs/benchmarks.md).
bool paint_without_compositing(bool gpu, const char* force_compositing);

// The above for this process's machine and environment, decided once.
bool paint_in_software();

// Settings for a new web view: WebKit's default with a GPU, never accelerated without one.
void apply_rendering_policy(WebKitSettings* settings);

}  // namespace zarp::shell
