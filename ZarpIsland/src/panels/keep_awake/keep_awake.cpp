/*
 * Decides whether the computer should be kept awake and words the outcome for the island.
 * decideAwake is a pure function of session, preferences and current inputs: it takes no lock and
 * does not alter the session, but reports through manualEnded that the caller should let it go.
 * keepAwakeStatus is given the locks really held, so its text can differ from what was decided.
 * Sessions pass to and from JSON through encodeCoffeeSession and decodeCoffeeSession, which must
 * agree on the key names. The remaining helpers split and match application names and build times
 * and labels.
 */
#include "panels/keep_awake/keep_awake.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

#include "shared/ages.h"
#include "shared/language.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

bool sessionHolds(const CoffeeSession& session, const AwakeInputs& in) {
  switch (session.until.kind) {
    // The end moment itself no longer counts: a session until 1000 holds at 999.9 and is over at
    // 1000.
    case CoffeeUntil::Kind::time: return in.now < session.until.date;
    case CoffeeUntil::Kind::forever: return true;
    case CoffeeUntil::Kind::focusEnd: return in.focusRunning;
    case CoffeeUntil::Kind::agentsDone: return in.aiRunning;
  }
  return false;
}

QDateTime localDate(double date) {
  // Shifts from the 2001 epoch to the Unix one before scaling to milliseconds. The floor rounds
  // toward the past for negative values as well, where a plain cast would round toward zero.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor((date + kReferenceEpoch) * 1000.0)));
}

}  // namespace

// The order of the tests is the priority: low battery, then the manual session, then the
// mains-only preference, then the automatic reasons.
AwakeDecision decideAwake(const std::optional<CoffeeSession>& session, const AwakePrefs& prefs, const AwakeInputs& in) {
  AwakeDecision d;
  const bool hasSession = session.has_value();
  // A floor of 0 turns this rule off, and an unknown percentage never triggers it. The comparison
  // is strict: with a floor of 10, 10 % carries on and 9 % stops. It comes first so that it
  // overrules even a manual session.
  if (in.onBattery && prefs.awakeBatteryFloor >= 1 && in.batteryPercent &&
      *in.batteryPercent < prefs.awakeBatteryFloor) {
    d.reason = {AwakeReason::Kind::lowBattery, {}, *in.batteryPercent};
    d.manualEnded = hasSession;
    return d;
  }
  // Tested before awakePowerOnly, so a manual session runs on battery too. The display and lid
  // choices come from the manual preferences, not from agentKeepDisplay.
  if (hasSession && sessionHolds(*session, in)) {
    d.awake = true;
    d.display = prefs.awakeDisplay;
    d.reason.kind = AwakeReason::Kind::manual;
    d.lid = prefs.awakeLid;
    return d;
  }
  // A session that gets this far has met its end. An automatic reason may still apply below, so
  // manualEnded and awake can both be true in one decision.
  d.manualEnded = hasSession;
  if (prefs.awakePowerOnly && in.onBattery) return d;
  // Leaves lid at false, so only a manual session asks to stay awake with the lid closed.
  auto automatic = [&](AwakeReason reason) {
    d.awake = true;
    d.display = prefs.agentKeepDisplay;
    d.reason = std::move(reason);
    return d;
  };
  // With several automatic reasons at once only the first is reported: AI, then focus, then
  // applications, of which just the first name is kept.
  if (prefs.agentKeepAwake && in.aiRunning) return automatic({AwakeReason::Kind::ai, {}, 0});
  if (prefs.awakeFocus && in.focusRunning) return automatic({AwakeReason::Kind::focus, {}, 0});
  if (!in.appsRunning.isEmpty()) return automatic({AwakeReason::Kind::app, in.appsRunning.first(), 0});
  return d;
}

QStringList awakeAppNames(const QString& text) {
  QStringList names;
  QString piece;
  auto flush = [&] {
    // Blanks: Unicode space separators and the tab.
    qsizetype from = 0, to = piece.size();
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (from < to && blank(piece[from])) ++from;
    while (to > from && blank(piece[to - 1])) --to;
    // Only the ends are trimmed, so blanks inside a name survive. "Code, ,My App" gives "Code" and
    // "My App"; the blank piece vanishes, as does the empty one between a carriage return and a
    // line feed.
    if (to > from) names << piece.mid(from, to - from);
    piece.clear();
  };
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool cut = u == u',' || u == u'\uFF0C' || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
    if (cut) flush();
    else piece += c;
  }
  // The last name has no separator after it and would be lost without this.
  flush();
  return names;
}

QStringList runningAwakeApps(const QStringList& names, const std::vector<std::pair<QString, QString>>& running) {
  QSet<QString> wanted;
  for (const QString& name : names) wanted.insert(name.toLower());
  QStringList kept;
  // Matching ignores case, but the check for repeats compares the names exactly as the system gave
  // them.
  for (const auto& [name, id] : running)
    if ((wanted.contains(name.toLower()) || wanted.contains(id.toLower())) && !kept.contains(name)) kept << name;
  return kept;
}

