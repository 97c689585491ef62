// What the float box's input suggests: the questions asked before (counted,
// ranked, capped at 60), the completion of a typed prefix, the agent's
// suggested next question after clean-up, and the hint for an empty box.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "floatbox/floatbox_records.h"

namespace zarp::native_island::floatbox {

inline constexpr std::size_t kAskedLimit = 60;

QStringList builtInQuestions(bool english);
QString screenHint(bool english);
// Highest count first, then the latest; ties keep their order.
std::vector<FloatBoxAsked> rankedAsked(std::vector<FloatBoxAsked> asked);
std::vector<FloatBoxAsked> rememberQuestion(const QString& question, double at, std::vector<FloatBoxAsked> asked);
std::optional<QString> questionCompletion(const QString& draft, const std::vector<FloatBoxAsked>& asked,
                                          const std::optional<QString>& followUp, bool english);
std::optional<QString> cleanFollowUp(const QString& raw, const QStringList& questions);

// The stored form of the remembered questions; an unreadable text reads as none.
std::string askedToJson(const std::vector<FloatBoxAsked>& asked);
std::vector<FloatBoxAsked> askedFromJson(const std::string& text);

}  // namespace zarp::native_island::floatbox
