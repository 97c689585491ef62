// The invoke key reaches the application's own pages and never remote ones.
#include "gui_harness.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

namespace zarp::shell::testing {
namespace {

constexpr const char* kRemotePage =
    "<!doctype html><script>"
    "fetch('/report?internals=' + typeof window.__ZARP_INTERNALS__);"
    "</script>";

struct RemoteServer {
  RemoteServer() {
    server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &RemoteServer::handle, this, nullptr);
    soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server);
    gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    url = text;
    g_free(text);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~RemoteServer() { g_object_unref(server); }

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
    auto* self = static_cast<RemoteServer*>(data);
    if (g_str_equal(path, "/report")) {
      const char* value = query ? static_cast<const char*>(g_hash_table_lookup(query, "internals")) : nullptr;
      self->reported = value ? value : "(none)";
      if (self->on_report) self->on_report();
      soup_server_message_set_status(msg, 204, nullptr);
      return;
    }
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, kRemotePage, strlen(kRemotePage));
  }

  SoupServer* server = nullptr;
  std::string url;
  std::string reported;
  std::function<void()> on_report;
};

TEST(OriginGui, RemotePageHasNoInternalsWhileTheAppPageHas) {
  RemoteServer remote;
  Harness h;
  WindowConfig remote_window = Harness::page("main", "");
  remote_window.url = remote.url;
  h.config.windows = {remote_window, Harness::page("app", "internals")};
  h.done_when = [&] { return !remote.reported.empty(); };
  remote.on_report = [&] {
    if (!h.reports.empty()) h.app->request_exit(0);
  };
  ASSERT_EQ(h.run(), 0);
  EXPECT_EQ(remote.reported, "undefined");
  EXPECT_EQ(h.reports.at(0)["internals"], "object");
}

}  // namespace
}  // namespace zarp::shell::testing
