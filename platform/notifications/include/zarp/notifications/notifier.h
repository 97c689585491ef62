// Desktop notifications. On Linux the desktop's notification service
// (org.freedesktop.Notifications on the session bus, reached with GIO); tests
// use FakeNotifier or a notification daemon on a private bus.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::notifications {

struct Notice {
  std::string identifier;   // ours, unique per notice
  std::string title, body;  // plain text
  bool sound = true;
  // What the program reads back when the user answers the notice.
  std::map<std::string, std::string> user_info;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // "authorized" when the desktop shows notifications, else "denied". The
  // desktop asks no per-program permission.
  virtual std::string authorization_status() = 0;
  virtual Status post(const Notice& notice) = 0;
  // Called with the notice's identifier when the user clicks a notice. The
  // handler runs on the thread that owns the main loop.
  virtual void set_activation_handler(std::function<void(const std::string& identifier)> handler) = 0;
  // A value that a posted notice carries under `key`; none for an unknown
  // notice or key. An empty text stays an empty text.
  virtual std::optional<std::string> user_info_string(const std::string& identifier, const std::string& key) = 0;
};

// The session bus's notification service. Create it on the main thread: its
// activations arrive through the main loop.
std::unique_ptr<Notifier> make_desktop_notifier(const std::string& app_name);

// Records what is posted; `authorized` decides the status; `activate`
// plays a click.
class FakeNotifier final : public Notifier {
 public:
  std::string authorization_status() override { return authorized ? "authorized" : "denied"; }
  Status post(const Notice& notice) override {
    if (!authorized) return fail("notifications are not allowed");
    posted.push_back(notice);
    return ok();
  }
  void set_activation_handler(std::function<void(const std::string&)> h) override { handler = std::move(h); }
  std::optional<std::string> user_info_string(const std::string& identifier, const std::string& key) override {
    for (const auto& n : posted)
      if (n.identifier == identifier) {
        auto it = n.user_info.find(key);
        if (it != n.user_info.end()) return it->second;
      }
    return std::nullopt;
  }
  void activate(const std::string& identifier) {
    if (handler) handler(identifier);
  }

  bool authorized = true;
  std::vector<Notice> posted;
  std::function<void(const std::string&)> handler;
};

}  // namespace zarp::notifications
