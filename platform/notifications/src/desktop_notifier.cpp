// org.freedesktop.Notifications over GIO: Notify with a "default" action,
// ActionInvoked for clicks, NotificationClosed to forget a notice.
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
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (notice.sound) g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
    // Servers may read the body as markup: escaped, it shows as the text it is.
    gchar* body = g_markup_escape_text(notice.body.c_str(), -1);
    GVariant* args =
        g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", notice.title.c_str(), body, &actions, &hints, -1);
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
    by_server_id_[id] = notice.identifier;
    if (user_info_.insert_or_assign(notice.identifier, notice.user_info).second) order_.push_back(notice.identifier);
    while (order_.size() > kRememberedNotices) {
      user_info_.erase(order_.front());
      order_.pop_front();
    }
    return ok();
  }

  void set_activation_handler(std::function<void(const std::string&)> handler) override {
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
    std::function<void(const std::string&)> handler;
    std::string identifier;
    if (signal == "ActionInvoked") {
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      std::lock_guard lock(mutex_);
      auto it = by_server_id_.find(id);
      if (it == by_server_id_.end() || std::string(action) != "default") return;
      identifier = it->second;
      handler = handler_;
    } else {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      // The answer to a click may come after the close: the user info stays.
      std::lock_guard lock(mutex_);
      by_server_id_.erase(id);
      return;
    }
    if (handler) handler(identifier);
  }

  std::string app_name_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_error_;
  std::vector<guint> subscriptions_;
  std::mutex mutex_;
  std::map<guint32, std::string> by_server_id_;
  std::map<std::string, std::map<std::string, std::string>> user_info_;
  std::deque<std::string> order_;
  std::function<void(const std::string&)> handler_;
};

}  // namespace

std::unique_ptr<Notifier> make_desktop_notifier(const std::string& app_name) {
  return std::make_unique<DesktopNotifier>(app_name);
}

}  // namespace zarp::notifications
