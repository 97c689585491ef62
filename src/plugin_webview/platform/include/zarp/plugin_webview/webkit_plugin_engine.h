// The plugin host's web view engine on WebKitGTK: one WebkitPluginView per
// runtime label, made, navigated, scripted and closed on the main thread;
// the callers wait on other threads, each wait bounded (5 s to build a view,
// 2 s to end a process, sample it or close it). The views serve the host's
// "zarp-plugin" scheme and hand "plugin_bridge" messages to the host's
// bridge on the blocking pool.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {

// What the engine needs of the program (its shell, pool and native module).
struct WebkitEngineServices {
  std::function<void(std::function<void()>)> post_to_main;
  std::function<void(const std::string& event)> emit_to_main;
  std::function<void(std::function<void()>)> background;
  std::function<void(const std::string& cards)> surfaces_update;
  // The folder of the web process module (zarp_plugin_web_process).
  std::string process_extension_dir;
};

class WebkitPluginViews;

struct WebkitEngine {
  PluginViewEngine engine;
  std::shared_ptr<WebkitPluginViews> views;
};

WebkitEngine webkit_plugin_engine(WebkitEngineServices services);
// The host whose scheme and bridge the views serve; set once it exists
// (before any view opens).
void attach_plugin_host(WebkitPluginViews& views, PluginWebviews& host);

}  // namespace zarp::plugin_webview
