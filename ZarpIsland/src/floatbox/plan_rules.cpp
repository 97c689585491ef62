/*
 * Turns a model's free-form answer into checked plan items, and turns those items into display
 * text and a JSON payload. planItems() cuts out the JSON array, passes its fields through the date
 * and time checks and drops entries that can't be used; planItemSummary() and planItemPayload()
 * rely on the result, where a start implies a date and an end implies a start. The remaining
 * functions word the current time, spot date mentions in text and translate write errors.
 */
#include "floatbox/plan_rules.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include "shared/graphemes.h"

namespace zarp::native_island::floatbox {

namespace {

// Narrower than QString::trimmed(): line breaks and other white space stay in the text.
QString trimSpacesAndTabs(const QString& text) {
  qsizetype from = 0, to = text.size();
  while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
  while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
  return text.mid(from, to - from);
}

// Accepts the null that member() returns for a missing key, so the two can be chained; a number or
// null in the JSON also counts as absent.
std::optional<QString> stringOf(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get<std::string>());
}

// The pointer refers into `object` and is valid only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const QRegularExpression& timePattern() {
  // Two digits are required on each side, from 00:00 to 23:59, so "9:30" and "24:00" are refused.
  // The fixed width also lets planItems() compare times as strings.
  static const QRegularExpression expression(QStringLiteral(R"(^([01][0-9]|2[0-3]):[0-5][0-9]$)"));
  return expression;
}

QString pickText(bool english, const char* en, const char* zh) {
  return english ? QString::fromUtf8(en) : QString::fromUtf8(zh);
}

}  // namespace

std::optional<QString> planDate(const Json* value) {
  const auto text = stringOf(value);
  if (!text) return std::nullopt;
  const auto trimmed = trimSpacesAndTabs(*text);
  static const QRegularExpression shape(QStringLiteral(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}$)"));
  if (!shape.match(trimmed).hasMatch()) return std::nullopt;
  const auto date = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
  // The shape alone would let 2025-02-30 through; the calendar check refuses it, and writing the
  // date back must give the same text.
  if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != trimmed) return std::nullopt;
  return trimmed;
}

std::optional<QString> planTime(const Json* value) {
  const auto text = stringOf(value);
  if (!text) return std::nullopt;
  const auto trimmed = trimSpacesAndTabs(*text);
  if (!timePattern().match(trimmed).hasMatch()) return std::nullopt;
  return trimmed;
}

std::optional<std::vector<FloatBoxPlanItem>> planItems(const QString& answer) {
  // From the first opening to the last closing bracket, so prose or a code fence around the array
  // is ignored. Brackets in the surrounding prose widen the cut and usually make the parse fail,
  // which returns none.
  const auto first = answer.indexOf(u'[');
  const auto last = answer.lastIndexOf(u']');
  if (first < 0 || last < 0 || last <= first) return std::nullopt;
  const auto parsed = parse_json(answer.mid(first, last - first + 1).toStdString(), DuplicateKeys::keep_last);
  if (!parsed || !parsed.value().is_array()) return std::nullopt;
  std::vector<FloatBoxPlanItem> items;
  for (const auto& element : parsed.value()) {
    // Counts accepted items, so skipped entries don't use up the limit.
    if (items.size() >= kPlanItemLimit) break;
    if (!element.is_object()) continue;
    FloatBoxPlanItem item;
    item.title = stringOf(member(element, "title")).value_or(QString()).trimmed();
    const auto kind = stringOf(member(element, "kind"));
    // An entry with an unknown kind or an empty title is skipped alone; the rest of the array is
    // still read.
    if (!kind || (*kind != QLatin1String("event") && *kind != QLatin1String("task"))) continue;
    if (item.title.isEmpty()) continue;
    item.kind = *kind;
    item.date = planDate(member(element, "date"));
    // An event needs a valid date, while a task may go without one; its start and end are then
    // ignored.
    if (!item.date && item.kind == QLatin1String("event")) continue;
    if (item.date) {
      if (const auto start = stringOf(member(element, "start"))) {
        const auto trimmed = trimSpacesAndTabs(*start);
        // A malformed start leaves the item dated but without a time, and its end is then not read
        // at all.
        if (timePattern().match(trimmed).hasMatch()) item.start = trimmed;
      }
      if (item.start) {
        item.end = planTime(member(element, "end"));
        // Text order equals time order here. An end at or before the start is dropped and the
        // start kept: 23:00 to 01:00 becomes just 23:00.
        if (item.end && !(*item.start < *item.end)) item.end.reset();
      }
    }
    // Cut by graphemes rather than UTF-16 units, so an emoji or a combined character is not split.
    item.title = graphemeLeft(item.title, 200);
    item.location = graphemeLeft(stringOf(member(element, "location")).value_or(QString()).trimmed(), 500);
    item.notes = graphemeLeft(stringOf(member(element, "notes")).value_or(QString()).trimmed(), 4000);
    // The id is the item's place among the accepted ones, taken before it is appended: if the
    // second of three entries is skipped, the others get 0 and 1.
    item.id = static_cast<int>(items.size());
    item.picked = true;
    items.push_back(std::move(item));
  }
  return items;
}

