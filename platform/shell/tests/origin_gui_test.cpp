// The invoke key reaches the application's own pages and never remote ones,
// and the application's windows stay on the application's pages.
#include "gui_harness.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

namespace zarp::shell::testing {
namespace {

// The result travels in a request to the page's own server because this page may have no invoke to
// report with. typeof gives the string "undefined" for a missing global instead of throwing, so a
// report is sent either way.
constexpr const char* kRemotePage =
    "<!doctype html><script>"
    "fetch('/report?internals=' + typeof window.__ZARP_INTERNALS__);"
    "</script>";

// Serves the foreign page on the loopback address and records what it reports. The handler is
// registered with a pointer to this object, so the object must stay at its address for as long as
// the server lives.
struct RemoteServer {
  RemoteServer() {
    server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &RemoteServer::handle, this, nullptr);
    // Port 0 lets the system pick a free port, which is why the address is read back from the
    // server below.
    soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server);
    gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    url = text;
    g_free(text);
    // The caller owns both the list and the addresses in it, so each GUri is released along with
    // its node.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~RemoteServer() { g_object_unref(server); }

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
    auto* self = static_cast<RemoteServer*>(data);
    if (g_str_equal(path, "/report")) {
      const char* value = query ? static_cast<const char*>(g_hash_table_lookup(query, "internals")) : nullptr;
      // A report without the parameter is stored as "(none)", which keeps it apart from no report
      // at all, where the string stays empty.
      self->reported = value ? value : "(none)";
      if (self->on_report) self->on_report();
      soup_server_message_set_status(msg, 204, nullptr);
      return;
    }
    ++self->page_requests;
    soup_server_message_set_status(msg, 200, nullptr);
    // SOUP_MEMORY_STATIC makes libsoup use the bytes in place without copying them, which suits a
    // string literal that lives as long as the program.
    soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, kRemotePage, strlen(kRemotePage));
  }

  SoupServer* server = nullptr;
  std::string url;
  std::string reported;
  int page_requests = 0;  // pages asked for (not reports)
  std::function<void()> on_report;
};

TEST(OriginGui, RemotePageHasNoInternalsWhileTheAppPageHas) {
  RemoteServer remote;
  Harness h;
  WindowConfig remote_window = Harness::page("main", "");
  remote_window.url = remote.url;
  h.config.windows = {remote_window, Harness::page("app", "internals")};
  // The two pages may report in either order. This condition covers the remote report coming
  // first, and on_report below covers the application's page coming first.
  h.done_when = [&] { return !remote.reported.empty(); };
  remote.on_report = [&] {
    if (!h.reports.empty()) h.app->request_exit(0);
  };
  ASSERT_EQ(h.run(), 0);
  EXPECT_EQ(remote.reported, "undefined");
  EXPECT_EQ(h.reports.at(0)["internals"], "object");
}

std::string encoded(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

TEST(NavigationGui, AScriptCannotTakeTheWindowToAnotherSite) {
  RemoteServer remote;
  Harness h;
  WindowConfig main = Harness::page("main", "leave");
  main.url += "&to=" + encoded(remote.url + "away");
  h.config.windows = {main};
  std::vector<std::vector<std::string>> launched;
  // Stands in for starting a program: it records the arguments and returns nullopt, which means
  // success, so no real browser opens.
  h.config.launch = [&](const std::vector<std::string>& argv) -> std::optional<std::string> {
    launched.push_back(argv);
    return std::nullopt;
  };
  // A foreign page that loads reports to its own server: the test ends there.
  remote.on_report = [&] { h.app->request_exit(0); };
  ASSERT_EQ(h.run(), 0);
  EXPECT_EQ(remote.page_requests, 0);
  EXPECT_TRUE(remote.reported.empty());
  ASSERT_EQ(h.reports.size(), 1u);
  EXPECT_TRUE(h.reports[0]["href"].get<std::string>().starts_with("zarp-app://localhost/index.html?scenario=leave&"))
      << h.reports[0];
  // Not a click of the user's: nothing goes to the desktop either.
  EXPECT_TRUE(launched.empty());
}

TEST(NavigationGui, AClickedLinkToAnotherSiteGoesToTheDesktopAndThePageStays) {
  RemoteServer remote;
  Harness h;
  WindowConfig main = Harness::page("main", "stay");
  const std::string away = remote.url + "clicked?x=1";
  main.url += "&to=" + encoded(away);
  h.config.windows = {main};
  std::vector<std::vector<std::string>> launched;
  h.config.launch = [&](const std::vector<std::string>& argv) -> std::optional<std::string> {
    launched.push_back(argv);
    // The page is asked where it is once the link has been handed over.
    h.app->eval_script("main", "invoke('report', { href: location.href })");
    return std::nullopt;
  };
  bool clicked = false;
  // The first call clicks the link and the flag keeps later calls from clicking again. The run
  // ends at two reports: the page's own, then the one that the launch handler asks for.
  h.done_when = [&] {
    if (!clicked) {
      clicked = true;
      // Script run by the program counts as the user's input, as a real click does.
      h.app->eval_script("main", "document.getElementById('plain').click()");
    }
    return h.reports.size() >= 2;
  };
  // Should the window load the foreign page after all, its report ends the run, and the
  // page_requests check below then fails.
  remote.on_report = [&] { h.app->request_exit(0); };
  ASSERT_EQ(h.run(), 0);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", away}));
  EXPECT_EQ(remote.page_requests, 0);
  ASSERT_EQ(h.reports.size(), 2u);
  EXPECT_TRUE(h.reports[1]["href"].get<std::string>().starts_with("zarp-app://localhost/index.html?scenario=stay&"))
      << h.reports[1];
}

}  // namespace
}  // namespace zarp::shell::testing
