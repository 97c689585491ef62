/*
 * Derives the keep-awake button's status line, cup look and menu from plain values. coffeeEnd
 * first reduces a session to one optional date, and the cup and the menu take that date in place
 * of the session: empty means no session, kDistantFuture one without a set time.
 * keepAwakeMenuMinutes then turns a chosen entry into a length.
 */
#include "panels/keep_awake/keep_awake_button.h"

#include "shared/language.h"

namespace zarp::native_island {

std::optional<double> coffeeEnd(const std::optional<CoffeeSession>& session) {
  if (!session) return std::nullopt;
  if (session->until.kind == CoffeeUntil::Kind::time) return session->until.date;
  // Sessions that last until focus ends or the agents finish give this value too, so callers
  // cannot tell them from an endless one.
  return kDistantFuture;
}

QString keepAwakeStatusLine(const KeepAwakeStatus& status, bool agentKeepAwake, bool english) {
  if (status.active) return status.title + (english ? ": " : "：") + status.detail;
  if (agentKeepAwake)
    return pick(english, "Not keeping awake; turns on when an AI session runs", "没有保持唤醒；AI 会话一跑就自动开");
  return pick(english, "Not keeping awake", "没有保持唤醒");
}

KeepAwakeCup keepAwakeCup(bool keepingAwake, const std::optional<double>& end) {
  KeepAwakeCup cup;
  // Fill and tint are independent: a session without an actual hold gives an unfilled orange cup,
  // and an automatic hold a filled one in the foreground tint.
  cup.filled = keepingAwake;
  if (end) cup.tint = KeepAwakeCup::Tint::orange;
  else if (keepingAwake) cup.tint = KeepAwakeCup::Tint::foreground;
  return cup;
}

std::vector<KeepAwakeMenuItem> keepAwakeMenu(const QString& statusLine, const std::optional<double>& end, bool awakeLid,
                                             bool agentKeepAwake, bool english) {
  using Action = KeepAwakeMenuItem::Action;
  std::vector<KeepAwakeMenuItem> items;
  items.push_back({Action::none, statusLine, false, false});
  items.push_back({Action::separator, {}, false, false});
  items.push_back({Action::oneHour, pick(english, "Keep awake for 1 hour", "保持唤醒 1 小时"), true, false});
  items.push_back({Action::threeHours, pick(english, "Keep awake for 3 hours", "保持唤醒 3 小时"), true, false});
  items.push_back({Action::untilOff, pick(english, "Keep awake until turned off", "一直保持唤醒"), true,
                   end && *end >= kDistantFuture});
  // Tied to the session, not to being awake, so an automatic hold brings no entry to turn it off.
  if (end) items.push_back({Action::turnOff, pick(english, "Turn off", "关闭"), true, false});
  items.push_back({Action::separator, {}, false, false});
  items.push_back(
      {Action::flipLid, pick(english, "Stay awake with the lid closed", "手动保持时合盖也不睡"), true, awakeLid});
  items.push_back(
      {Action::flipAgents, pick(english, "Keep awake while AI runs", "AI 在跑时自动保持唤醒"), true, agentKeepAwake});
  return items;
}

std::optional<int> keepAwakeMenuMinutes(KeepAwakeMenuItem::Action action) {
  switch (action) {
    case KeepAwakeMenuItem::Action::oneHour: return 60;
    case KeepAwakeMenuItem::Action::threeHours: return 180;
    // Zero stands for no time limit, unlike the empty result of entries that start nothing;
    // callers must test for a value, not for a nonzero number.
    case KeepAwakeMenuItem::Action::untilOff: return 0;
    default: return std::nullopt;
  }
}

}  // namespace zarp::native_island
