// The keep-awake decision, the application list, the stored session and
// the texts, as tables of cases. Clock times are local ones of one day.
#include <gtest/gtest.h>

#include "panels/keep_awake/keep_awake.h"

namespace zarp::native_island {
namespace {

using K = AwakeReason::Kind;
// Times in these tests are seconds on a scale that starts in 2001, not at the Unix epoch:
// 800000000 s is a little over 25 years, which lands in May 2026.
const double kNow = 800000000;  // 2026-05-09 04:53:20 UTC

// The start is a minute before kNow, 799999940, a value the encoding test below spells out. `date`
// matters for Kind::time alone; the other kinds leave it at 0. There is no event title.
CoffeeSession session(CoffeeUntil::Kind kind, double date = 0) { return {{kind, date}, kNow - 60, std::nullopt}; }

// Each row compares the whole decision, so a change to a field the row's name doesn't mention
// fails it too.
TEST(DecideAwake, Table) {
  struct Case {
    const char* name;
    std::optional<CoffeeSession> session;
    AwakePrefs prefs;
    AwakeInputs in;
    // The fields are positional: awake, display on, the reason (kind, app name, battery percent),
    // whether the session is over, and lid lock.
    AwakeDecision expected;
  };
  // The rows lean on the default preferences: a battery floor of 10, agents keeping the machine
  // awake but not the display, and display and lid both on for a manual session. Changing a
  // default breaks rows here.
  AwakePrefs defaults;
  AwakePrefs floor0 = defaults;
  floor0.awakeBatteryFloor = 0;
  AwakePrefs powerOnly = defaults;
  powerOnly.awakePowerOnly = true;
  AwakePrefs focusOnly = defaults;
  focusOnly.agentKeepAwake = false;
  focusOnly.awakeFocus = true;
  AwakePrefs noAuto = defaults;
  noAuto.agentKeepAwake = false;
  AwakePrefs keepDisplay = defaults;
  keepDisplay.agentKeepDisplay = true;
  // An empty percent stands for a battery level that isn't known. Nothing is running unless a
  // row's copy says so.
  auto in = [](bool battery, std::optional<int> percent) {
    AwakeInputs i;
    i.now = kNow;
    i.onBattery = battery;
    i.batteryPercent = percent;
    return i;
  };
  AwakeInputs ai = in(false, {});
  ai.aiRunning = true;
  // Agent and focus round run together here, so the "ai off, focus on" row proves that a
  // switched-off reason is passed over for the next one.
  AwakeInputs aiFocus = ai;
  aiFocus.focusRunning = true;
  AwakeInputs app = in(false, {});
  // Two applications run, but the expected reason names just the first, Xcode.
  app.appsRunning = {"Xcode", "Figma"};
  AwakeInputs battery9Ai = in(true, 9);
  battery9Ai.aiRunning = true;
  // `none` and `ended` differ in the session-over flag alone: with it set, a session was there and
  // has run out; without it there was nothing to end.
  const AwakeDecision manual{true, true, {K::manual, {}, 0}, false, true};
  const AwakeDecision none{};
  const AwakeDecision ended{false, false, {K::none, {}, 0}, true, false};
  // The rows fix the order of precedence. A low battery beats both a session and a working agent,
  // a live session beats the automatic reasons, and those rank ai before focus. Both limits are
  // strict: 10 % with a floor of 10 still holds while 9 % doesn't, and a session dated exactly
  // kNow is over while kNow + 1 holds. A session that has run out falls through to the automatic
  // reasons within the same call, so a working agent leaves no gap.
  const Case cases[] = {
      {"floor 10 at 10 % is not low", session(CoffeeUntil::Kind::forever), defaults, in(true, 10), manual},
      {"floor 10 at 9 % ends the session",
       session(CoffeeUntil::Kind::forever),
       defaults,
       in(true, 9),
       {false, false, {K::lowBattery, {}, 9}, true, false}},
      {"low battery without a session",
       std::nullopt,
       defaults,
       battery9Ai,
       {false, false, {K::lowBattery, {}, 9}, false, false}},
      {"no percentage known: no floor", session(CoffeeUntil::Kind::forever), defaults, in(true, {}), manual},
      {"floor 0 is off even at 1 %", session(CoffeeUntil::Kind::forever), floor0, in(true, 1), manual},
      {"on mains the floor never strikes", std::nullopt, defaults, in(false, 1), none},
      {"forever ignores power-only", session(CoffeeUntil::Kind::forever), powerOnly, in(true, 50), manual},
      {"time == now has ended", session(CoffeeUntil::Kind::time, kNow), defaults, in(false, {}), ended},
      {"time after now holds", session(CoffeeUntil::Kind::time, kNow + 1), defaults, in(false, {}), manual},
      {"time ended, an agent works: ai at once",
       session(CoffeeUntil::Kind::time, kNow),
       defaults,
       ai,
       {true, false, {K::ai, {}, 0}, true, false}},
      {"focus end without focus, agent works",
       session(CoffeeUntil::Kind::focusEnd),
       defaults,
       ai,
       {true, false, {K::ai, {}, 0}, true, false}},
      {"focus end while focusing", session(CoffeeUntil::Kind::focusEnd), defaults, aiFocus, manual},
      {"agents done while none works", session(CoffeeUntil::Kind::agentsDone), defaults, in(false, {}), ended},
      {"power-only on battery stops ai", std::nullopt, powerOnly,
       [&] {
         // The percentage stays unknown in this copy, so the floor can't be what stops the agent:
         // the expected reason is none, not lowBattery.
         auto i = ai;
         i.onBattery = true;
         return i;
       }(),
       none},
      {"ai off, focus on", std::nullopt, focusOnly, aiFocus, {true, false, {K::focus, {}, 0}, false, false}},
      {"both off, a listed app runs", std::nullopt, noAuto, app, {true, false, {K::app, "Xcode", 0}, false, false}},
      {"automatic display follows agentKeepDisplay",
       std::nullopt,
       keepDisplay,
       ai,
       {true, true, {K::ai, {}, 0}, false, false}},
      {"nothing", std::nullopt, defaults, in(false, {}), none},
  };
  for (const Case& c : cases) EXPECT_EQ(decideAwake(c.session, c.prefs, c.in), c.expected) << c.name;
  // Manual display and lid come from their own preferences.
  AwakePrefs plain = defaults;
  // Turning both off takes away the display and lid flags only; the session still keeps the
  // machine awake with the manual reason.
  plain.awakeDisplay = false;
  plain.awakeLid = false;
  EXPECT_EQ(decideAwake(session(CoffeeUntil::Kind::forever), plain, in(false, {})),
            (AwakeDecision{true, false, {K::manual, {}, 0}, false, false}));
}

TEST(AwakeApps, NamesAndMatching) {
  // The separators mix a full-width comma, a newline and a plain comma, and a blank piece lies
  // between the last two. Spaces inside "Final Cut Pro" must survive.
  const QString text = QStringLiteral("Xcode\uFF0CFinal Cut Pro\n ,com.apple.Safari");
  const QStringList names = awakeAppNames(text);
  EXPECT_EQ(names, (QStringList{"Xcode", "Final Cut Pro", "com.apple.Safari"}));
  // No comma stands between a and b, so the break between them has to split the names. The
  // no-break space and tabs around them are trimmed, and the empty pieces are dropped.
  EXPECT_EQ(awakeAppNames(QStringLiteral("\u2028 a\u00A0\u2029\tb\t,,\r\n")), (QStringList{"a", "b"}));
  // Parsing keeps duplicates; it is the match against running applications that reports a program
  // once.
  EXPECT_EQ(awakeAppNames(QStringLiteral("x, x")), (QStringList{"x", "x"}));
  // Each pair is a name and an identifier. Safari is found through its identifier, xcode despite
  // its case, and the repeated Safari counts once. The pair of empty strings matches nothing.
  const std::vector<std::pair<QString, QString>> running = {
      {"bash", ""}, {"Safari", "com.apple.Safari"}, {"xcode", "xcode"}, {"Safari", "com.apple.Safari"}, {"", ""}};
  // The answer carries the running program's own spelling, "xcode" rather than the listed "Xcode",
  // and doesn't follow the order of the list, where Xcode comes first.
  EXPECT_EQ(runningAwakeApps(names, running), (QStringList{"Safari", "xcode"}));
  EXPECT_TRUE(runningAwakeApps({}, running).isEmpty());
}

TEST(StoredSession, RoundTripAndFailures) {
  // The fractions .25 and .5 are exact in binary, so comparing the doubles for equality after the
  // round trip is sound.
  CoffeeSession timed{{CoffeeUntil::Kind::time, 800000123.25}, 799999000.5, QStringLiteral("Design review")};
  EXPECT_EQ(decodeCoffeeSession(encodeCoffeeSession(timed)), timed);
  // The exact text is checked because it is what gets stored: a whole number keeps its ".0", and a
  // session without an event writes no "event" key.
  EXPECT_EQ(encodeCoffeeSession(session(CoffeeUntil::Kind::agentsDone)),
            R"({"until":{"agentsDone":{}},"started":799999940.0})");
  // Unknown keys beside the kind are ignored, a null event is accepted, and whole numbers may lack
  // a fraction. What must hold is exactly one known kind, a `_0` inside "time", and both "until"
  // and "started".
  struct Case {
    const char* json;
    std::optional<CoffeeUntil::Kind> kind;
    const char* failure;
  } cases[] = {
      {R"({"until":{"forever":{},"x":1},"started":700000000})", CoffeeUntil::Kind::forever, ""},
      {R"({"until":{"focusEnd":{}},"started":1,"event":null})", CoffeeUntil::Kind::focusEnd, ""},
      {R"({"until":{},"started":0})", std::nullopt, "Invalid number of keys found, expected one."},
      {R"({"until":{"forever":{},"focusEnd":{}},"started":0})", std::nullopt,
       "Invalid number of keys found, expected one."},
      {R"({"until":{"time":{}},"started":0})", std::nullopt, "missing field `_0`"},
      {R"({"until":{"forever":{}}})", std::nullopt, "missing field `started`"},
      {R"({"started":0})", std::nullopt, "missing field `until`"},
  };
  for (const Case& c : cases) {
    // Declared afresh for each case, so a successful read is also shown to leave the message
    // empty.
    std::string failure;
    const auto read = decodeCoffeeSession(c.json, &failure);
    EXPECT_EQ(read.has_value(), c.kind.has_value()) << c.json;
    // The EXPECT above doesn't stop the test, so this guard keeps a failed read from being
    // dereferenced.
    if (read) {
      EXPECT_EQ(read->until.kind, *c.kind) << c.json;
    }
    EXPECT_EQ(failure, c.failure) << c.json;
  }
  EXPECT_FALSE(decodeCoffeeSession("not json"));
}

// A local time on the day of kNow (no zone changes its offset that day).
double at(int hour, int minute, int second = 0) {
  // Counting from local midnight makes the expected clock texts hold in any time zone: at(14, 40)
  // is midnight plus 52800 s.
  return startOfLocalDay(kNow) + hour * 3600.0 + minute * 60.0 + second;
}

// Title and detail are joined with "|" so that one string checks both. Time left is cut to whole
// minutes: 14:20:30 to 14:40 is 19 min 30 s and reads 19 min. Zero minutes are left out, as in "3
// h", and a minute past the end reads 0 s, never a negative time. A session sets the text even
// when the reason is empty, as the focus and agents rows show.
TEST(Status, Texts) {
  struct Case {
    std::optional<CoffeeSession> session;
    AwakeReason reason;
    bool lid, display;
    double now;
    const char* en;
    const char* zh;
    bool active;
  } cases[] = {
      {CoffeeSession{{CoffeeUntil::Kind::time, at(14, 40)}, at(14, 10), std::nullopt},
       {K::manual, {}, 0},
       true,
       true,
       at(14, 20, 30),
       "Keeping awake|Until 14:40, 19 min left, lid can close, display on",
       "保持唤醒中|到 14:40，还剩 19 分钟，合盖也不睡，屏幕也亮着",
       true},
      {CoffeeSession{{CoffeeUntil::Kind::time, at(16, 5)}, at(13, 0), std::nullopt},
       {K::manual, {}, 0},
       false,
       false,
       at(14, 0),
       "Keeping awake|Until 16:05, 2 h 5 min left",
       "保持唤醒中|到 16:05，还剩 2 小时 5 分",
       true},
      {CoffeeSession{{CoffeeUntil::Kind::time, at(17, 0)}, at(13, 0), std::nullopt},
       {K::manual, {}, 0},
       false,
       false,
       at(14, 0),
       "Keeping awake|Until 17:00, 3 h left",
       "保持唤醒中|到 17:00，还剩 3 小时",
       true},
      {CoffeeSession{{CoffeeUntil::Kind::time, at(14, 0)}, at(13, 0), std::nullopt},
       {K::manual, {}, 0},
       false,
       false,
       at(14, 1),
       "Keeping awake|Until 14:00, 0 s left",
       "保持唤醒中|到 14:00，还剩 0 秒",
       true},
      {CoffeeSession{{CoffeeUntil::Kind::time, at(16, 0)}, at(13, 0), QStringLiteral("Design review")},
       {K::manual, {}, 0},
       false,
       false,
       at(15, 15),
       "Keeping awake|Until \u201CDesign review\u201D ends at 16:00, 45 min left",
       "保持唤醒中|直到「Design review」结束（16:00），还剩 45 分钟",
       true},
      {session(CoffeeUntil::Kind::forever),
       {K::manual, {}, 0},
       false,
       true,
       kNow,
       "Keeping awake|Until you stop it, display on",
       "保持唤醒中|一直保持，直到你停下，屏幕也亮着",
       true},
      {session(CoffeeUntil::Kind::focusEnd),
       {},
       false,
       false,
       kNow,
       "Keeping awake|Until this focus round ends",
       "保持唤醒中|直到这一轮专注结束",
       true},
      {session(CoffeeUntil::Kind::agentsDone),
       {},
       false,
       false,
       kNow,
       "Keeping awake|Until the AI sessions finish",
       "保持唤醒中|直到 AI 会话都跑完",
       true},
      {std::nullopt,
       {K::app, "Figma", 0},
       false,
       false,
       kNow,
       "Kept awake automatically|Figma is running",
       "自动保持唤醒|Figma 在运行",
       true},
      {std::nullopt,
       {K::ai, {}, 0},
       false,
       true,
       kNow,
       "Kept awake automatically|An AI session is running, display on",
       "自动保持唤醒|有 AI 会话在跑，屏幕也亮着",
       true},
      {std::nullopt,
       {K::focus, {}, 0},
       false,
       false,
       kNow,
       "Kept awake automatically|A focus round is running",
       "自动保持唤醒|专注计时中",
       true},
      {std::nullopt,
       {K::lowBattery, {}, 9},
       false,
       false,
       kNow,
       "Not keeping awake|Battery at 9%, below your limit",
       "没有保持唤醒|电量只剩 9%，低于设定值",
       false},
      {std::nullopt,
       {},
       false,
       false,
       kNow,
       "Not keeping awake|The computer sleeps as usual",
       "没有保持唤醒|电脑会按系统设置正常睡眠",
       false},
  };
  for (const Case& c : cases)
    for (bool english : {true, false}) {
      // PowerHolds takes sleep, display, lid, while Case lists lid before display, hence the
      // swapped order. Sleep is held in each row, so the last two rows show that a hold without a
      // session or an automatic reason still reads as not awake.
      const auto s = keepAwakeStatus(c.session, c.reason, PowerHolds{true, c.display, c.lid}, c.now, english);
      EXPECT_EQ((s.title + "|" + s.detail).toStdString(), english ? c.en : c.zh);
      EXPECT_EQ(s.active, c.active) << c.en;
    }
  // Asked for but the system refused the sleep lock: the state is what is
  // held, whatever was asked.
  for (const auto& [asked, reason] : std::vector<std::pair<std::optional<CoffeeSession>, AwakeReason>>{
           {session(CoffeeUntil::Kind::time), {K::manual, {}, 0}},
           {session(CoffeeUntil::Kind::forever), {K::manual, {}, 0}},
           {std::nullopt, {K::ai, {}, 0}},
           {std::nullopt, {K::app, "Figma", 0}}}) {
    // An empty PowerHolds means nothing is held, so neither a session nor a reason may make the
    // status active.
    const auto s = keepAwakeStatus(asked, reason, PowerHolds{}, kNow, true);
    EXPECT_EQ((s.title + "|" + s.detail).toStdString(), "Not keeping awake|The computer sleeps as usual");
    EXPECT_FALSE(s.active);
    const auto zh = keepAwakeStatus(asked, reason, PowerHolds{}, kNow, false);
    EXPECT_EQ((zh.title + "|" + zh.detail).toStdString(), "没有保持唤醒|电脑会按系统设置正常睡眠");
  }
  EXPECT_EQ(keepAwakeEndText({K::lowBattery, {}, 9}, true).toStdString(), "Battery at 9%: stopped keeping awake");
  EXPECT_EQ(keepAwakeEndText({K::lowBattery, {}, 9}, false).toStdString(), "电量只剩 9%，停止保持唤醒");
  // An ended automatic reason gets the general text; of the reasons tried here, low battery alone
  // has its own.
  EXPECT_EQ(keepAwakeEndText({K::ai, {}, 0}, true).toStdString(), "Keep awake ended; the computer can sleep again");
  EXPECT_TRUE(keepAwakeBadgeActive(true, {K::manual, {}, 0}));
  EXPECT_TRUE(keepAwakeBadgeActive(true, {K::app, "x", 0}));
  // An agent at work keeps the machine awake without lighting the badge, unlike a manual session
  // or a listed application.
  EXPECT_FALSE(keepAwakeBadgeActive(true, {K::ai, {}, 0}));
  EXPECT_FALSE(keepAwakeBadgeActive(false, {K::manual, {}, 0}));
}

TEST(Panel, MarksPresetsAndSummary) {
  const auto from1410 = halfHourMarks(at(14, 10));
  // Marks run from 14:30 to 23:30, nine hours in half-hour steps with both ends counted: 9 * 2 + 1
  // = 19. ASSERT stops the test here, before front() and back() could touch an empty list.
  ASSERT_EQ(from1410.size(), 19u);
  EXPECT_EQ(hourMinuteText(from1410.front()).toStdString(), "14:30");
  EXPECT_EQ(hourMinuteText(from1410.back()).toStdString(), "23:30");
  // A mark must lie strictly after the given time, so 14:30 itself is skipped.
  EXPECT_EQ(hourMinuteText(halfHourMarks(at(14, 30)).front()).toStdString(), "15:00");
  // Midnight is not offered, so from 23:30 on the list is empty and callers have to cope with
  // that; a second earlier, 23:30 is still there.
  EXPECT_TRUE(halfHourMarks(at(23, 30)).empty());
  EXPECT_EQ(halfHourMarks(at(23, 29, 59)).size(), 1u);
  const char* labels[][2] = {
      {"15 min", "15 分钟"}, {"30 min", "30 分钟"}, {"1 h", "1 小时"}, {"2 h", "2 小时"}, {"3 h", "3 小时"}};
  // Labels pair with kCoffeePresets by position, so reordering the presets means reordering the
  // table above.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(coffeePresetLabel(kCoffeePresets[i], true).toStdString(), labels[i][0]);
    EXPECT_EQ(coffeePresetLabel(kCoffeePresets[i], false).toStdString(), labels[i][1]);
  }
  AwakePrefs prefs;
  EXPECT_EQ(awakeAutomaticSummary(prefs, true).toStdString(), "Stops below 10% battery \u00B7 More in Settings");
  prefs.awakeApps = "Xcode, Figma";
  // A floor of 0 switches the battery limit off, and its part of the summary goes with it.
  prefs.awakeBatteryFloor = 0;
  EXPECT_EQ(awakeAutomaticSummary(prefs, true).toStdString(),
            "While these apps run: Xcode, Figma \u00B7 More in Settings");
  // The names are rejoined with the language's own separator, so the stored ", " doesn't show up
  // in the Chinese text.
  EXPECT_EQ(awakeAutomaticSummary(prefs, false).toStdString(), "这些 App 在运行时：Xcode、Figma \u00B7 更多在设置里");
  EXPECT_EQ(durationText(0.5, true).toStdString(), "0 s");
  // Seconds are cut, not rounded: 59.9 stays at 59 and doesn't tip over into a minute.
  EXPECT_EQ(durationText(59.9, false).toStdString(), "59 秒");
}

}  // namespace
}  // namespace zarp::native_island