// Only the time case carries a value, under "_0"; the others are an empty object under their name.
// A session until 100 that started at 40 becomes {"until":{"time":{"_0":100}},"started":40}, give
// or take key order and number format. The event key is left out when there is none.
std::string encodeCoffeeSession(const CoffeeSession& s) {
  Json until = Json::object();
  switch (s.until.kind) {
    case CoffeeUntil::Kind::time: until["time"] = Json{{"_0", s.until.date}}; break;
    case CoffeeUntil::Kind::forever: until["forever"] = Json::object(); break;
    case CoffeeUntil::Kind::focusEnd: until["focusEnd"] = Json::object(); break;
    case CoffeeUntil::Kind::agentsDone: until["agentsDone"] = Json::object(); break;
  }
  Json out{{"until", until}, {"started", s.started}};
  if (s.event) out["event"] = s.event->toStdString();
  return dump_json(out);
}

// Checks every field before reading it, so wrong types end in a message and not an exception. The
// failure text is written only on failure, and the pointer may be null.
std::optional<CoffeeSession> decodeCoffeeSession(const std::string& text, std::string* failure) {
  auto fail = [&](std::string why) -> std::optional<CoffeeSession> {
    if (failure) *failure = std::move(why);
    return std::nullopt;
  };
  auto parsed = parse_json(text);
  if (!parsed) return fail(parsed.error());
  const Json& root = parsed.value();
  if (!root.is_object()) return fail("invalid type: expected an object");
  auto until = root.find("until");
  if (until == root.end()) return fail("missing field `until`");
  if (!until->is_object()) return fail("invalid type: `until` is not an object");
  static constexpr std::pair<const char*, CoffeeUntil::Kind> kCases[] = {{"time", CoffeeUntil::Kind::time},
                                                                         {"forever", CoffeeUntil::Kind::forever},
                                                                         {"focusEnd", CoffeeUntil::Kind::focusEnd},
                                                                         {"agentsDone", CoffeeUntil::Kind::agentsDone}};
  // Counts the known cases: none or two of them fail, while an unknown key beside a known one is
  // ignored.
  int found = 0;
  CoffeeSession session;
  for (const auto& [name, kind] : kCases)
    if (until->contains(name)) {
      ++found;
      session.until.kind = kind;
    }
  if (found != 1) return fail(kInvalidUntilKeys);
  // Only this case has its payload checked; for the others the presence of the name is enough.
  if (session.until.kind == CoffeeUntil::Kind::time) {
    const Json& payload = (*until)["time"];
    if (!payload.is_object() || !payload.contains("_0")) return fail("missing field `_0`");
    if (!payload["_0"].is_number()) return fail("invalid type: `_0` is not a number");
    session.until.date = payload["_0"].get<double>();
  }
  auto started = root.find("started");
  if (started == root.end()) return fail("missing field `started`");
  if (!started->is_number()) return fail("invalid type: `started` is not a number");
  session.started = started->get<double>();
  // A null event is read the same as a missing one.
  if (auto event = root.find("event"); event != root.end() && !event->is_null()) {
    if (!event->is_string()) return fail("invalid type: `event` is not a string");
    session.event = QString::fromStdString(event->get<std::string>());
  }
  return session;
}

QString hourMinuteText(double date) { return localDate(date).toString(QStringLiteral("HH:mm")); }

double startOfLocalDay(double date) {
  // startOfDay gives the first moment that exists on that date, which is later than 00:00 where a
  // clock change skips midnight.
  const QDateTime start = localDate(date).date().startOfDay();
  return static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch;
}

