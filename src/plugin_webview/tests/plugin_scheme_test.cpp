// The "zarp-plugin" scheme over the scripted engine: who may load what in
// which runtime state, the paths that reach the package, and the seven
// headers byte for byte.
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "zarp/plugin_webview/plugin_bridge.h"
#include "zarp/plugin_webview/plugin_scheme.h"

namespace zarp::plugin_webview {
namespace {

using testing::FakeHost;

// Requests are served for a plugin runtime started on a scripted engine, and the status, body and
// headers of the answers are checked. Set-up registers a package of two modules, hooks the
// engine's navigation so that the page and the entry module are requested in mid-load, then starts
// the runtime. The tests send later requests through get(), or call the scheme directly when the
// address itself has to be wrong. The key finds the runtime in the host; the label names its web
// view and is the host part of its addresses.
class Scheme : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be in place before start_runtime, during which it fires: both answers are taken while
    // the runtime is still loading, and page_running comes after them. The parameter hides the
    // member label, which is still empty at this point.
    fake.world->on_navigate = [this](const std::string& label) {
      const std::string page = page_address(label);
      loading_page = serve_plugin_scheme(*fake.host, "GET", page, label);
      loading_entry = serve_plugin_scheme(*fake.host, "GET", "zarp-plugin://" + label + "/entry.js", label);
      fake.page_running(label);
    };
    const DevPackage package =
        read_package(
            R"({"manifest":{"id":"dev.s","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"main.js"},)"
            R"("permissions":[],"commands":[]},"files":{"main.js":"export {};","lib/util.js":"export const u = 1;"}})")
            .value();
    key = register_runtime_entry(*fake.host, package, {}, 1)->id;
    ASSERT_TRUE(start_runtime(*fake.host, key).ok());
    label = fake.label_of(key);
  }
  // The path is appended as it stands, so it brings its own leading slash; an empty `from` means
  // the plugin's own web view is asking.
  SchemeResponse get(std::string_view path, std::string_view from = "", std::string_view method = "GET") {
    return serve_plugin_scheme(*fake.host, method, "zarp-plugin://" + label + std::string(path),
                               from.empty() ? label : from);
  }

  FakeHost fake;
  std::string key;
  std::string label;
  SchemeResponse loading_page;
  SchemeResponse loading_entry;
};

TEST_F(Scheme, WhatLoadsWhen) {
  EXPECT_EQ(loading_page.status, 200);
  EXPECT_EQ(loading_page.body.size(), 82u);
  EXPECT_EQ(loading_entry.status, 404) << "no entry module while loading";
  struct Case {
    const char* name;
    std::string path;
    int status;
    std::string body;
  };
  // Extra slashes are accepted in front but not inside: ///sdk.js gives the client script, while
  // /lib//util.js gets 404 although lib/util.js is in the package. In the same way /lib/../main.js
  // is not resolved to the existing main.js.
  const std::vector<Case> cases = {
      {"entry alias", "/entry.js", 200, "export {};"},
      {"a module in a folder", "/lib/util.js", 200, "export const u = 1;"},
      {"client behind three slashes", "///sdk.js", 200, std::string(client_script())},
      {"bootstrap", "/bootstrap.js", 200, std::string(plugin_bootstrap_script())},
      {"slashes only", "//", 404, ""},
      {"dot-dot segment", "/lib/../main.js", 404, ""},
      {"empty segment", "/lib//util.js", 404, ""},
      {"style sheet", "/style.css", 404, ""},
      {"percent-encoded blank", "/lib%20util.js", 404, ""},
      {"missing module", "/lib/other.js", 404, ""},
      {"with a query the same file", "/lib/util.js?x=1", 200, "export const u = 1;"},
  };
  for (const Case& c : cases) {
    const SchemeResponse r = get(c.path);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
  }
}

TEST_F(Scheme, Refusals) {
  EXPECT_EQ(get("/index.html", "plugin-dev-other").status, 403) << "another web view's request";
  EXPECT_EQ(get("/index.html", "", "POST").status, 403);
  // A port after the label, or another scheme, is enough for a refusal even when the right web
  // view asks; get() cannot build such addresses.
  EXPECT_EQ(serve_plugin_scheme(*fake.host, "GET", "zarp-plugin://" + label + ":8080/index.html", label).status, 403);
  EXPECT_EQ(serve_plugin_scheme(*fake.host, "GET", "https://" + label + "/index.html", label).status, 403);
  {
    // Held only for the state change and released before the next request is served.
    std::lock_guard lock(fake.host->runtimes_mutex);
    fake.host->runtimes.at(key).state = states::kBlocked;
  }
  // The page that was served during loading is now refused, so the state decides here and not the
  // path.
  EXPECT_EQ(get("/index.html").status, 403);
}

TEST_F(Scheme, SevenHeadersByteForByte) {
  for (const SchemeResponse& r : {get("/entry.js"), get("/missing.js")}) {
    ASSERT_EQ(r.headers.size(), 7u);
    std::string text;
    // Joined in the order given, so a reordered header fails the comparison as well as a changed
    // one.
    for (const auto& [name, value] : r.headers) text += name + ": " + value + "\r\n";
    const std::string type = r.status == 200 ? "text/javascript; charset=utf-8" : "text/plain";
    EXPECT_EQ(text, "Content-Type: " + type +
                        "\r\n"
                        "Content-Security-Policy: default-src 'none'; script-src zarp-plugin:; connect-src 'none'; "
                        "img-src 'none'; style-src 'none'; media-src 'none'; frame-src 'none'; worker-src 'none'; "
                        "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'; sandbox "
                        "allow-scripts\r\n"
                        "Access-Control-Allow-Origin: *\r\n"
                        "Cache-Control: no-store\r\n"
                        "X-Content-Type-Options: nosniff\r\n"
                        "Referrer-Policy: no-referrer\r\n"
                        "Permissions-Policy: camera=(), microphone=(), geolocation=(), display-capture=(), "
                        "clipboard-read=(), clipboard-write=()\r\n");
  }
}

}  // namespace
}  // namespace zarp::plugin_webview
