// What the capture suites ask the X server directly: a window's shapes as
// another client reads them (the Shape extension: where it is drawn, where
// it takes the pointer), the keyboard's layout group, and whether a key is
// free for another client to grab.
#pragma once

#include <QRegion>
#include <QWindow>

#include <optional>

namespace capture_tests {

enum class ShapeKind { bounding, input };
// None when the server has no Shape extension.
std::optional<QRegion> window_shape(WId window, ShapeKind kind);
// Locks the keyboard to a layout group (0 the first) and waits for it.
bool lock_keyboard_group(int group);
// Whether another client could grab Escape on the root window now.
bool escape_grab_free();

}  // namespace capture_tests
