// The "zarp-app" scheme: the embedded front end, inflated on first request.
#include "asset_table.h"
#include "csp.h"
#include "scheme_response.h"
#include "shell_app.h"
#include "shell_schemes.h"

namespace zarp::shell {

// A null path is looked up as "/". A path that finds no asset ends in 404, and an asset whose
// bytes cannot be had ends in 500 with the error text as body.
void serve_app_asset(ShellApp& app, WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedAsset* asset = find_asset(embedded_assets(), path ? path : "/");
  // Set before the lookup, so the error answers carry the policy too.
  Headers headers{{"Content-Security-Policy", content_security_policy()}};
  if (!asset) {
    finish_request(request, 404, "text/plain; charset=utf-8", headers, "Not Found");
    return;
  }
  auto body = app.assets.bytes(*asset);
  if (!body) {
    finish_request(request, 500, "text/plain; charset=utf-8", headers, body.error());
    return;
  }
  // Lets WebKit keep a copy but makes it revalidate before reuse.
  headers.emplace_back("Cache-Control", "no-cache");
  finish_request(request, 200, std::string(asset->mime), headers, std::string(body.value()));
}

}  // namespace zarp::shell
