/*
 * Keeps a short ranked history of asked questions and uses it to complete what is typed. A new
 * question goes through rememberQuestion, which returns the updated list, and questionCompletion
 * later ranks that list between the agent's follow-up and the built-in questions. The functions
 * hold no state: the caller keeps the list and passes it in each time. askedToJson and
 * askedFromJson turn it into text and back. Comparisons ignore case, while lengths are counted in
 * graphemes.
 */
#include "floatbox/suggestions.h"

#include <algorithm>

#include "shared/graphemes.h"
#include "zarp/base/json.h"

namespace zarp::native_island::floatbox {

QStringList builtInQuestions(bool english) {
  if (english)
    return {QStringLiteral("Explain what's on my screen"),
            QStringLiteral("Summarize this screen in a few points"),
            QStringLiteral("How do I fix this error?"),
            QStringLiteral("Explain what I selected"),
            QStringLiteral("Translate what I selected into Chinese"),
            QStringLiteral("What to-dos and dates are here?")};
  return {QStringLiteral("解释屏幕上的内容"),       QStringLiteral("总结一下这一屏的要点"),
          QStringLiteral("这个报错怎么修？"),       QStringLiteral("解释一下我选中的内容"),
          QStringLiteral("把选中的文字翻译成英文"), QStringLiteral("这里有哪些待办和日期？")};
}

QString screenHint(bool english) {
  return english ? QStringLiteral("Explain what's on my screen") : QStringLiteral("解释屏幕上的内容");
}

std::vector<FloatBoxAsked> rankedAsked(std::vector<FloatBoxAsked> asked) {
  std::stable_sort(asked.begin(), asked.end(), [](const FloatBoxAsked& a, const FloatBoxAsked& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.last > b.last;
  });
  return asked;
}

// Returns the list unchanged for a question under 2 or over 120 graphemes, or with a line break
// inside. A repeat, compared without case, raises the count and takes over the newest spelling.
std::vector<FloatBoxAsked> rememberQuestion(const QString& question, double at, std::vector<FloatBoxAsked> asked) {
  const auto text = question.trimmed();
  const auto length = graphemeLength(text);
  if (length < 2 || length > 120 || text.contains(u'\n')) return asked;
  const auto key = text.toLower();
  auto found =
      std::find_if(asked.begin(), asked.end(), [&](const FloatBoxAsked& entry) { return entry.text.toLower() == key; });
  if (found != asked.end()) {
    found->text = text;
    found->count += 1;
    found->last = at;
  } else {
    asked.push_back({text, 1, at});
  }
  // Ranking comes before the cut so that the lowest entry goes. With 60 entries all asked twice, a
  // new question with count 1 ranks 61st and is itself dropped.
  if (asked.size() > kAskedLimit) {
    asked = rankedAsked(std::move(asked));
    asked.resize(kAskedLimit);
  }
  return asked;
}

std::optional<QString> questionCompletion(const QString& draft, const std::vector<FloatBoxAsked>& asked,
                                          const std::optional<QString>& followUp, bool english) {
  // The copy without spaces only tests for a blank draft; matching uses the draft as typed,
  // leading spaces included.
  QString spaceless = draft;
  spaceless.remove(u' ').remove(u'\t');
  if (spaceless.isEmpty()) return std::nullopt;
  const auto key = draft.toLower();
  const auto draftLength = graphemeLength(draft);
  QStringList candidates;
  if (followUp) candidates << *followUp;
  for (const auto& entry : rankedAsked(asked)) candidates << entry.text;
  candidates << builtInQuestions(english);
  // The first match wins, so the order above is the priority. A candidate must be longer than the
  // draft: "expl" can give "Explain what's on my screen", but the full sentence gives nothing.
  for (const auto& candidate : candidates)
    if (candidate.toLower().startsWith(key) && graphemeLength(candidate) > draftLength) return candidate;
  return std::nullopt;
}

std::optional<QString> cleanFollowUp(const QString& raw, const QStringList& questions) {
  static const QString quotes = QStringLiteral("\"'\u201C\u201D\u2018\u2019\u300C\u300D`");
  QString text = raw.trimmed();
  // Strips quote marks from both ends, however many; from < to keeps a text made only of quotes
  // from running past its end.
  qsizetype from = 0, to = text.size();
  while (from < to && quotes.contains(text[from])) ++from;
  while (to > from && quotes.contains(text[to - 1])) --to;
  text = text.mid(from, to - from);
  const auto length = graphemeLength(text);
  if (text.contains(u'\n') || length < 2 || length > 80 || text.toLower().startsWith(QLatin1String("none")))
    return std::nullopt;
  // A follow-up that repeats one of the given questions is no suggestion.
  const auto key = text.toLower();
  for (const auto& question : questions)
    if (question.trimmed().toLower() == key) return std::nullopt;
  return text;
}

std::string askedToJson(const std::vector<FloatBoxAsked>& asked) {
  Json list = Json::array();
  for (const auto& entry : asked) {
    Json item = Json::object();
    item["text"] = entry.text.toStdString();
    item["count"] = entry.count;
    item["last"] = entry.last;
    list.push_back(std::move(item));
  }
  return dump_json(list);
}

std::vector<FloatBoxAsked> askedFromJson(const std::string& text) {
  const auto parsed = parse_json(text);
  if (!parsed || !parsed.value().is_array()) return {};
  std::vector<FloatBoxAsked> asked;
  for (const auto& item : parsed.value()) {
    // One malformed entry discards the whole list, not just itself.
    if (!item.is_object()) return {};
    const auto t = item.find("text");
    const auto c = item.find("count");
    const auto l = item.find("last");
    if (t == item.end() || c == item.end() || l == item.end() || !t->is_string() || !c->is_number_integer() ||
        !l->is_number())
      return {};
    asked.push_back({QString::fromStdString(t->get<std::string>()), c->get<qint64>(), l->get<double>()});
  }
  return asked;
}

}  // namespace zarp::native_island::floatbox
