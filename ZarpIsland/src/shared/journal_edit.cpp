/*
 * Keeps a draft's task links and insertion points in step with its plain text. The functions work
 * on the values handed in and keep no state. Suggestions come from the query after the last "[[";
 * choosing one writes the reference and returns its link, which the rebasing then carries through
 * later edits.
 */
#include "shared/journal_edit.h"

#include <algorithm>

namespace zarp::native_island {

std::vector<JournalLink> rebase_journal_links(const std::vector<JournalLink>& links, const QString& before,
                                              const QString& after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  // Stopping at `shorter - prefix` keeps the two matches apart: from "aa" to "a" the prefix is 1
  // and the suffix 0, so no character counts twice.
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  const std::int64_t editEnd = before.size() - suffix;
  const std::int64_t delta = after.size() - before.size();
  std::vector<JournalLink> out;
  for (const auto& link : links) {
    if (link.end <= prefix) out.push_back(link);
    else if (link.start >= editEnd) out.push_back({link.start + delta, link.end + delta, link.targetId});
  }
  return out;
}

std::optional<QString> open_reference_query(const QString& text) {
  const qsizetype open = text.lastIndexOf(QStringLiteral("[["));
  if (open < 0) return std::nullopt;
  const QString query = text.mid(open + 2);
  if (query.contains(QStringLiteral("]]")) || query.contains(u'\n')) return std::nullopt;
  return query;
}

// The pointers point into `tasks` and hold only while that vector is unchanged.
std::vector<const IslandTask*> reference_suggestions(const std::vector<IslandTask>& tasks, const QString& text) {
  std::vector<const IslandTask*> out;
  const auto query = open_reference_query(text);
  if (!query) return out;
  for (const auto& task : tasks) {
    if (!query->isEmpty() && !QString::fromStdString(task.title).contains(*query, Qt::CaseInsensitive)) continue;
    out.push_back(&task);
    if (out.size() == kMaxReferenceSuggestions) break;
  }
  return out;
}

ReferenceInsertion insert_task_reference(const QString& text, const IslandTask& task) {
  const qsizetype open = text.lastIndexOf(QStringLiteral("[["));
  if (open < 0) return {text, std::nullopt};
  // "see [[mi" with the title "milk" becomes "see [[milk]] " with a link from 4 to 12; the space
  // lies outside it.
  const QString reference = QStringLiteral("[[") + QString::fromStdString(task.title) + QStringLiteral("]]");
  return {text.left(open) + reference + u' ', JournalLink{open, open + reference.size(), "task:" + task.id}};
}

ImageInsertion image_insertion(const QString& text, int caret, int images) {
  const int at = std::clamp(caret, 0, static_cast<int>(text.size()));
  const int before = static_cast<int>(text.left(at).count(QChar(kImageMarker)));
  return {at, std::min(before, std::max(images, 0))};
}

}  // namespace zarp::native_island
