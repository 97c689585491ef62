/*
 * Runs one plugin page in a WebKit view with an ephemeral context of its own, inside a window that
 * is not shown. open() gathers the pieces in a Parts and connects their signals to the free
 * functions here, which get that Parts as their data. These pass scheme requests and bridge
 * messages to the handlers, decide on navigations and record the id the web process announces.
 * WebProcess keeps that id behind a mutex, since it is written on the main thread and read from
 * others.
 */
#include "zarp/plugin_webview/webkit_plugin_view.h"

#include <webkit2/webkit2.h>

#include "zarp/plugin_webview/bridge_gate.h"
#include "zarp/plugin_webview/navigation_filter.h"
#include "zarp/plugin_webview/process_limits.h"
#include "zarp/plugin_webview/runtime_entry.h"
#include "zarp/plugin_webview/webkit_policy.h"

namespace zarp::plugin_webview {

namespace {
constexpr const char* kWindowTitle = "Zarp plugin";
constexpr const char* kBridgeSignal = "script-message-with-reply-received::plugin_bridge";
// What the web process module sends: its id in its own PID namespace and
// that namespace's inode, "(it)".
constexpr const char* kProcessMessage = "zarp-plugin-process";
}  // namespace

// The signal handlers hold this object's address, so it must not move: it lives behind a
// unique_ptr that open() hands to the finished view. Because open() can stop half way, the
// destructor has to cope with null pointers.
struct WebkitPluginView::Parts {
  std::string label;
  std::string page_address;
  PluginViewHandlers handlers;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  std::shared_ptr<WebProcess> process = std::make_shared<WebProcess>();
  // Shared with the replies still to come, which may outlive the view.
  std::shared_ptr<BridgeGate> gate = std::make_shared<BridgeGate>();

  // Handlers are disconnected first, since destroying the window can still send signals that would
  // reach a half destroyed Parts. The window owns the view through gtk_container_add(), so the
  // view gets no unref of its own; context and content hold the references from their creation.
  ~Parts() {
    if (context != nullptr) g_signal_handlers_disconnect_by_data(context, this);
    if (content != nullptr) g_signal_handlers_disconnect_by_data(content, this);
    if (view != nullptr) g_signal_handlers_disconnect_by_data(view, this);
    if (window != nullptr) gtk_widget_destroy(window);
    if (content != nullptr) g_object_unref(content);
    if (context != nullptr) g_object_unref(context);
  }
};

namespace {

using Parts = WebkitPluginView::Parts;

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const SchemeResponse answer =
      parts->handlers.scheme(method != nullptr ? method : "GET", webkit_uri_scheme_request_get_uri(request));
  // g_bytes_new() copies the body, so the stream does not depend on `answer`, which ends with this
  // function while WebKit may still be reading.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  for (const auto& [name, value] : answer.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, scheme_response_headers(answer));  // takes them
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_bridge(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  // Refused before anything is written out or started for it.
  if (Status admitted = parts->gate->admit(look_at_bridge_message(value), monotonic_now()); !admitted.ok()) {
    webkit_script_message_reply_return_error_message(reply, admitted.error().c_str());
    return TRUE;
  }
  // The "null" fallback is valid JSON but no object, so the engine's bridge handler answers it
  // with plugin_dev_invalid_request.
  char* text = jsc_value_to_json(value, 0);
  std::string message = text != nullptr ? text : "null";
  g_free(text);
  // The reply and the script context are used after this handler has returned, so each gets a
  // reference that the callback below gives back.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  parts->handlers.bridge(std::move(message),
                         [reply, js, gate = parts->gate, answered = false](Result<std::string> answer) mutable {
                           if (answered) return;
                           // A second call on the same callable would release `reply` and `js`
                           // again and free a slot in the gate that belongs to another message.
                           answered = true;
                           // Gives back the slot admit() counted; without it the gate would fill
                           // up to kMaxBridgeJobs and refuse every later message.
                           gate->finished();
                           JSCValue* result = answer.ok() ? jsc_value_new_from_json(js, answer->c_str()) : nullptr;
                           if (!answer.ok()) {
                             webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
                           } else if (result != nullptr) {
                             webkit_script_message_reply_return_value(reply, result);
                             g_object_unref(result);
                           } else {
                             webkit_script_message_reply_return_error_message(reply, "bad reply");
                           }
                           webkit_script_message_reply_unref(reply);
                           g_object_unref(js);
                         });
  return TRUE;
}

// Returning TRUE means the decision was made here. New windows are refused whatever their address;
// other navigations pass only if allow_plugin_navigation() admits the address for this view's
// page, and one without an address is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's default for what was admitted
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && allow_plugin_navigation(parts->page_address, uri)) webkit_policy_decision_use(decision);
  else webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_context_message(WebKitWebContext*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kProcessMessage) != 0) return FALSE;
  GVariant* value = webkit_user_message_get_parameters(message);
  // A message with the right name but another shape is taken and dropped, leaving the known id as
  // it is: g_variant_get() needs a value that matches its format string.
  if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE("(it)"))) return TRUE;
  gint32 pid = 0;
  guint64 ns_inode = 0;
  g_variant_get(value, "(it)", &pid, &ns_inode);
  static_cast<Parts*>(data)->process->announce(pid, ns_inode);
  return TRUE;
}

// Forgets the id, so that a later sample does not read another process that has since been given
// the same number.
void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<Parts*>(data)->process->ended();
}

