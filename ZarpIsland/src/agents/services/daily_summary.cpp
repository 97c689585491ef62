#include "agents/services/daily_summary.h"

#include <QStringList>

#include <algorithm>
#include <vector>

#include "agents/panel/row_texts.h"
#include "agents/sessions/display_text.h"
#include "agents/usage/usage_texts.h"
#include "shared/ages.h"

namespace zarp::native_island {

QString firstSentence(const QString& text) {
  const QString line = singleLine(plainTextFromMarkdown(text), 400);
  qsizetype end = line.size();
  for (const char16_t* mark : {u"。", u"！", u"？", u". ", u"! ", u"? "}) {
    const QString m = QString::fromUtf16(mark);
    const qsizetype at = line.indexOf(m);
    if (at >= 0) end = std::min(end, at + m.size());
  }
  QString sentence = line.left(end);
  qsizetype from = 0, to = sentence.size();
  while (from < to && (sentence[from] == u' ' || sentence[from] == u'\t')) ++from;
  while (to > from && (sentence[to - 1] == u' ' || sentence[to - 1] == u'\t')) --to;
  sentence = sentence.mid(from, to - from);
  if (sentence.size() >= 91) sentence = sentence.left(90) + u'…';
  return sentence;
}

std::optional<QString> dailySummaryText(const DailySummaryInputs& in) {
  if (!in.day || !in.day->entries || in.day->entries->isEmpty()) return std::nullopt;
  std::vector<AgentDayEntry> entries;
  for (auto it = in.day->entries->cbegin(); it != in.day->entries->cend(); ++it) {
    AgentDayEntry entry = it.value();
    if (in.sessions) {
      if (const auto live = in.sessions->find(it.key()); live != in.sessions->end()) {
        entry.title = sessionDisplayTitle(live->second, in.home);
        if (live->second.lastMessage) entry.lastMessage = live->second.lastMessage;
        if (live->second.taskId) entry.taskId = live->second.taskId;
      }
    }
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AgentDayEntry& a, const AgentDayEntry& b) { return a.started < b.started; });
  const bool en = in.english;
  QStringList lines{en ? QString("What the AI worked on today:") : QString("今天 AI 做了这些：")};
  for (const AgentDayEntry& entry : entries) {
    if (entry.seconds < 60.0) continue;
    const QString duration = durationText(entry.seconds, en);
    QString line = entry.title + (en ? " (" + duration + ")" : "（" + duration + "）");
    if (entry.taskId && in.taskTitle)
      if (const auto task = in.taskTitle(*entry.taskId)) line += " [[" + *task + "]]";
    if (entry.lastMessage)
      if (const QString sentence = firstSentence(*entry.lastMessage); !sentence.isEmpty())
        line += (en ? "; " : "：") + sentence;
    lines << line;
  }
  const QString count = QString::number(in.day->entries->size());
  QString footer = en ? count + " sessions · " + durationText(in.day->seconds, en)
                      : "共 " + count + " 个会话 · " + durationText(in.day->seconds, en);
  if (in.day->cost > 0) footer += " · " + costText(in.day->cost);
  lines << footer;
  return lines.join('\n');
}

}  // namespace zarp::native_island
