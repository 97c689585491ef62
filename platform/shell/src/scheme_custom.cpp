// Scheme registration: "zarp-app", "ipc", then the configured schemes in
// order, each served by its SchemeHandler.
#include "main_thread.h"
#include "origin.h"
#include "scheme_response.h"
#include "shell_app.h"
#include "shell_schemes.h"

#include <atomic>

namespace zarp::shell {
namespace {

// 256u << 20 is 268,435,456 bytes (256 MiB). The body is gathered in memory before the handler
// runs.
constexpr std::size_t kMaxSchemeBody = 256u << 20;

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  if (auto* app = current_app()) serve_app_asset(*app, request);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer) {
  if (auto* app = current_app()) handle_ipc_request(*app, request);
}

// The application's own pages (not other scheme pages) may read these answers from script: the media player
// of WebKitGTK cannot load an application scheme, so the page fetches videos range by range and plays a Blob.
Headers reader_cors_headers(const ShellApp* app, WebKitURISchemeRequest* request) {
  const std::string origin = request_header(request, "Origin");
  // An empty list means the answer goes out without CORS headers, and script of another origin
  // cannot read it.
  if (!app || origin.empty()) return {};
  const OriginKind kind = classify_origin(origin, app->config.dev_server_url, app->app_schemes);
  if (kind != OriginKind::app && kind != OriginKind::dev_server) return {};
  // Names the one asking origin instead of "*", and Vary keeps a cache from reusing the answer for
  // a different origin. Content-Range has to be exposed, because script cannot otherwise see it on
  // a cross-origin answer.
  return {
      {"Access-Control-Allow-Origin", origin}, {"Access-Control-Expose-Headers", "Content-Range"}, {"Vary", "Origin"}};
}

void on_custom_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* handler = static_cast<SchemeHandler*>(data);
  auto* app = current_app();
  // Worked out up front, so the reply callback needs only this copy and does not read the request.
  Headers cors = reader_cors_headers(app, request);
  SchemeRequest in;
  in.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  in.method = method ? method : "GET";
  if (auto* entry = app ? app->find(webkit_uri_scheme_request_get_web_view(request)) : nullptr)
    in.webview_label = entry->label;
  in.headers = request_headers(request);
  in.body = request_body(request, kMaxSchemeBody);

  // Shared, so that copies of the callback still test one flag.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Keeps the request alive until the posted answer has finished it; the matching unref is in that
  // main-thread task.
  g_object_ref(request);
  (*handler)(std::move(in), [request, answered, cors = std::move(cors)](SchemeResponse out) {
    // exchange returns the old value: the first call gets false and goes on, a second gets true
    // and stops. The request is thus finished and unreferenced once.
    if (answered->exchange(true)) return;
    out.headers.insert(out.headers.end(), cors.begin(), cors.end());
    post_main([request, out = std::move(out)]() mutable {
      finish_request(request, out.status, out.mime, out.headers, std::move(out.body));
      g_object_unref(request);
    });
  });
}

void secure_and_cors(WebKitWebContext* context, const char* scheme) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace

void register_schemes(ShellApp& app) {
  webkit_web_context_register_uri_scheme(app.context, "zarp-app", on_app_request, nullptr, nullptr);
  secure_and_cors(app.context, "zarp-app");
  webkit_web_context_register_uri_scheme(app.context, "ipc", on_ipc_request, nullptr, nullptr);
  secure_and_cors(app.context, "ipc");
  for (auto& [name, handler] : app.config.schemes) {
    // WebKit gets the address of the handler inside app.config.schemes, with no destroy function.
    // That container must stay in place and unchanged for as long as the context can serve
    // requests.
    webkit_web_context_register_uri_scheme(app.context, name.c_str(), on_custom_request, &handler, nullptr);
    secure_and_cors(app.context, name.c_str());
  }
}

}  // namespace zarp::shell
