// Proposed events and to-dos read out of an agent's answer, and the texts
// around them: the item's one-line summary and its create payload, the
// current time as the schedule request sends it, whether an answer mentions a
// date at all, and the write failures' texts.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "floatbox/floatbox_records.h"
#include "zarp/base/json.h"

namespace zarp::native_island::floatbox {

inline constexpr std::size_t kPlanItemLimit = 20;

// The items of the first "[" ... last "]" of the text; none when no JSON list
// reads there (an empty list is a list).
std::optional<std::vector<FloatBoxPlanItem>> planItems(const QString& answer);
// A real date "yyyy-MM-dd" (trimmed of spaces and tabs), or none.
std::optional<QString> planDate(const Json* value);
// "00:00" to "23:59" (trimmed of spaces and tabs), or none.
std::optional<QString> planTime(const Json* value);
// "yyyy-MM-dd HH:mm" and the weekday in English or Chinese.
QString planNowText(const QDateTime& now, bool english);
bool mentionsDate(const QString& text);
QString writeFailureText(const QString& error, bool english);
QString planItemSummary(const FloatBoxPlanItem& item, bool english);
// {"kind","title","date","start","end","location","notes"}, missing values as null.
Json planItemPayload(const FloatBoxPlanItem& item);

}  // namespace zarp::native_island::floatbox
