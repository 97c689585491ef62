// How the running clipboard history and its screen capture meet: finished
// captures become entries ("Screenshot") and the capture's copies are the
// history's own writes; the shelf's capture buttons, Annotate…, Trim… and
// the crosshair setting reach the capture controller. Main thread.
#pragma once

#include "capture/capture_controller.h"
#include "clipboard/clipboard_controller.h"
#include "clipboard/shelf_view.h"

namespace zarp::clip {

// Sets the capture's deliver and copy to the history (held weakly: a take
// that outlives the history is still written, and recorded nowhere).
void connect_capture_to_history(capture::CaptureController& capture, ClipboardController& history);

// The shelf's hooks into the capture: capture kinds, the annotation editor
// (Done delivers the edited picture as a new entry), a movie's video window
// and the crosshair setting. Reveal and open are the caller's.
ShelfHooks capture_shelf_hooks(capture::CaptureController& capture);

}  // namespace zarp::clip