GtkWidget* refuse_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

// The caller owns the result. Headers are appended, not replaced, so repeated names all go out.
SoupMessageHeaders* scheme_response_headers(const SchemeResponse& answer) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  return headers;
}

// Fails only when the context or the view cannot be created; the outcome of the policy settings
// comes back beside the view, which exists either way.
Result<std::pair<std::unique_ptr<WebkitPluginView>, Status>> WebkitPluginView::open(const std::string& label,
                                                                                    const std::string& page_address,
                                                                                    PluginViewHandlers handlers) {
  auto parts = std::make_unique<Parts>();
  parts->label = label;
  parts->page_address = page_address;
  parts->handlers = std::move(handlers);
  parts->context = webkit_web_context_new_ephemeral();
  if (parts->context == nullptr) return fail(std::string(errors::kWebviewFailed));
  // Before any web process starts: each one announces its id, from inside
  // the sandbox where there is one (which sees only system folders and what
  // is added here, read-only).
  if (parts->handlers.sandboxed) {
    webkit_web_context_set_sandbox_enabled(parts->context, TRUE);
    if (!parts->handlers.process_extension_dir.empty())
      webkit_web_context_add_path_to_sandbox(parts->context, parts->handlers.process_extension_dir.c_str(), TRUE);
  }
  webkit_web_context_set_web_extensions_directory(parts->context, parts->handlers.process_extension_dir.c_str());
  g_signal_connect(parts->context, "user-message-received", G_CALLBACK(on_context_message), parts.get());
  webkit_web_context_register_uri_scheme(parts->context, std::string(kPluginScheme).c_str(), serve, parts.get(),
                                         nullptr);
  parts->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(
      parts->content, std::string(kBridgeMessageHandler).c_str(), nullptr);
  g_signal_connect(parts->content, kBridgeSignal, G_CALLBACK(on_bridge), parts.get());
  // Both properties can only be set at construction, hence g_object_new().
  parts->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts->context,
                                             "user-content-manager", parts->content, nullptr));
  if (parts->view == nullptr) return fail(std::string(errors::kWebviewFailed));
  g_signal_connect(parts->view, "decide-policy", G_CALLBACK(on_decide_policy), parts.get());
  g_signal_connect(parts->view, "create", G_CALLBACK(refuse_window), parts.get());
  g_signal_connect(parts->view, "web-process-terminated", G_CALLBACK(on_process_ended), parts.get());
  // The window holds the view and is never shown.
  parts->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(parts->window), kWindowTitle);
  gtk_container_add(GTK_CONTAINER(parts->window), GTK_WIDGET(parts->view));
  // Applied before the first load below, so that no page is loaded ahead of it.
  Status policy = apply_webkit_policy(parts->view);
  webkit_web_view_load_uri(parts->view, "about:blank");
  return std::pair{std::unique_ptr<WebkitPluginView>(new WebkitPluginView(std::move(parts))), std::move(policy)};
}

WebkitPluginView::WebkitPluginView(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
WebkitPluginView::~WebkitPluginView() = default;

// Starts the load and returns: ok() does not say that the page arrived, and on_decide_policy() may
// still refuse the address.
Status WebkitPluginView::navigate(const std::string& address) {
  if (parts_->view == nullptr) return fail(std::string(errors::kNavigationFailed));
  webkit_web_view_load_uri(parts_->view, address.c_str());
  return ok();
}

// WebKit reports the end through "web-process-terminated", which clears the id if the view still
// exists by then.
void WebkitPluginView::terminate_web_process() { webkit_web_view_terminate_web_process(parts_->view); }

std::string WebkitPluginView::current_uri() const {
  const char* uri = webkit_web_view_get_uri(parts_->view);
  return uri != nullptr ? uri : "";
}

std::shared_ptr<WebProcess> WebkitPluginView::web_process() const { return parts_->process; }

// A new announcement makes the id found for the earlier one worthless, so resolved_ is cleared
// under the same lock that sets the pair.
void WebProcess::announce(std::int32_t pid, std::uint64_t ns_inode) {
  std::lock_guard lock(mutex_);
  pid_ = pid;
  ns_inode_ = ns_inode;
  resolved_ = 0;
}

// A pid of 0 counts as none: id() then fails without searching.
void WebProcess::ended() { announce(0, 0); }

// Answers from resolved_ when it can. Otherwise it copies the announced pair and searches without
// the lock, so that announce() on the main thread does not have to wait for a walk through /proc.
Result<std::int32_t> WebProcess::id() {
  std::int32_t pid = 0;
  std::uint64_t ns_inode = 0;
  {
    std::lock_guard lock(mutex_);
    if (resolved_ > 0) return resolved_;
    pid = pid_;
    ns_inode = ns_inode_;
  }
  // Not found (a process this one cannot see): no id, so no sample passes.
  const std::optional<pid_t> found = pid > 0 ? host_pid_of(pid, ns_inode) : std::nullopt;
  if (!found) return fail(std::string(errors::kProcessUnavailable));
  std::lock_guard lock(mutex_);
  // The announcement the walk answered is still the current one.
  if (pid_ == pid && ns_inode_ == ns_inode) resolved_ = *found;
  return *found;
}

WebKitWebView* WebkitPluginView::web_view() const { return parts_->view; }

}  // namespace zarp::plugin_webview
