// The header's keep-awake button: the session's end, the status line, the
// cup's look and the menu, in both languages.
#include <gtest/gtest.h>

#include "panels/keep_awake/keep_awake_button.h"

namespace zarp::native_island {
namespace {

using Action = KeepAwakeMenuItem::Action;
const double kCupNow = 800000000;

CoffeeSession cupSession(CoffeeUntil::Kind kind, double date = 0) { return {{kind, date}, kCupNow - 60, std::nullopt}; }

TEST(KeepAwakeButton, EndOfTheSession) {
  EXPECT_EQ(coffeeEnd(std::nullopt), std::nullopt);
  EXPECT_EQ(coffeeEnd(cupSession(CoffeeUntil::Kind::time, kCupNow + 3600)), kCupNow + 3600);
  for (auto kind : {CoffeeUntil::Kind::forever, CoffeeUntil::Kind::focusEnd, CoffeeUntil::Kind::agentsDone})
    EXPECT_EQ(coffeeEnd(cupSession(kind)), kDistantFuture);
}

TEST(KeepAwakeButton, StatusLine) {
  const KeepAwakeStatus active{"Keeping awake", "58 min left", true};
  const KeepAwakeStatus activeZh{"保持唤醒中", "还剩 58 分钟", true};
  const KeepAwakeStatus idle{"Not keeping awake", "", false};
  EXPECT_EQ(keepAwakeStatusLine(active, true, true), "Keeping awake: 58 min left");
  EXPECT_EQ(keepAwakeStatusLine(activeZh, false, false), "保持唤醒中：还剩 58 分钟");
  EXPECT_EQ(keepAwakeStatusLine(idle, true, true), "Not keeping awake; turns on when an AI session runs");
  EXPECT_EQ(keepAwakeStatusLine(idle, true, false), "没有保持唤醒；AI 会话一跑就自动开");
  EXPECT_EQ(keepAwakeStatusLine(idle, false, true), "Not keeping awake");
  EXPECT_EQ(keepAwakeStatusLine(idle, false, false), "没有保持唤醒");
}

TEST(KeepAwakeButton, Cup) {
  using T = KeepAwakeCup::Tint;
  struct Case {
    bool keepingAwake;
    std::optional<double> end;
    KeepAwakeCup want;
  } cases[] = {
      {false, std::nullopt, {false, T::gray}},
      {true, std::nullopt, {true, T::foreground}},  // only for a working agent
      {true, kCupNow + 3600, {true, T::orange}},
      {false, kCupNow + 3600, {false, T::orange}},  // a session on a low battery
  };
  for (const Case& c : cases) EXPECT_EQ(keepAwakeCup(c.keepingAwake, c.end), c.want);
}

std::vector<Action> menuActions(const std::vector<KeepAwakeMenuItem>& items) {
  std::vector<Action> out;
  for (const auto& item : items) out.push_back(item.action);
  return out;
}

TEST(KeepAwakeButton, Menu) {
  // Nothing running: no "Turn off", nothing checked but the switches that are on.
  auto idle = keepAwakeMenu("Not keeping awake", std::nullopt, false, true, true);
  EXPECT_EQ(menuActions(idle),
            (std::vector<Action>{Action::none, Action::separator, Action::oneHour, Action::threeHours, Action::untilOff,
                                 Action::separator, Action::flipLid, Action::flipAgents}));
  EXPECT_FALSE(idle[0].enabled);
  EXPECT_EQ(idle[0].title, "Not keeping awake");
  EXPECT_FALSE(idle[4].checked);
  EXPECT_FALSE(idle[6].checked);
  EXPECT_TRUE(idle[7].checked);
  EXPECT_EQ(idle[7].title, "Keep awake while AI runs");

  // A one-hour session: "Turn off" is there, no duration is checked.
  auto hour = keepAwakeMenu("x", kCupNow + 3600, true, false, false);
  ASSERT_EQ(hour.size(), 9u);
  EXPECT_EQ(hour[5].action, Action::turnOff);
  EXPECT_EQ(hour[5].title, "关闭");
  for (int i : {2, 3, 4}) EXPECT_FALSE(hour[static_cast<std::size_t>(i)].checked);
  EXPECT_TRUE(hour[7].checked);
  EXPECT_EQ(hour[7].title, "手动保持时合盖也不睡");
  EXPECT_FALSE(hour[8].checked);

  // Until the focus round ends (no clock end): "until turned off" is checked.
  auto focus = keepAwakeMenu("x", coffeeEnd(cupSession(CoffeeUntil::Kind::focusEnd)), false, false, true);
  EXPECT_TRUE(focus[4].checked);
  EXPECT_EQ(focus[4].title, "Keep awake until turned off");
}

TEST(KeepAwakeButton, DurationsOfTheItems) {
  EXPECT_EQ(keepAwakeMenuMinutes(Action::oneHour), 60);
  EXPECT_EQ(keepAwakeMenuMinutes(Action::threeHours), 180);
  EXPECT_EQ(keepAwakeMenuMinutes(Action::untilOff), 0);
  EXPECT_EQ(keepAwakeMenuMinutes(Action::turnOff), std::nullopt);
}

}  // namespace
}  // namespace zarp::native_island
