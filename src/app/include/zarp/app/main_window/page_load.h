// The page-load hook: each time `main` starts loading a page (start-up and
// every reload of the front end) the plugin host starts afresh: a new page
// token, no plugin scope, every plugin runtime removed and its window closed.
#pragma once

#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/shell/shell.h"

namespace zarp::main_window {

// What the reset needs of the plugin host's state.
class PluginHostPage {
 public:
  virtual ~PluginHostPage() = default;
  // Under the locks of the scope binding, the current scope and the page
  // token, taken in that order: replaces the token and empties binding and
  // scope. False when a lock is unavailable (nothing changed).
  virtual bool replace_page_token(const std::string& token) = 0;
  // Empties the runtime table; the web-view labels of the runtimes, in the
  // table's order (none when its lock is unavailable).
  virtual std::vector<std::string> take_runtimes() = 0;
  // Publishes the native surface cards again, on the main thread.
  virtual void publish_surfaces(shell::App& app) = 0;
  // Finishes the runtimes one after the other and destroys their windows, as
  // a task on the asynchronous runtime.
  virtual void close_runtimes(shell::App& app, std::vector<std::string> labels) = 0;
};

// The plugin host, once it is installed (set once; null before).
void set_plugin_host_page(PluginHostPage* host);
PluginHostPage* plugin_host_page();

// 32 lowercase hexadecimal digits: a fresh random 128-bit number.
Result<std::string> new_page_token();

enum class PageLoadPhase { started, finished };

void on_main_page_load(shell::App& app, const std::string& webview_label, PageLoadPhase phase, PluginHostPage* host);

}  // namespace zarp::main_window