KeepAwakeStatus keepAwakeStatus(const std::optional<CoffeeSession>& session, const AwakeReason& reason,
                                const PowerHolds& held, double now, bool english) {
  // Built from the held locks, so the line never claims a display or lid hold that was not
  // obtained.
  QString suffix;
  if (held.lid) suffix += pick(english, ", lid can close", "，合盖也不睡");
  if (held.display) suffix += pick(english, ", display on", "，屏幕也亮着");
  const QString notKeeping = pick(english, "Not keeping awake", "没有保持唤醒");
  // This desktop's wording for the machine: the computer, not the Mac.
  const QString sleepsAsUsual = pick(english, "The computer sleeps as usual", "电脑会按系统设置正常睡眠");
  // Asked for (a session or an automatic reason) but the system refused the
  // lock: the state is what is held, not what was asked; the refusals are
  // said on their own line.
  const bool asked = session || reason.kind == AwakeReason::Kind::app || reason.kind == AwakeReason::Kind::ai ||
                     reason.kind == AwakeReason::Kind::focus;
  // The suffix stays, since the display or lid hold may be in place without the sleep lock.
  if (asked && !held.sleep) return {notKeeping, sleepsAsUsual + suffix, false};
  KeepAwakeStatus status;
  if (session) {
    status.title = pick(english, "Keeping awake", "保持唤醒中");
    status.active = true;
    QString detail;
    switch (session->until.kind) {
      case CoffeeUntil::Kind::time: {
        const QString hm = hourMinuteText(session->until.date);
        // Clamped because the status may be asked for after the end has passed but before the
        // session is dropped.
        const QString left = durationText(std::max(0.0, session->until.date - now), english);
        if (session->event)
          detail = english ? QStringLiteral("Until \u201C%1\u201D ends at %2, %3 left").arg(*session->event, hm, left)
                           : QStringLiteral("直到「%1」结束（%2），还剩 %3").arg(*session->event, hm, left);
        else
          detail = english ? QStringLiteral("Until %1, %2 left").arg(hm, left)
                           : QStringLiteral("到 %1，还剩 %2").arg(hm, left);
        break;
      }
      case CoffeeUntil::Kind::forever: detail = pick(english, "Until you stop it", "一直保持，直到你停下"); break;
      case CoffeeUntil::Kind::focusEnd:
        detail = pick(english, "Until this focus round ends", "直到这一轮专注结束");
        break;
      case CoffeeUntil::Kind::agentsDone:
        detail = pick(english, "Until the AI sessions finish", "直到 AI 会话都跑完");
        break;
    }
    status.detail = detail + suffix;
    return status;
  }
  const QString automatic = pick(english, "Kept awake automatically", "自动保持唤醒");
  // Reached only without a session, so the low-battery text appears once the caller has cleared
  // the ended one. A manual reason with no session reads as not keeping awake.
  switch (reason.kind) {
    case AwakeReason::Kind::app:
      return {automatic, reason.app + pick(english, " is running", " 在运行") + suffix, true};
    case AwakeReason::Kind::ai:
      return {automatic, pick(english, "An AI session is running", "有 AI 会话在跑") + suffix, true};
    case AwakeReason::Kind::focus:
      return {automatic, pick(english, "A focus round is running", "专注计时中") + suffix, true};
    case AwakeReason::Kind::lowBattery:
      return {notKeeping,
              english ? QStringLiteral("Battery at %1%, below your limit").arg(reason.percent)
                      : QStringLiteral("电量只剩 %1%，低于设定值").arg(reason.percent),
              false};
    case AwakeReason::Kind::manual:
    case AwakeReason::Kind::none: return {notKeeping, sleepsAsUsual, false};
  }
  return status;
}

bool keepAwakeBadgeActive(bool keepingAwake, const AwakeReason& reason) {
  // An AI session keeps the computer awake without lighting the badge.
  return keepingAwake && (reason.kind == AwakeReason::Kind::app || reason.kind == AwakeReason::Kind::manual ||
                          reason.kind == AwakeReason::Kind::focus);
}

QString keepAwakeEndText(const AwakeReason& reason, bool english) {
  if (reason.kind == AwakeReason::Kind::lowBattery)
    return english ? QStringLiteral("Battery at %1%: stopped keeping awake").arg(reason.percent)
                   : QStringLiteral("电量只剩 %1%，停止保持唤醒").arg(reason.percent);
  return pick(english, "Keep awake ended; the computer can sleep again", "保持唤醒结束了，电脑可以正常睡眠");
}

QString coffeePresetLabel(int minutes, bool english) {
  if (minutes < 60) return QString::number(minutes) + pick(english, " min", " 分钟");
  // Whole hours only: 120 gives "2 h", while 90 would give "1 h", so presets from 60 up need to be
  // multiples of 60.
  return QString::number(minutes / 60) + pick(english, " h", " 小时");
}

std::vector<double> halfHourMarks(double now) {
  const double day = startOfLocalDay(now);
  const long long minutes = static_cast<long long>(std::floor((now - day) / 60.0));
  std::vector<double> marks;
  // Going to the next multiple of 30 keeps each mark strictly after now: 14:10 is minute 850 and
  // starts at 870, or 14:30, while exactly 14:30 starts at 15:00. From 23:30 on, the list is
  // empty.
  for (long long m = (minutes / 30 + 1) * 30; m <= 23 * 60 + 30; m += 30) marks.push_back(day + m * 60.0);
  return marks;
}

QString awakeAutomaticSummary(const AwakePrefs& prefs, bool english) {
  QStringList parts;
  const QStringList apps = awakeAppNames(prefs.awakeApps);
  if (!apps.isEmpty())
    parts << (english ? QStringLiteral("While these apps run: ") + apps.join(QStringLiteral(", "))
                      : QStringLiteral("这些 App 在运行时：") + apps.join(QStringLiteral("、")));
  // Matches the test in decideAwake, where a floor below 1 means no limit.
  if (prefs.awakeBatteryFloor > 0)
    parts << (english ? QStringLiteral("Stops below %1% battery").arg(prefs.awakeBatteryFloor)
                      : QStringLiteral("电量低于 %1% 时停止").arg(prefs.awakeBatteryFloor));
  parts << pick(english, "More in Settings", "更多在设置里");
  return parts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace zarp::native_island
