// The accessibility tree of the desktop through AT-SPI 2: the front
// program's active window and its focused element, read over the
// accessibility bus with a 0.5 s time-out per call. One process-wide lock
// serialises the calls (libatspi keeps one connection). Without an
// accessibility bus the tree is not trusted and reads nothing.
#pragma once

#include <memory>

#include "floatbox/front_context.h"

namespace zarp::native_island::floatbox {

std::unique_ptr<AccessibilityTree> makeAtspiTree();

}  // namespace zarp::native_island::floatbox