QString planNowText(const QDateTime& now, bool english) {
  const QLocale locale =
      english ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::Chinese, QLocale::China);
  // The locale decides the weekday's language: 2025-03-04 at 09:05 reads "2025-03-04 09:05
  // Tuesday" in English.
  return locale.toString(now, QStringLiteral("yyyy-MM-dd HH:mm dddd"));
}

bool mentionsDate(const QString& text) {
  // Built on the first call and reused. Unicode properties make \b and \d work beyond ASCII, and
  // only the English pattern ignores case.
  static const std::vector<QRegularExpression> patterns = [] {
    std::vector<QRegularExpression> made;
    for (
        const char* source :
        {R"(\d{4}-\d{1,2}-\d{1,2})", R"(\d{1,2}\s*月\s*\d{1,2}\s*[日号])", R"(\d{1,2}[:：]\d{2})",
         R"((今天|明天|后天|今晚|明早|下周|本周|这周|周[一二三四五六日天]|星期[一二三四五六日天]|[上下]午\s*[\d一二三四五六七八九十]+\s*点))",
         R"((?i)\b(today|tomorrow|tonight|next week|monday|tuesday|wednesday|thursday|friday|saturday|sunday|\d{1,2}\s?(am|pm))\b)"})
      made.emplace_back(QString::fromUtf8(source), QRegularExpression::UseUnicodePropertiesOption);
    return made;
  }();
  // One match of any pattern is enough and nothing checks its range, so "99:99" counts as a
  // mention.
  for (const auto& expression : patterns)
    if (expression.match(text).hasMatch()) return true;
  return false;
}

QString writeFailureText(const QString& error, bool english) {
  if (error == QLatin1String("screen_cat_write_rejected"))
    return pickText(english, "The cat is off, so nothing was written.", "小猫现在没开启，没有写入。");
  if (error == QLatin1String("screen_cat_window_missing"))
    return pickText(english, "Zarp Calendar's main window isn't open; nothing was written.",
                    "Zarp Calendar 主窗口没打开，没有写入。");
  // Other errors are returned as they came, in whatever language they have.
  return error;
}

QString planItemSummary(const FloatBoxPlanItem& item, bool english) {
  QStringList parts;
  const bool task = item.kind == QLatin1String("task");
  if (task) parts << pickText(english, "To-do", "待办");
  // A timed event gives "2025-03-04 09:00–10:00". With a date only, a task reads "To-do · due
  // 2025-03-04" and an event "2025-03-04 all day".
  if (item.date && item.start) {
    QString time = *item.date + u' ' + *item.start;
    if (item.end) time += QStringLiteral("–") + *item.end;
    parts << time;
  } else if (item.date) {
    parts << (task ? pickText(english, "due ", "截止 ") + *item.date
                   : *item.date + pickText(english, " all day", " 全天"));
  } else {
    parts << pickText(english, "No date", "没有日期");
  }
  if (!item.location.isEmpty()) parts << item.location;
  return parts.join(QStringLiteral(" · "));
}

Json planItemPayload(const FloatBoxPlanItem& item) {
  // Absent values are written as null, so the payload has the same keys for every item; the id and
  // the picked flag stay out of it.
  auto optional = [](const std::optional<QString>& value) -> Json {
    return value ? Json(value->toStdString()) : Json(nullptr);
  };
  Json payload = Json::object();
  payload["kind"] = item.kind.toStdString();
  payload["title"] = item.title.toStdString();
  payload["date"] = optional(item.date);
  payload["start"] = optional(item.start);
  payload["end"] = optional(item.end);
  payload["location"] = item.location.toStdString();
  payload["notes"] = item.notes.toStdString();
  return payload;
}

}  // namespace zarp::native_island::floatbox
