// org.freedesktop.Notifications over GIO: Notify with a "default" action and
// the notice's buttons, replacing the notice shown under the same identifier;
// ActionInvoked for clicks, NotificationClosed to forget a shown notice.
#include <gio/gio.h>

#include <deque>
#include <mutex>

#include "zarp/notifications/notifier.h"

namespace zarp::notifications {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;
constexpr std::size_t kRememberedNotices = 256;  // the user info of older notices is dropped

std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown D-Bus failure";
  if (error != nullptr) g_error_free(error);
  return text;
}

class DesktopNotifier final : public Notifier {
 public:
  explicit DesktopNotifier(std::string app_name) : app_name_(std::move(app_name)) {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      bus_error_ = take_error(error);
      return;
    }
    for (const char* signal : {"ActionInvoked", "NotificationClosed"})
      subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_, kService, kService, signal, kPath, nullptr,
                                                                  G_DBUS_SIGNAL_FLAGS_NONE, &on_signal, this, nullptr));
  }

  ~DesktopNotifier() override {
    if (bus_ == nullptr) return;
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    g_object_unref(bus_);
  }

  std::string authorization_status() override {
    if (bus_ == nullptr) return "denied";
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kService, kPath, kService, "GetServerInformation", nullptr,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
      g_clear_error(&error);
      return "denied";
    }
    g_variant_unref(reply);
    return "authorized";
  }

  Status post(const Notice& notice) override {
    if (bus_ == nullptr) return fail(bus_error_);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    for (const auto& action : notice.actions) {
      g_variant_builder_add(&actions, "s", action.identifier.c_str());
      g_variant_builder_add(&actions, "s", action.label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (notice.sound) g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
    // Servers may read the body as markup: escaped, it shows as the text it is.
    gchar* body = g_markup_escape_text(notice.body.c_str(), -1);
    guint32 replaces = 0;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [server_id, identifier] : by_server_id_)
        if (identifier == notice.identifier) replaces = server_id;
    }
    GVariant* args = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), replaces, "", notice.title.c_str(), body,
                                   &actions, &hints, -1);
    g_free(body);
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, kService, kPath, kService, "Notify", args, G_VARIANT_TYPE("(u)"),
                                    G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) return fail(take_error(error));
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    std::lock_guard lock(mutex_);
    if (replaces != 0 && replaces != id) by_server_id_.erase(replaces);
    by_server_id_[id] = notice.identifier;
    if (user_info_.insert_or_assign(notice.identifier, notice.user_info).second) order_.push_back(notice.identifier);
    while (order_.size() > kRememberedNotices) {
      user_info_.erase(order_.front());
      order_.pop_front();
    }
    return ok();
  }

  void set_activation_handler(ActivationHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  std::optional<std::string> user_info_string(const std::string& identifier, const std::string& key) override {
    std::lock_guard lock(mutex_);
    auto notice = user_info_.find(identifier);
    if (notice == user_info_.end()) return std::nullopt;
    auto value = notice->second.find(key);
    if (value == notice->second.end()) return std::nullopt;
    return value->second;
  }

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer self) {
    static_cast<DesktopNotifier*>(self)->handle(signal, parameters);
  }

  void handle(const std::string& signal, GVariant* parameters) {
    guint32 id = 0;
    ActivationHandler handler;
    std::string identifier, action;
    if (signal == "ActionInvoked") {
      const gchar* invoked = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &invoked);
      std::lock_guard lock(mutex_);
      auto it = by_server_id_.find(id);
      if (it == by_server_id_.end()) return;
      identifier = it->second;
      action = invoked;
      handler = handler_;
    } else {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      // The answer to a click may come after the close: the user info stays.
      std::lock_guard lock(mutex_);
      by_server_id_.erase(id);
      return;
    }
    if (handler) handler(identifier, action);
  }

  std::string app_name_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_error_;
  std::vector<guint> subscriptions_;
  std::mutex mutex_;
  std::map<guint32, std::string> by_server_id_;
  std::map<std::string, std::map<std::string, std::string>> user_info_;
  std::deque<std::string> order_;
  ActivationHandler handler_;
};

}  // namespace

std::unique_ptr<Notifier> make_desktop_notifier(const std::string& app_name) {
  return std::make_unique<DesktopNotifier>(app_name);
}

}  // namespace zarp::notifications
