/*
 * Holds one process-wide plugin host pointer, and resets the host passed in when a page starts
 * loading in `main`.
 */
#include "zarp/app/main_window/page_load.h"

#include <atomic>

namespace zarp::main_window {

namespace {
std::atomic<PluginHostPage*> g_host{nullptr};
}

void set_plugin_host_page(PluginHostPage* host) {
  PluginHostPage* expected = nullptr;
  // Succeeds only while the pointer is null, so the first host stays.
  g_host.compare_exchange_strong(expected, host);
}

PluginHostPage* plugin_host_page() { return g_host.load(); }

void on_main_page_load(shell::App&, const std::string& webview_label, PageLoadPhase phase, PluginHostPage* host) {
  if (webview_label != "main" || phase != PageLoadPhase::started || host == nullptr) return;
  host->reset_for_new_page();
}

}  // namespace zarp::main_window
