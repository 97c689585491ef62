// Where the calling page comes from decides before any label does.
#include <gtest/gtest.h>

#include "zarp/acl/authorize.h"
#include "zarp/acl/grant_table.h"

namespace zarp::acl {
namespace {

// A label that holds the key (plugin_bridge is held by plugin-dev-* only).
std::string_view holder_of(const GrantEntry& e) {
  return e.key == "plugin_bridge" ? std::string_view("plugin-dev-x") : e.grants.front().windows.front();
}

std::string refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

TEST(OriginTest, LocalOriginsReachEveryKeyThroughItsHolder) {
  for (const GrantEntry& e : compiled_tables().grants) {
    for (auto [kind, text] : {std::pair{OriginKind::app, "zarp-app://localhost"},
                              std::pair{OriginKind::dev_server, "http://localhost:3100"}}) {
      EXPECT_FALSE(authorize(e.key, holder_of(e), holder_of(e), kind, text).has_value()) << e.key;
    }
  }
}

TEST(OriginTest, RemoteAndMediaPagesAreRefusedEverything) {
  const std::pair<OriginKind, const char*> pages[] = {
      {OriginKind::remote, "https://example.com"},
      {OriginKind::remote, "zarp-app://localhost"},  // the kind decides, not a look-alike text
      {OriginKind::app_scheme, "note-image://localhost"},
      {OriginKind::app_scheme, "note-video://localhost"},
      {OriginKind::app_scheme, "vault-file://localhost"},
      {OriginKind::app_scheme, "unknown-scheme://x"},
      {OriginKind::app_scheme, "null"},
      {OriginKind::app_scheme, ""},
  };
  for (auto [kind, text] : pages) {
    for (const GrantEntry& e : compiled_tables().grants) {
      EXPECT_EQ(authorize(e.key, holder_of(e), holder_of(e), kind, text), refusal(e.key)) << e.key << " " << text;
    }
  }
}

TEST(OriginTest, PluginPagesReachOnlyTheBridge) {
  for (const GrantEntry& e : compiled_tables().grants) {
    auto result = authorize(e.key, holder_of(e), holder_of(e), OriginKind::app_scheme, "zarp-plugin://abc");
    if (e.key == "plugin_bridge") {
      EXPECT_FALSE(result.has_value());
    } else {
      EXPECT_EQ(result, refusal(e.key)) << e.key;
    }
  }
  // The scheme alone does not grant: the window label must still match.
  EXPECT_EQ(authorize("plugin_bridge", "main", "main", OriginKind::app_scheme, "zarp-plugin://abc"),
            refusal("plugin_bridge"));
  // A scheme that merely begins like the plugin scheme is not it.
  EXPECT_EQ(
      authorize("plugin_bridge", "plugin-dev-x", "plugin-dev-x", OriginKind::app_scheme, "zarp-plugin-evil://abc"),
      refusal("plugin_bridge"));
}

TEST(OriginTest, PageLocality) {
  struct Case {
    OriginKind kind;
    const char* origin;
    const char* key;
    bool local;
  };
  const Case cases[] = {
      {OriginKind::app, "zarp-app://localhost", "calendar_save_event", true},
      {OriginKind::dev_server, "http://localhost:3100", "plugin:window|show", true},
      {OriginKind::remote, "https://evil.example", "plugin_bridge", false},
      {OriginKind::app_scheme, "zarp-plugin://abc", "plugin_bridge", true},
      {OriginKind::app_scheme, "zarp-plugin://abc", "plugin:event|listen", false},
      {OriginKind::app_scheme, "note-image://localhost", "plugin_bridge", false},
      {OriginKind::app_scheme, "vault-file://localhost", "note_image_read", false},
  };
  for (const Case& c : cases) EXPECT_EQ(page_is_local(c.kind, c.origin, c.key), c.local) << c.origin << " " << c.key;
}

TEST(OriginTest, WebViewLabelAloneDoesNotGrantWhenNoGrantNamesWebViews) {
  // A web view labelled "main" inside some other window holds nothing of main's.
  EXPECT_EQ(authorize("calendar_save_event", "other", "main", OriginKind::app, "zarp-app://localhost"),
            refusal("calendar_save_event"));
  EXPECT_FALSE(authorize("calendar_save_event", "main", "other", OriginKind::app, "zarp-app://localhost"));
}

}  // namespace
}  // namespace zarp::acl
