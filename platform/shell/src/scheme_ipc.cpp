// The "ipc" scheme: one POST per call (docs/ipc.md). Checks run in a fixed
// order: method, invoke key, authorisation, dispatch.
#include "channel_arg.h"
#include "ipc_channel.h"
#include "ipc_responder.h"
#include "origin.h"
#include "scheme_response.h"
#include "shell_app.h"
#include "shell_errors.h"
#include "shell_ops.h"
#include "shell_schemes.h"

#include <libsoup/soup.h>

#include "zarp/base/json.h"
#include "zarp/base/json_repeats.h"

namespace zarp::shell {
namespace {

constexpr std::size_t kMaxBody = 64u << 20;

// The headers a page may add to a call: the invoke key, and those with which
// the raw-body commands name what their bytes are (docs/ipc.md).
constexpr const char* kAllowedRequestHeaders =
    "Content-Type, Zarp-Invoke-Key, X-Video-Id, X-Video-Mime, X-Vault-Root, X-Vault-Path";

// "application/octet-stream", parameters and letter case aside.
bool is_raw_body(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(0, 1);
  return g_ascii_strcasecmp(type.c_str(), "application/octet-stream") == 0;
}

std::string command_of(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string raw = path ? path : "";
  while (!raw.empty() && raw.front() == '/') raw.erase(0, 1);
  char* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
  std::string command = decoded ? decoded : raw;
  g_free(decoded);
  return command;
}

// A wrong key is never answered; the oldest held request fails once the view
// holds too many, so a misbehaving page cannot pile them up.
void hold(WebViewEntry& entry, WebKitURISchemeRequest* request) {
  entry.held.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  while (entry.held.size() > kMaxHeldRequests) {
    drop_request(entry.held.front(), "request dropped");
    entry.held.pop_front();
  }
}

}  // namespace

void handle_ipc_request(ShellApp& app, WebKitURISchemeRequest* request) {
  auto* entry = app.find(webkit_uri_scheme_request_get_web_view(request));
  if (!entry) {
    g_object_ref(request);
    drop_request(request, "unknown web view");
    return;
  }
  std::string origin = request_header(request, "Origin");
  if (origin.empty()) origin = "null";
  const OriginKind kind = classify_origin(origin, app.config.dev_server_url, app.app_schemes);
  const std::string cors_origin = is_local(kind) ? origin : "";
  const char* method = webkit_uri_scheme_request_get_http_method(request);

  if (method && g_ascii_strcasecmp(method, "OPTIONS") == 0) {
    auto headers = ipc_cors_headers(cors_origin);
    if (!cors_origin.empty()) {
      headers.emplace_back("Access-Control-Allow-Methods", "POST");
      headers.emplace_back("Access-Control-Allow-Headers", kAllowedRequestHeaders);
      headers.emplace_back("Access-Control-Max-Age", "600");
    }
    finish_request(request, 204, "", headers, "");
    return;
  }

  // A call is a POST and nothing else: any other method is turned away before
  // the key is looked at, so the answer tells nothing about the key.
  if (!method || g_ascii_strcasecmp(method, "POST") != 0) {
    auto headers = ipc_cors_headers(cors_origin);
    headers.emplace_back("Allow", "POST, OPTIONS");
    finish_request(request, 405, "", headers, "");
    return;
  }

  if (request_header(request, "Zarp-Invoke-Key") != app.config.invoke_key || app.config.invoke_key.empty()) {
    hold(*entry, request);
    return;
  }

  Call call;
  call.command = command_of(request);
  call.window_label = entry->window_label;
  call.webview_label = entry->label;
  call.origin = origin;
  call.responder = make_ipc_responder(request, cors_origin, call.command);

  if (app.config.authorize) {
    if (auto refusal = app.config.authorize(call.command, call.window_label, call.webview_label, kind, origin)) {
      call.responder->reject_text(*refusal);
      return;
    }
  }

  call.headers = request_headers(request);
  std::string body;
  if (is_raw_body(request_header(request, "Content-Type"))) {
    // One byte past the limit is read, so that the command sees a body that is too large as such.
    call.raw_body = std::make_shared<const std::string>(request_body(request, kMaxRawBodyBytes + 1));
    call.args = Json::object();
  } else if (body = request_body(request, kMaxBody); body.empty()) {
    call.args = Json::object();
  } else {
    auto repeats = std::make_shared<JsonRepeats>();
    auto parsed = parse_json(body, *repeats);
    if (!parsed.ok() || !parsed->is_object()) {
      call.responder->reject_text(format_text(errors::kBodyNotJson, {call.command}));
      return;
    }
    call.args = std::move(parsed).value();
    call.arg_repeats = std::move(repeats);
  }
  call.open_channel = [weak = app.weak_from_this(), label = entry->label,
                       page = entry->page](const std::string& value) -> std::shared_ptr<Channel> {
    auto id = channel_id_of(value);
    if (!id) return nullptr;
    return make_ipc_channel(weak, label, page, *id);
  };

  const std::string command = call.command;
  auto responder = call.responder;
  bool found = is_shell_operation(command) ? run_shell_operation(app, std::move(call))
                                           : app.config.command_handler && app.config.command_handler(std::move(call));
  if (!found) responder->reject_text(format_text(errors::kCommandNotFound, {command}));
}

}  // namespace zarp::shell
