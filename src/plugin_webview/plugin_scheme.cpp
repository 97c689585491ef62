/*
 * Serves a plugin page its files over the plugin scheme. A request must be a GET for the
 * requester's own host, and the requester must have a loading or running runtime. The page, the
 * bootstrap script and the client script are available while loading; package files wait until
 * runtime.ready has moved the entry to running. Refusals carry the same restrictive headers as
 * files.
 */
#include "zarp/plugin_webview/plugin_scheme.h"

#include "zarp/plugin_webview/official.h"

namespace zarp::plugin_webview {
namespace {

constexpr std::string_view kScriptType = "text/javascript; charset=utf-8";

// The sandbox without allow-same-origin gives the page an opaque origin, so its module scripts
// load as cross-origin requests and need the Access-Control-Allow-Origin header. The policy has no
// allowance for inline scripts. With no-store, a reloaded package is not hidden by cached files.
SchemeResponse answer(int status, std::string_view type, std::string body) {
  return SchemeResponse{
      status,
      {
          {"Content-Type", std::string(type)},
          {"Content-Security-Policy",
           "default-src 'none'; script-src zarp-plugin:; connect-src 'none'; img-src 'none'; style-src 'none'; "
           "media-src 'none'; frame-src 'none'; worker-src 'none'; object-src 'none'; base-uri 'none'; "
           "form-action 'none'; frame-ancestors 'none'; sandbox allow-scripts"},
          {"Access-Control-Allow-Origin", "*"},
          {"Cache-Control", "no-store"},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "no-referrer"},
          {"Permissions-Policy",
           "camera=(), microphone=(), geolocation=(), display-capture=(), clipboard-read=(), clipboard-write=()"},
      },
      std::move(body)};
}

SchemeResponse refuse(int status) { return answer(status, "text/plain", ""); }

}  // namespace

std::string_view plugin_index_page() {
  return "<!doctype html><meta charset=utf-8><script type=module src=/bootstrap.js></script>";
}

// The order of the chain matters: /entry.js is refused until runtime.ready has been answered, and
// runtime.started is sent after the entry module has run. zarpPlugin is defined before that and
// cannot be replaced by plugin code.
std::string_view plugin_bootstrap_script() {
  static constexpr std::string_view kScript = R"JS(import { createPluginClient } from "/sdk.js";
const call = (request) => window.webkit.messageHandlers.plugin_bridge.postMessage({ request });
Object.defineProperty(window, "zarpPlugin", { value: createPluginClient(call), writable: false, configurable: false });
const report = (e) => console.error(String(e && e.message !== undefined ? e.message : e).slice(0, 1000));
call({ sequence: 0, method: "runtime.ready", params: {} })
  .then(() => import("/entry.js"))
  .then(() => call({ sequence: 0, method: "runtime.started", params: {} }))
  .catch(report);
)JS";
  return kScript;
}

SchemeResponse serve_plugin_scheme(PluginWebviews& host, std::string_view method, std::string_view uri,
                                   std::string_view requester) {
  if (method != "GET") return refuse(403);
  auto url = parse_plugin_url(uri);
  // The host part is the runtime's label, so one plugin's view cannot fetch another's files.
  if (!url.ok() || url->scheme != kPluginScheme || url->host != requester || url->has_port) return refuse(403);
  std::string_view path = url->path;
  while (path.starts_with('/')) path.remove_prefix(1);

  // Held to the end, because `entry` points into the map and the file body is copied from it.
  std::lock_guard lock(host.runtimes_mutex);
  const RuntimeEntry* entry = nullptr;
  for (const auto& [key, e] : host.runtimes) {
    if (e.label == requester && (e.state == states::kRunning || e.state == states::kLoading)) entry = &e;
  }
  if (entry == nullptr) return refuse(403);
  if (path == "sdk.js") return answer(200, kScriptType, std::string(client_script()));
  if (path == "index.html") return answer(200, "text/html; charset=utf-8", std::string(plugin_index_page()));
  if (path == "bootstrap.js") return answer(200, kScriptType, std::string(plugin_bootstrap_script()));
  if (entry->state != states::kRunning) return refuse(404);
  // /entry.js is an alias for the entry path in the manifest. Other paths must pass
  // is_package_path before the lookup.
  const std::string wanted = path == "entry.js" ? entry->package.manifest.runtime.entry : std::string(path);
  if (path != "entry.js" && !is_package_path(wanted)) return refuse(404);
  auto file = entry->package.files.find(wanted);
  if (file == entry->package.files.end()) return refuse(404);
  // Package files go out as scripts whatever their name, so none is shown as a page.
  return answer(200, kScriptType, file->second);
}

}  // namespace zarp::plugin_webview
