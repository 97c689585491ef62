// The peer of the start-up and invoke benchmarks: the least a GTK 3 +
// WebKitGTK program does to paint a static local page. One window, one web
// view on WebKit's defaults, the page served from memory by a custom scheme.
// The "ipc" scheme answers every request at once with the headers of a real
// answer (the floor of our command transport), and the script message
// handler "ipc" replies at once (the transport we compare it with). With
// --automation it takes part in a WebDriver session, as zarp-calendar does.
// With --views it is the peer of the plugin host's figures (bench/plugin_host.mjs):
// no window of its own; each line "open" on its input opens a never-shown
// view with a web context of its own (a web process of its own, as a plugin
// view has) on the static page and answers "open <ms>" once it loaded, then
// drops it; "blank" opens one such view at about:blank, keeps it and answers
// "blank <pid of its web process>".
#include <dirent.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bare</title></head>"
    "<body><h1>Bare WebKitGTK</h1><p>A static page served from memory.</p></body></html>";

void respond(WebKitURISchemeRequest* request, guint status, const char* mime, const char* body, const char* origin) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body), std::strlen(body), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, std::strlen(body));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  if (*mime) webkit_uri_scheme_response_set_content_type(response, mime);
  if (origin) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Zarp-Ipc-Result");
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type, Zarp-Invoke-Key");
    soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
    soup_message_headers_append(headers, "Zarp-Ipc-Result", "resolve");
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_page(WebKitURISchemeRequest* request, gpointer) { respond(request, 200, "text/html", kPage, nullptr); }

void on_ipc(WebKitURISchemeRequest* request, gpointer) {
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = in ? soup_message_headers_get_one(in, "Origin") : nullptr;
  respond(request, 200, "application/json", "\"0.1.0\"", origin ? origin : "null");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "0.1.0");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

GtkWidget* view;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Bare WebKitGTK");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

// The web processes this program started (their parent is this process).
std::set<int> web_process_children() {
  std::set<int> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state != 'Z')
      found.insert(pid);
  }
  closedir(proc);
  return found;
}

struct PeerView {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  gint64 opened_at = 0;
  bool blank = false;
  std::set<int> children_before;
};

void answer(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void on_peer_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* peer = static_cast<PeerView*>(data);
  if (peer->blank) {
    int pid = 0;
    for (int child : web_process_children())
      if (!peer->children_before.contains(child)) pid = child;
    answer("blank " + std::to_string(pid));
    return;  // kept until the program ends
  }
  answer("open " + std::to_string(static_cast<double>(g_get_monotonic_time() - peer->opened_at) / 1000.0));
  g_idle_add(
      +[](gpointer gone) {
        auto* done = static_cast<PeerView*>(gone);
        gtk_widget_destroy(done->window);
        delete done;
        return G_SOURCE_REMOVE;
      },
      peer);
}

void open_peer_view(bool blank) {
  auto* peer = new PeerView;
  peer->blank = blank;
  peer->children_before = web_process_children();
  peer->opened_at = g_get_monotonic_time();
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "bare", on_page, nullptr, nullptr);
  peer->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_unref(context);  // the view holds it
  g_signal_connect(peer->view, "load-changed", G_CALLBACK(on_peer_loaded), peer);
  peer->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // never shown
  gtk_container_add(GTK_CONTAINER(peer->window), GTK_WIDGET(peer->view));
  webkit_web_view_load_uri(peer->view, blank ? "about:blank" : "bare://localhost/index.html");
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  const std::string command = g_strstrip(line);
  g_free(line);
  if (command == "open" || command == "blank") open_peer_view(command == "blank");
  return G_SOURCE_CONTINUE;
}

int run_peer_views() {
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
  gtk_init(&argc, &argv);
  if (argc > 1 && std::strcmp(argv[1], "--views") == 0) return run_peer_views();
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"bare", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                 "is-controlled-by-automation", automation, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_main();
  return 0;
}
