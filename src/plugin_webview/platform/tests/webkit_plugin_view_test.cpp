// Plugin views on real WebKitGTK, never shown: timers run and the bridge
// answers through the script message handler with reply; a page served with
// the scheme's own headers cannot reach a local server, open a window or
// navigate away, nor load a note image or a frame; each view has a web
// process of its own, announced to it, that ends on request.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"
#include "zarp/plugin_webview/process_limits.h"
#include "zarp/plugin_webview/webkit_plugin_view.h"

namespace zarp::plugin_webview {
namespace {

// Everything runs by turning the GLib main loop on the test's own thread inside run_until. A test
// sets the fixture's script, opens a view whose scheme handler serves it, navigates, and then
// waits for a sign from the page: its document title or the messages the bridge handler collected.
// Claims about what must not happen are checked from outside the page, by a counting local socket,
// the list of requested URIs and /proc. The last test swaps the fixture's handler for the host's
// own scheme code and compares its answers with what WebKit received.
constexpr const char* kLabel = "plugin-dev-0123456789abcdef0123456789abcdef";
// The host part repeats kLabel by hand, so the two must change together. The default scheme
// handler serves the page only for exactly this string.
constexpr const char* kPage = "zarp-plugin://plugin-dev-0123456789abcdef0123456789abcdef/index.html";

// The headers the scheme puts on every answer (taken from a refusal).
std::vector<std::pair<std::string, std::string>> scheme_headers(const std::string& type) {
  // Built on the first call and shared by all later ones. No runtime is ever registered in it, so
  // each request made here is refused.
  static PluginWebviews host(PluginViewEngine{}, PluginClock{}, false);
  auto headers = serve_plugin_scheme(host, "GET", "zarp-plugin://plugin-dev-unknown/index.html", "other").headers;
  // Only the type is replaced, in place. The policy and the other headers stay as the host wrote
  // them, so the fixture's pages run under the real policy.
  for (auto& [name, value] : headers)
    if (name == "Content-Type") value = type;
  return headers;
}

// Turns the main loop until `done` holds or the time is up. The condition is evaluated once more
// at the end, so a change made by the last turn still counts; it may therefore be called again
// after it was true and should have no side effects.
bool run_until(const std::function<bool()>& done, int seconds = 10) {
  const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) {
    // FALSE keeps the iteration from blocking, so the deadline is checked even when no event is
    // pending; the sleep of 1 ms stops the loop from spinning.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return done();
}

// The default handlers capture this fixture, so a view must not outlive it. The tests keep their
// views as locals of the test body, which end first.
struct PluginViewFixture : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // Read when the file is requested, not when the view is opened, so it must be set before
  // navigating.
  std::string script;                 // served as /main.js
  std::vector<std::string> messages;  // what reached the bridge
  // Each URI asked of the default scheme handler, in order and with repeats. It stays empty when a
  // test passes a scheme of its own.
  std::vector<std::string> requested;

