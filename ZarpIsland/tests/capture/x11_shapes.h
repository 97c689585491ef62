// A window's X shapes as another client reads them (the Shape extension):
// where it is drawn (bounding) and where it takes the pointer (input).
#pragma once

#include <QRegion>
#include <QWindow>

#include <optional>

namespace capture_tests {

enum class ShapeKind { bounding, input };
// None when the server has no Shape extension.
std::optional<QRegion> window_shape(WId window, ShapeKind kind);

}  // namespace capture_tests
