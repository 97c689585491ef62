#include "zarp/app/main_window/page_load.h"

#include <atomic>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"

namespace zarp::main_window {

namespace {
std::atomic<PluginHostPage*> g_host{nullptr};
}

void set_plugin_host_page(PluginHostPage* host) {
  PluginHostPage* expected = nullptr;
  g_host.compare_exchange_strong(expected, host);
}

PluginHostPage* plugin_host_page() { return g_host.load(); }

Result<std::string> new_page_token() {
  auto bytes = ZARP_TRY(random_bytes(16));
  return to_hex(bytes);
}

void on_main_page_load(shell::App& app, const std::string& webview_label, PageLoadPhase phase, PluginHostPage* host) {
  if (webview_label != "main" || phase != PageLoadPhase::started || host == nullptr) return;
  // A token that cannot be made leaves the scope step out, like a lock that is unavailable.
  if (auto token = new_page_token(); token.ok()) host->replace_page_token(token.value());
  std::vector<std::string> labels = host->take_runtimes();
  host->publish_surfaces(app);
  host->close_runtimes(app, std::move(labels));
}

}  // namespace zarp::main_window