  // Opens a view without loading anything; the test navigates it afterwards. A given `scheme`
  // replaces the default handler, while the bridge handler is the same for every view.
  std::unique_ptr<WebkitPluginView> open(
      std::function<SchemeResponse(std::string_view method, std::string_view uri)> scheme = nullptr,
      const std::string& label = kLabel, const std::string& page = kPage) {
    PluginViewHandlers handlers;
    handlers.scheme = scheme ? std::move(scheme) : [this](std::string_view, std::string_view uri) {
      requested.emplace_back(uri);
      const std::string u(uri);
      // The script is a file of its own because the policy allows scripts from the scheme only and
      // would block one written inline in the page.
      if (u == kPage)
        return SchemeResponse{200, scheme_headers("text/html; charset=utf-8"),
                              "<!doctype html><meta charset=utf-8><script src=/main.js></script>"};
      if (u.ends_with("/main.js")) return SchemeResponse{200, scheme_headers("text/javascript; charset=utf-8"), script};
      return SchemeResponse{404, scheme_headers("text/plain"), ""};
    };
    handlers.bridge = [this](std::string message, std::function<void(Result<std::string>)> reply) {
      // Recorded before the answer is chosen, so messages that are refused below count as well.
      messages.push_back(message);
      Json body = parse_json(message).value();
      if (body.contains("request")) return reply(dump_json(Json(nullptr)));  // the bootstrap's lifecycle
      // A refusal is a normal outcome here: the page's promise rejects, but its message has
      // already been recorded. A body of {"ping":3} passes this line and is answered {"pong":3}.
      if (!body.contains("ping")) return reply(fail("plugin_test_refused"));
      reply(dump_json(Json{{"pong", body.value("ping", 0)}}));
    };
    handlers.process_extension_dir = zarp::checkout::build_path(ZARP_PLUGIN_WEB_PROCESS_DIR).string();
    auto opened = WebkitPluginView::open(label, page, std::move(handlers));
    EXPECT_TRUE(opened.ok());
    EXPECT_TRUE(opened->second.ok()) << opened->second.error();
    return std::move(opened->first);
  }
  // The title is the page's way to report without the bridge. WebKit may give null before there is
  // one, which reads as empty here.
  static std::string title(WebkitPluginView& view) {
    const char* t = webkit_web_view_get_title(view.web_view());
    return t != nullptr ? t : "";
  }
};

// The first two ticks set another timer; the third, with n = 3, sends {} and is refused. The catch
// handler then sends {"ping":3}, and its answer and the refusal's code are joined into the title,
// so one string proves timers, rejection and reply.
TEST_F(PluginViewFixture, ANeverShownViewRunsTimersAndHearsTheBridge) {
  script = R"JS(let n = 0;
function tick() {
  n += 1;
  if (n < 3) { setTimeout(tick, 50); return; }
  const bridge = window.webkit.messageHandlers.plugin_bridge;
  bridge.postMessage({}).catch((e) => bridge.postMessage({ ping: n }).then((r) => {
    document.title = "pong:" + r.pong + ":" + (e.message ?? e);
  }));
}
setTimeout(tick, 50);)JS";
  auto view = open();
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->navigate(kPage).ok());
  // Waits for the prefix only, so that a wrong refusal code shows up in the comparison below
  // instead of as a timeout.
  ASSERT_TRUE(run_until([&] { return title(*view).starts_with("pong:3"); })) << title(*view);
  EXPECT_EQ(title(*view), "pong:3:plugin_test_refused") << "a refusal rejects with its code";
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(view->web_view())));
  EXPECT_EQ(messages, (std::vector<std::string>{"{}", R"({"ping":3})"}));
}

// A listening socket on the loopback that counts the connections it gets.
struct LocalServer {
  int fd = -1;
  int port = 0;
  LocalServer() {
    // Non-blocking, so that accept() in accepted() returns -1 on an empty queue instead of hanging
    // the test.
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, which lets the kernel pick a free one; getsockname() below reads back
    // which.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The kernel completes connections into this queue by itself, so attempts made while the main
    // loop runs wait here until they are counted.
    listen(fd, 8);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~LocalServer() { close(fd); }
  // Empties the queue and closes what it takes, so a second call counts only connections that came
  // after the first.
  int accepted() {
    int count = 0;
    for (int c; (c = accept(fd, nullptr, nullptr)) >= 0; ++count) close(c);
    return count;
  }
};

// The fetch, the window and the image each report their own refusal. The frame and the two
// navigations cannot, so they are judged by the server's count, the view's URI and the requested
// pages.
TEST_F(PluginViewFixture, APageCannotReachTheNetworkOpenWindowsOrLeave) {
  LocalServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/";
  script =
      "const report = (what) => window.webkit.messageHandlers.plugin_bridge.postMessage({ what });\n"
      "fetch('" +
      url +
      "').then(() => report('fetched'), () => report('fetch refused'));\n"
      "report(window.open('" +
      url +
      "') === null ? 'open refused' : 'opened');\n"
      "const image = new Image();\n"
      "image.onload = () => report('image loaded');\n"
      "image.onerror = () => report('image refused');\n"
      "image.src = 'note-image://localhost/a.png';\n"
      "const frame = document.createElement('iframe');\n"
      "frame.src = '" +
      url +
      "';\n"
      "document.documentElement.appendChild(frame);\n"
      "setTimeout(() => { location.href = '" +
      url +
      "'; }, 100);\n"
      "setTimeout(() => { location.href = '" +
      std::string(kPage) +
      "?x=1'; }, 200);\n"
      "setTimeout(() => report('still here'), 600);";
  auto view = open();
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->navigate(kPage).ok());
  // The fourth message is sent at 600 ms, after the navigations tried at 100 and 200 ms, so its
  // arrival shows that the original page is still running.
  ASSERT_TRUE(run_until([&] { return messages.size() == 4; })) << messages.size();
  // The refusals arrive in no fixed order, so they are sorted before comparing.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{R"({"what":"fetch refused"})", R"({"what":"image refused"})",
                                                R"({"what":"open refused"})", R"({"what":"still here"})"}));
  EXPECT_EQ(view->current_uri(), kPage);
  EXPECT_EQ(server.accepted(), 0) << "the local server saw a request";
  EXPECT_EQ(std::count(requested.begin(), requested.end(), std::string(kPage)), 1) << "the page was loaded once";
}

