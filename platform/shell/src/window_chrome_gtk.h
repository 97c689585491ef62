// Building the window buttons into a window (windows.cpp calls it).
#pragma once

#include <gtk/gtk.h>

#include "zarp/shell/window_chrome.h"

namespace zarp::shell {

struct WebViewEntry;

// Puts the entry's web view into an overlay with our own window buttons over
// its top and returns the overlay, which the caller adds to the window.
GtkWidget* add_window_buttons(WebViewEntry& entry, int width);

}  // namespace zarp::shell
