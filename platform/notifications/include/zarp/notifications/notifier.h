// Desktop notifications. On Linux the desktop's notification service
// (org.freedesktop.Notifications on the session bus, reached with GIO); tests
// use FakeNotifier or a notification daemon on a private bus. The service
// shows a notice at once: anything due later is kept and posted by its user.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::notifications {

// A button of a notice besides the click on the notice itself ("default").
struct NoticeAction {
  std::string identifier, label;
  bool operator==(const NoticeAction&) const = default;
};

struct Notice {
  std::string identifier;   // ours; posting it again replaces the shown notice
  std::string title, body;  // plain text
  bool sound = true;
  // What the program reads back when the user answers the notice.
  std::map<std::string, std::string> user_info;
  std::vector<NoticeAction> actions;
};

// Called with the notice's identifier and the action: "default" for a click
// on the notice, else the identifier of one of its buttons.
using ActivationHandler = std::function<void(const std::string& identifier, const std::string& action)>;

class Notifier {
 public:
  virtual ~Notifier() = default;
  // "authorized" when the desktop shows notifications, else "denied". The
  // desktop asks no per-program permission.
  virtual std::string authorization_status() = 0;
  virtual Status post(const Notice& notice) = 0;
  // Called when the user clicks a notice or one of its buttons; a notice
  // closed unanswered calls nothing. The handler runs on the thread that owns
  // the main loop.
  virtual void set_activation_handler(ActivationHandler handler) = 0;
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
  void set_activation_handler(ActivationHandler h) override { handler = std::move(h); }
  std::optional<std::string> user_info_string(const std::string& identifier, const std::string& key) override {
    for (auto n = posted.rbegin(); n != posted.rend(); ++n)
      if (n->identifier == identifier) {
        auto it = n->user_info.find(key);
        if (it != n->user_info.end()) return it->second;
        return std::nullopt;
      }
    return std::nullopt;
  }
  void activate(const std::string& identifier, const std::string& action = "default") {
    if (handler) handler(identifier, action);
  }

  bool authorized = true;
  std::vector<Notice> posted;
  ActivationHandler handler;
};

}  // namespace zarp::notifications
