/*
 * Builds the JavaScript that web views run and works out which origins may receive it. The link
 * handler depends on the internals script: at each click it handles, it reads the invoke key from
 * the object that script defines. The list from internals_origins holds exact origins, from which
 * internals_allow_list derives wider patterns, and the script's own origin test narrows them
 * again.
 */
#include "page_scripts.h"

#include "origin.h"

#include <nlohmann/json.hpp>

namespace zarp::shell {

// The values are written with JSON's dump, which quotes and escapes them, so a quote or backslash
// in a label cannot end the JavaScript literal early. Sealing stops properties from being added or
// removed but leaves onEvent and onChannel assignable.
std::string internals_script(const std::string& invoke_key, const std::string& webview_label,
                             const std::vector<std::string>& local_origins) {
  // The object and its identity fields can be neither replaced nor changed;
  // the two callbacks are set by the front end's client.
  return "(function () {\n"
         "  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__ZARP_INTERNALS__')) return;\n"
         "  if (" +
         nlohmann::json(local_origins).dump() +
         ".indexOf(window.location.origin) < 0) return;\n"
         "  var internals = { onEvent: null, onChannel: null };\n"
         "  Object.defineProperty(internals, 'invokeKey', { value: " +
         nlohmann::json(invoke_key).dump() +
         ", writable: false, configurable: false, enumerable: true });\n"
         "  Object.defineProperty(internals, 'label', { value: " +
         nlohmann::json(webview_label).dump() +
         ", writable: false, configurable: false, enumerable: true });\n"
         "  Object.seal(internals);\n"
         "  Object.defineProperty(window, '__ZARP_INTERNALS__', { value: internals, writable: false, configurable: "
         "false });\n"
         "})();\n";
}

// The listener sits on the window in the bubbling phase, so a page handler that already called
// preventDefault keeps the click. Without the internals object it returns before preventDefault,
// and the web view treats the click as usual.
std::string link_handler_script() {
  return R"JS((function () {
  var schemes = { 'http:': 1, 'https:': 1, 'mailto:': 1, 'tel:': 1 };
  function nearestLink(event) {
    var path = event.composedPath ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      var name = node && node.localName;
      if (name === 'a' || name === 'area') return node;
    }
    return null;
  }
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = nearestLink(event);
    if (!link) return;
    var href = link.getAttribute('href') ? link.href : '';
    if (!href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(href); } catch (e) { return; }
    if (!schemes[url.protocol]) return;
    var internals = window.__ZARP_INTERNALS__;
    if (!internals) return;
    event.preventDefault();
    fetch('ipc://localhost/' + encodeURIComponent('plugin:opener|open_url'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': internals.invokeKey },
      body: JSON.stringify({ url: href })
    }).catch(function () {});
  });
})();
)JS";
}

std::vector<std::string> internals_origins(const std::optional<std::string>& dev_server_url) {
  std::vector<std::string> origins{std::string(kAppOrigin)};
  if (dev_server_url) {
    auto origin = origin_of(*dev_server_url);
    // An unparsable URL gives "null", which is also what pages with an opaque origin report as
    // location.origin; listing it would let them match.
    if (origin != "null") origins.push_back(origin);
  }
  return origins;
}

std::vector<std::string> internals_allow_list(const std::vector<std::string>& origins) {
  std::vector<std::string> list;
  for (const auto& origin : origins) {
    auto parts = parse_origin(origin);
    if (parts) list.push_back(parts->scheme + "://" + parts->host + "/*");
  }
  return list;
}

}  // namespace zarp::shell
