// The page-load hook: each time `main` starts loading a page (start-up and
// every reload of the front end) the plugin host starts afresh: a new page
// token, no plugin scope, every plugin runtime removed and its window closed.
#pragma once

#include <string>

#include "zarp/shell/shell.h"

namespace zarp::main_window {

// What the hook needs of the plugin host.
class PluginHostPage {
 public:
  virtual ~PluginHostPage() = default;
  // Replaces the page token, empties the scope and the runtime table,
  // publishes the emptied card list and closes the runtimes' windows off the
  // main thread (the hook runs on it and must not wait for them).
  virtual void reset_for_new_page() = 0;
};

// The plugin host, once it is installed (set once; null before).
void set_plugin_host_page(PluginHostPage* host);
PluginHostPage* plugin_host_page();

enum class PageLoadPhase { started, finished };

void on_main_page_load(shell::App& app, const std::string& webview_label, PageLoadPhase phase, PluginHostPage* host);

}  // namespace zarp::main_window
