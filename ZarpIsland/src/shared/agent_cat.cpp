/*
 * Picks the cat's mood from the sessions, then draws that mood as rows of characters for a given
 * moment. Drawing starts from a fixed body, lets the mood swap rows and choose a tail and marks,
 * pads the rows to full width and only then stamps the tail and marks on top. A frame depends on
 * nothing but its arguments, so agent_cat_next_change can find the next visible change by drawing
 * future frames and comparing them.
 */
#include "shared/agent_cat.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zarp::native_island {

namespace {

bool any(const std::vector<CatSession>& sessions, auto test) {
  return std::any_of(sessions.begin(), sessions.end(), test);
}

using Cells = std::vector<std::pair<int, int>>;  // (column, row)
// The body is seven columns wide, so each tail starts in its last column on the bottom row and
// reaches out into the padded ones.
const Cells kTailUp{{6, 7}, {7, 6}, {8, 5}};
const Cells kTailLow{{6, 7}, {7, 7}, {8, 6}};
const Cells kTailHigh{{6, 7}, {7, 6}, {7, 5}, {8, 4}};

struct Mark {
  int column, row;
  char16_t cell;
};

}  // namespace

// The tests run in order of urgency and the first match wins, so one waiting session outranks
// another that is working. A failure shows as Failed for 20 s after updatedMs; after that it
// yields to working, compacting and fresh finishes, and shows as FailedQuiet when none of them
// applies.
AgentCatMood agent_cat_mood(const std::vector<CatSession>& sessions, std::int64_t nowMs) {
  auto is = [](const CatSession& s, std::initializer_list<const char*> statuses) {
    for (const char* status : statuses)
      if (s.status == QLatin1String(status)) return true;
    return false;
  };
  // A missing time does not count as recent, while one ahead of nowMs gives a negative age and
  // does. The bound is exclusive: an age of exactly 20000 ms is no longer within 20000.
  auto within = [nowMs](const std::optional<std::int64_t>& at, std::int64_t ms) { return at && nowMs - *at < ms; };
  if (any(sessions, [&](const CatSession& s) { return is(s, {"waiting", "question"}); })) return AgentCatMood::Waiting;
  if (any(sessions, [&](const CatSession& s) { return is(s, {"failed"}) && within(s.updatedMs, 20000); }))
    return AgentCatMood::Failed;
  if (any(sessions, [&](const CatSession& s) { return is(s, {"working", "runningTool"}); }))
    return AgentCatMood::Working;
  if (any(sessions, [&](const CatSession& s) { return is(s, {"compacting"}); })) return AgentCatMood::Compacting;
  if (any(sessions, [&](const CatSession& s) { return is(s, {"ready", "ended"}) && within(s.activeMs, 60000); }))
    return AgentCatMood::Done;
  if (any(sessions, [&](const CatSession& s) { return is(s, {"failed"}); })) return AgentCatMood::FailedQuiet;
  return AgentCatMood::Calm;
}

int ready_eighths(const std::vector<CatSession>& sessions) {
  int live = 0, ready = 0;
  for (const auto& s : sessions) {
    if (s.status == QLatin1String("ended")) continue;
    ++live;
    if (s.status == QLatin1String("ready")) ++ready;
  }
  if (live == 0 || ready == 0) return 0;
  if (ready == live) return 8;
  // The clamp reserves 0 for none ready and 8 for all ready: 1 of 20 is 0.4 and rounds to 0 but
  // gives 1, and 19 of 20 is 7.6 and rounds to 8 but gives 7.
  return std::clamp(static_cast<int>(std::lround(8.0 * ready / live)), 1, 7);
}