// The parent and name of a process from /proc.
std::pair<long, std::string> parent_and_name(std::int32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name stands in parentheses and may itself contain spaces or parentheses, hence the first
  // '(' and the last ')'.
  const auto open = line.find('('), close = line.rfind(')');
  // A process that is gone leaves the line empty and ends here, with parent 0 and no name.
  if (open == std::string::npos || close == std::string::npos) return {0, ""};
  // Skips the parenthesis and the space after it: "42 (a b) S 7 ..." leaves "S 7 ...", from which
  // the state S and the parent 7 are read.
  std::istringstream rest(line.substr(close + 2));
  std::string state;
  long parent = 0;
  rest >> state >> parent;
  return {parent, line.substr(open + 1, close - open - 1)};
}

TEST_F(PluginViewFixture, EachViewHasAWebProcessOfItsOwnThatEndsOnRequest) {
  script = "document.title = 'up';";
  auto first = open();
  auto second = open();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->web_process_id().ok()) << "no process has announced itself before a page loads";
  ASSERT_TRUE(first->navigate(kPage).ok());
  ASSERT_TRUE(second->navigate(kPage).ok());
  // The title and the announcement of the process id reach this process separately, so both are
  // waited for in both views.
  ASSERT_TRUE(run_until([&] {
    return title(*first) == "up" && title(*second) == "up" && first->web_process_id().ok() &&
           second->web_process_id().ok();
  }));
  const std::int32_t pid = *first->web_process_id();
  EXPECT_NE(pid, *second->web_process_id());
  const auto [parent, name] = parent_and_name(pid);
  EXPECT_EQ(parent, static_cast<long>(getpid()));
  // Linux keeps 15 characters of a process name, so the final "s" of "WebKitWebProcess" is cut
  // off.
  EXPECT_TRUE(name.starts_with("WebKitWebProces")) << name;
  ASSERT_TRUE(sample_process(pid).ok());

  bool ended = false;
  g_signal_connect(first->web_view(), "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     *static_cast<bool*>(data) = true;
                   }),
                   &ended);
  first->terminate_web_process();
  EXPECT_TRUE(run_until([&] { return ended; }));
  // `ended` is a local that goes before the view does; a later signal would write through a
  // dangling pointer.
  g_signal_handlers_disconnect_by_data(first->web_view(), &ended);
  EXPECT_FALSE(first->web_process_id().ok());
  // The /proc entry remains until the ended process has been reaped, which can be later than the
  // signal.
  EXPECT_TRUE(run_until([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
  EXPECT_EQ(title(*second), "up");
  EXPECT_TRUE(second->web_process_id().ok()) << "the other view's process lives on";
}

// The status WebKit reports for each load of a view, by URI.
void on_resource_finished(WebKitWebResource* resource, gpointer into) {
  // A load that ended without a response leaves no entry, so the map's size counts answered URIs
  // only.
  if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
    (*static_cast<std::map<std::string, unsigned>*>(into))[webkit_web_resource_get_uri(resource)] =
        webkit_uri_response_get_status_code(response);
}

// The response is not known yet when a load starts, so the status is read on "finished". The same
// map is handed on to that handler.
void on_resource_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer into) {
  g_signal_connect(resource, "finished", G_CALLBACK(on_resource_finished), into);
}

// Takes over the caller's reference and releases it. The order of the headers is kept, so
// comparing the list also checks their order.
std::vector<std::pair<std::string, std::string>> header_list(SoupMessageHeaders* headers) {
  std::vector<std::pair<std::string, std::string>> out;
  SoupMessageHeadersIter it;
  soup_message_headers_iter_init(&it, headers);
  const char *name = nullptr, *value = nullptr;
  while (soup_message_headers_iter_next(&it, &name, &value)) out.emplace_back(name, value);
  soup_message_headers_unref(headers);
  return out;
}

// The entry imports a module, provokes a policy violation with an image and then imports a missing
// module, whose rejection sets the title to "done". One page load thus covers good answers, a 404
// and the policy as the page sees it.
TEST_F(PluginViewFixture, EveryAnswerOfTheSchemeReachesWebKitWithExactlyTheSevenHeaders) {
  PluginWebviews host(PluginViewEngine{}, system_plugin_clock(), true);
  const auto package = read_package(
      R"({"manifest":{"id":"dev.h","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
      R"("permissions":[],"commands":[]},"files":{"a.js":"import \"/lib/u.js\";\n)"
      R"(document.addEventListener(\"securitypolicyviolation\", (e) => window.webkit.messageHandlers.plugin_bridge.postMessage()"
      R"({ type: document.contentType, charset: document.characterSet, policy: e.originalPolicy, disposition: e.disposition }));\n)"
      R"(new Image().src = \"zarp-plugin://elsewhere/a.png\";\n)"
      R"(import(\"/lib/missing.js\").catch(() => { document.title = \"done\"; });","lib/u.js":"export const u = 1;"}})");
  ASSERT_TRUE(package.ok()) << package.error();
  // A runtime in state "running" under the view's label, so that the scheme
  // serves the entry and the package's modules as well.
  std::string label;
  {
    auto registered = register_runtime_entry(host, *package, {}, 1);
    ASSERT_TRUE(registered.ok()) << registered.error();
    const std::string key = registered->id;
    // Held to the end of the block only, so the mutex is free again before the main loop starts to
    // serve requests.
    std::lock_guard lock(host.runtimes_mutex);
    // Set by hand because this host has an empty engine and the test opens the view itself.
    host.runtimes.at(key).state = std::string(states::kRunning);
    label = host.runtimes.at(key).label;
  }
  const std::string base = "zarp-plugin://" + label;
  std::map<std::string, SchemeResponse> answered;
  auto view = open(
      [&](std::string_view method, std::string_view uri) {
        // Keeps a copy of each answer under its full URI, to be compared after the page has
        // loaded.
        return answered[std::string(uri)] = serve_plugin_scheme(host, method, uri, label);
      },
      label, base + "/index.html");
  ASSERT_TRUE(view);
  std::map<std::string, unsigned> status_seen;
  g_signal_connect(view->web_view(), "resource-load-started", G_CALLBACK(on_resource_started), &status_seen);
  ASSERT_TRUE(view->navigate(base + "/index.html").ok());
  // Six answered URIs match the six rows expected below; the blocked image adds none. The three
  // messages are two lifecycle requests and the violation report.
  ASSERT_TRUE(run_until([&] { return title(*view) == "done" && status_seen.size() == 6 && messages.size() == 3; }))
      << status_seen.size() << " " << messages.size();

  const auto headers = [](const std::string& type) {
    return std::vector<std::pair<std::string, std::string>>{
        {"Content-Type", type},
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
    };
  };
  const std::string script = "text/javascript; charset=utf-8";
  const std::vector<std::tuple<std::string, unsigned, std::string>> expected{
      {"/index.html", 200, "text/html; charset=utf-8"},
      {"/bootstrap.js", 200, script},
      {"/sdk.js", 200, script},
      {"/entry.js", 200, script},
      {"/lib/u.js", 200, script},
      {"/lib/missing.js", 404, "text/plain"},
  };
  // Each path is checked three ways: that it was asked for, that WebKit saw the status, and that
  // the headers built for WebKit are these seven and no others.
  for (const auto& [path, status, type] : expected) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(answered.contains(base + path));
    EXPECT_EQ(status_seen[base + path], status);
    EXPECT_EQ(header_list(scheme_response_headers(answered[base + path])), headers(type));
  }
  // What the page itself reads of its answer: the type and the policy, as
  // WebKit parsed them (the two lifecycle requests came first).
  const Json read = parse_json(messages.back()).value();
  // contentType leaves out the charset parameter, which the page reads separately as characterSet.
  EXPECT_EQ(read.value("type", ""), "text/html");
  EXPECT_EQ(read.value("charset", ""), "UTF-8");
  // Entry 1 of the list is the policy; the type passed in does not affect it.
  EXPECT_EQ(read.value("policy", ""), headers("")[1].second);
  EXPECT_EQ(read.value("disposition", ""), "enforce");
}

}  // namespace
}  // namespace zarp::plugin_webview
