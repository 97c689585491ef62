// The desktop notifier against a notification daemon on a private bus
// (tests/with_notification_daemon.sh): what Notify receives, and a click on
// the notice coming back with its user info.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "zarp/notifications/notifier.h"

namespace zarp::notifications {
namespace {

GVariant* call_mock(const char* method, GVariant* args) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                "org.freedesktop.DBus.Mock", method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return reply;
}

TEST(DesktopNotifier, PostsPlainTextAndHearsTheClick) {
  auto notifier = make_desktop_notifier("Zarp Calendar");
  EXPECT_EQ(notifier->authorization_status(), "authorized");
  std::vector<std::string> clicked;
  notifier->set_activation_handler(
      [&](const std::string& id, const std::string& action) { clicked.push_back(id + "/" + action); });
  ASSERT_TRUE(
      notifier->post({"agent-1", "Claude needs you", "Allow <b>rm</b> & more?", true, {{"agentSession", "s-9"}}, {}})
          .ok());

  GVariant* calls = call_mock("GetMethodCalls", g_variant_new("(s)", "Notify"));
  ASSERT_NE(calls, nullptr);
  GVariant* list = g_variant_get_child_value(calls, 0);
  ASSERT_EQ(g_variant_n_children(list), 1u);
  GVariant* call = g_variant_get_child_value(list, 0);
  GVariant* args = g_variant_get_child_value(call, 1);
  auto text_arg = [&](gsize i) {
    GVariant* boxed = g_variant_get_child_value(args, i);
    GVariant* value = g_variant_get_variant(boxed);
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(boxed);
    return text;
  };
  EXPECT_EQ(text_arg(0), "Zarp Calendar");
  EXPECT_EQ(text_arg(3), "Claude needs you");
  EXPECT_EQ(text_arg(4), "Allow &lt;b&gt;rm&lt;/b&gt; &amp; more?");
  g_variant_unref(args);
  g_variant_unref(call);
  g_variant_unref(list);
  g_variant_unref(calls);

  // The daemon numbers its notices from 1; the click comes from the daemon itself.
  GVariantBuilder signal_args;
  g_variant_builder_init(&signal_args, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&signal_args, "v", g_variant_new_uint32(1));
  g_variant_builder_add(&signal_args, "v", g_variant_new_string("default"));
  GVariant* emitted = call_mock(
      "EmitSignal", g_variant_new("(sssav)", "org.freedesktop.Notifications", "ActionInvoked", "us", &signal_args));
  if (emitted) g_variant_unref(emitted);
  for (int i = 0; i < 200 && clicked.empty(); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {}
    g_usleep(10'000);
  }
  EXPECT_EQ(clicked, std::vector<std::string>{"agent-1/default"});
  EXPECT_EQ(notifier->user_info_string("agent-1", "agentSession"), "s-9");
  EXPECT_EQ(notifier->user_info_string("agent-1", "event"), std::nullopt);
  EXPECT_EQ(notifier->user_info_string("agent-2", "agentSession"), std::nullopt);
}

}  // namespace
}  // namespace zarp::notifications
