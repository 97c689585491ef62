// Blur behind the shelf's surfaces where the desktop offers it: KWin's
// compositor blurs what lies behind a window that carries
// _KDE_NET_WM_BLUR_BEHIND_REGION (empty: the whole window) and announces the
// atom in the root window's _NET_SUPPORTED. Elsewhere the surfaces stay
// plain and dark. Main thread (Qt's X connection).
#pragma once

class QWindow;

namespace zarp::clip {

// The window manager announces the blur.
bool blur_behind_offered();
// Asks for the blur behind `window` (its whole area) when offered, with a
// see-through surface; true when asked. Call before the window is shown.
bool request_blur_behind(QWindow& window);

}  // namespace zarp::clip
