// Scheme registration: "zarp-app", "ipc", then the configured schemes in
// order, each served by its SchemeHandler.
#include "main_thread.h"
#include "scheme_response.h"
#include "shell_app.h"
#include "shell_schemes.h"

#include <atomic>

namespace zarp::shell {
namespace {

constexpr std::size_t kMaxSchemeBody = 256u << 20;

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  if (auto* app = current_app()) serve_app_asset(*app, request);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer) {
  if (auto* app = current_app()) handle_ipc_request(*app, request);
}

void on_custom_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* handler = static_cast<SchemeHandler*>(data);
  auto* app = current_app();
  SchemeRequest in;
  in.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  in.method = method ? method : "GET";
  if (auto* entry = app ? app->find(webkit_uri_scheme_request_get_web_view(request)) : nullptr)
    in.webview_label = entry->label;
  in.headers = request_headers(request);
  in.body = request_body(request, kMaxSchemeBody);

  auto answered = std::make_shared<std::atomic<bool>>(false);
  g_object_ref(request);
  (*handler)(std::move(in), [request, answered](SchemeResponse out) {
    if (answered->exchange(true)) return;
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
    webkit_web_context_register_uri_scheme(app.context, name.c_str(), on_custom_request, &handler, nullptr);
    secure_and_cors(app.context, name.c_str());
  }
}

}  // namespace zarp::shell
