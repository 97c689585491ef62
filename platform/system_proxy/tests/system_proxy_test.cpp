// The GSettings reader against GLib's in-memory settings back end: what the
// desktop's network settings store must come back under the right names.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "zarp/system_proxy/system_proxy.h"
#include "zarp/testing/peers.h"

namespace zarp::system_proxy {
namespace {

TEST(GSettingsSystemProxy, ReadsWhatTheDesktopStored) {
  // Before any GSettings object exists, so that nothing touches the user's.
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source == nullptr ? nullptr : g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
  ZARP_REQUIRE_PEER(schema != nullptr)
      << "the proxy settings schema org.gnome.system.proxy (gsettings-desktop-schemas; scripts/bootstrap installs it)";
  g_settings_schema_unref(schema);

  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  GSettings* https = g_settings_get_child(settings, "https");
  const gchar* hosts[] = {"localhost", "*.corp.example", nullptr};
  ASSERT_TRUE(g_settings_set_string(settings, "mode", "manual"));
  ASSERT_TRUE(g_settings_set_strv(settings, "ignore-hosts", hosts));
  ASSERT_TRUE(g_settings_set_string(https, "host", "fd00::1"));
  ASSERT_TRUE(g_settings_set_int(https, "port", 8443));
  // Plain HTTP settings must not be taken for the HTTPS ones.
  GSettings* http = g_settings_get_child(settings, "http");
  ASSERT_TRUE(g_settings_set_string(http, "host", "plain.example"));
  ASSERT_TRUE(g_settings_set_int(http, "port", 80));

  std::optional<ProxySettings> read = gsettings_system_proxy()->read();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->mode, "manual");
  EXPECT_EQ(read->https_host, "fd00::1");
  EXPECT_EQ(read->https_port, 8443);
  EXPECT_EQ(read->ignore_hosts, (std::vector<std::string>{"localhost", "*.corp.example"}));

  g_object_unref(http);
  g_object_unref(https);
  g_object_unref(settings);
}

}  // namespace
}  // namespace zarp::system_proxy
