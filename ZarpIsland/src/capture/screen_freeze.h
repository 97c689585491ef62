// Freezing the screens and shooting one window on X11. Every screen is read
// from the root window (one grab per screen, at its device pixels); X11
// cannot leave a client's windows out of that picture, so this process's own
// visible windows (the island, the float box, the shelf) are hidden for the
// grab and shown again after it. A window shot reads the window's own
// top-level window's off-screen copy through XComposite while a compositing
// manager runs (it keeps one for every top-level window); without
// one there is no such copy and the shot yields nothing, so callers fall back
// to the frozen grab cropped to the window's frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "capture/capture_geometry.h"
#include "capture/capture_types.h"

namespace zarp::capture {

// One image per screen that could be read, in the screens' order; this
// process's windows are not hidden. Main thread.
std::vector<CaptureFrozen> grab_screens();

// Hides this process's visible top-level windows (the host's too, through
// its hider), waits for what lay under
// them to be drawn again, grabs every screen and shows the windows again;
// `done` runs later on the main thread with the list (possibly empty). The
// `exclude` list names other clients' windows, which X11 cannot leave out:
// it is taken for the interface's sake and has no effect (every caller
// passes none). Main thread.
void freezeScreens(const std::vector<std::uint32_t>& exclude, std::function<void(std::vector<CaptureFrozen>)> done);
// The windows of this process that Qt does not draw (the host's GTK
// windows) are hidden by `hide(true)`, which answers how many it hid, and
// shown again by `hide(false)`; the host installs it. Main thread.
void set_host_windows_hider(std::function<int(bool hide)> hide);

// The float box's name for the same service.
inline void captureDisplays(const std::vector<std::uint32_t>& exclude,
                            std::function<void(std::vector<CaptureFrozen>)> done) {
  freezeScreens(exclude, std::move(done));
}

// The window's content through XComposite, or none (no compositing manager,
// the window gone or not viewable); `done` runs later on the main thread.
void captureWindow(std::uint32_t window, std::function<void(std::optional<QImage>)> done);
// The same, at once.
std::optional<QImage> window_shot(std::uint32_t window);

// The window manager's top-level windows, bottom to top
// (_NET_CLIENT_LIST_STACKING), each with its client area on the root window;
// empty without an X display or a window manager that lists them.
std::vector<ListedWindow> listed_windows();

}  // namespace zarp::capture