AgentCatFrame agent_cat_frame(AgentCatMood mood, bool animated, double seconds) {
  const double t = animated ? seconds : 0;
  auto n = [t](double x) { return static_cast<long long>(std::floor(t / x)); };
  auto even = [&](double x) { return n(x) % 2 == 0; };
  QStringList rows{"#.....#", "##...##", "#######", "#.###.#", "###+###", ".#####.", ".#####.", ".#####."};
  const Cells* tail = &kTailUp;
  std::vector<Mark> marks;
  bool squash = false;
  AgentCatFrame frame;
  switch (mood) {
    case AgentCatMood::Calm:
      // Three separate cycles of 4.2, 3.1 and 7.3 s each change the sprite briefly. None is active
      // at t = 0, which gives the still frame its plain pose.
      if (std::fmod(t, 4.2) > 4.05) rows[3] = "#+###+#";
      if (const double m = std::fmod(t, 3.1); m >= 2.5 && m < 2.9) tail = &kTailLow;
      if (std::fmod(t, 7.3) > 7.1) rows[0] = "#......";
      break;
    case AgentCatMood::Working: {
      rows[7] = even(0.16) ? ".#.###." : ".###.#.";
      frame.dy = even(0.32) ? 0 : -1;
      if (!even(0.6)) tail = &kTailLow;
      static const int dots[] = {7, 5, 3};
      // The mark climbs a step every 0.22 s through rows 7, 5 and 3, then starts over: t = 0.5
      // falls in slice 2, so row 3. The index relies on `seconds` not being negative.
      marks.push_back({10, dots[n(0.22) % 3], u'#'});
      if (std::fmod(t, 3.6) > 3.45) rows[3] = "#+###+#";
      break;
    }
    case AgentCatMood::Compacting:
      if (!even(0.45)) {
        marks.push_back({10, 6, u'+'});
        squash = true;
      } else {
        marks.push_back({10, 4, u'+'});
      }
      break;
    case AgentCatMood::Waiting:
      tail = &kTailHigh;
      if (std::fmod(t, 0.9) < 0.14) frame.dy = -2;
      if (even(0.45)) marks.insert(marks.end(), {{10, 0, u'#'}, {10, 1, u'#'}, {10, 2, u'#'}, {10, 4, u'#'}});
      break;
    case AgentCatMood::Done:
      // Wags with sparkles right after a session finished.
      rows[3] = "#+###+#";
      tail = even(0.14) ? &kTailHigh : &kTailUp;
      if (even(0.3)) marks.insert(marks.end(), {{10, 1, u'#'}, {9, 0, u'+'}});
      else marks.insert(marks.end(), {{10, 0, u'+'}, {9, 2, u'#'}});
      break;
    case AgentCatMood::Failed:
      rows[4] = "###.###";
      tail = &kTailLow;
      if (std::fmod(t, 2.4) < 0.54) frame.dx = even(0.09) ? 1 : -1;
      break;
    case AgentCatMood::FailedQuiet:
      rows[4] = "###.###";
      tail = &kTailLow;
      break;
  }
  // Padding has to come before the stamping below: the body strings have 7 characters, and marks
  // are written as far out as column 10.
  for (QString& row : rows) row = row.leftJustified(kCatColumns, u'.');
  for (auto [column, row] : *tail) rows[row][column] = u'#';
  for (const Mark& m : marks) rows[m.row][m.column] = QChar(m.cell);
  if (squash) {
    // Dropping a body row and adding a blank one on top keeps eight rows and lowers the head by
    // one. The tail's tip in row 5 goes with the dropped row, while the mark in row 6 stays where
    // it is.
    rows.removeAt(5);
    rows.prepend(QString(kCatColumns, u'.'));
  }
  // At t = 0 the Waiting hop and the Failed shake are already displaced, so a still frame has to
  // clear the offsets.
  if (!animated) frame.dx = frame.dy = 0;
  frame.rows = rows;
  return frame;
}

QStringList mask_rows(const QStringList& rows, int split, bool keepBottom) {
  QStringList out = rows;
  // A split of 3 blanks rows 0 to 2 with keepBottom and rows 3 onward without it, so the two
  // results complement each other and keep the sprite's size.
  for (int i = 0; i < out.size(); ++i)
    if (keepBottom == (i < split)) out[i] = QString(out[i].size(), u'.');
  return out;
}

QString agent_cat_label(AgentCatMood mood, bool english) {
  switch (mood) {
    case AgentCatMood::Calm: return english ? QStringLiteral("Cat") : QStringLiteral("小猫");
    case AgentCatMood::Working:
      return english ? QStringLiteral("Cat: an AI session is working") : QStringLiteral("小猫：AI 正在工作");
    case AgentCatMood::Compacting:
      return english ? QStringLiteral("Cat: an AI session is compacting") : QStringLiteral("小猫：AI 正在压缩上下文");
    case AgentCatMood::Waiting:
      return english ? QStringLiteral("Cat: an AI session needs you") : QStringLiteral("小猫：有 AI 会话需要你处理");
    case AgentCatMood::Done:
      return english ? QStringLiteral("Cat: an AI session just finished") : QStringLiteral("小猫：AI 刚完成");
    case AgentCatMood::Failed:
    case AgentCatMood::FailedQuiet:
      return english ? QStringLiteral("Cat: an AI session failed") : QStringLiteral("小猫：AI 会话出错了");
  }
  return {};
}

const char* agent_cat_mood_name(AgentCatMood mood) {
  switch (mood) {
    case AgentCatMood::Calm: return "calm";
    case AgentCatMood::Working: return "working";
    case AgentCatMood::Compacting: return "compacting";
    case AgentCatMood::Waiting: return "waiting";
    case AgentCatMood::Done: return "done";
    case AgentCatMood::Failed: return "failed";
    case AgentCatMood::FailedQuiet: return "failedQuiet";
  }
  return "calm";
}

std::optional<AgentCatMood> agent_cat_mood_from_name(const QString& name) {
  for (const AgentCatMood mood :
       {AgentCatMood::Calm, AgentCatMood::Working, AgentCatMood::Compacting, AgentCatMood::Waiting, AgentCatMood::Done,
        AgentCatMood::Failed, AgentCatMood::FailedQuiet})
    if (name == QLatin1String(agent_cat_mood_name(mood))) return mood;
  return std::nullopt;
}

// Looks only at multiples of `step`, so a change that comes and goes between two samples is not
// seen. `step` must be above 0 for the loop to advance, and each sample draws a whole frame.
double agent_cat_next_change(AgentCatMood mood, double seconds, double step, double limit) {
  const AgentCatFrame now = agent_cat_frame(mood, true, seconds);
  for (double ahead = step; ahead < limit; ahead += step)
    if (!(agent_cat_frame(mood, true, seconds + ahead) == now)) return ahead;
  return limit;
}

}  // namespace zarp::native_island
