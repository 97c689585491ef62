/*
 * Builds short display strings from a task record, in English or Chinese by a flag the caller
 * passes. The functions keep no state and can be called in any order. Both the focused time and
 * the agents' time in task_subtitle go through minutes_text, so they round the same way.
 */
#include "map/map_tab.h"

#include <algorithm>

#include "shared/language.h"
#include "shared/operations.h"

namespace zarp::native_island {

namespace {
QString num(std::int64_t n) { return QString::number(n); }
}  // namespace

QString minutes_text(double seconds, bool english) {
  // The early return also catches zero and negative times; 119 seconds passes it and gives "1
  // min".
  if (seconds < 60) return pick(english, "under 1 min", "不到 1 分钟");
  const auto minutes = static_cast<std::int64_t>(seconds / 60);
  return num(minutes) + pick(english, " min", " 分钟");
}

QString task_subtitle(const IslandTask& task, int step, bool english, double agentSeconds) {
  QString text;
  if (task.done) {
    text = pick(english, "Done · focused ", "已完成 · 专注 ") + minutes_text(task.focusMs / 1000, english);
  } else {
    const auto steps = task_steps_or_starter(task, english);
    // The step is pulled into the list, so step 7 of 3 steps reads the last one, index 2. The
    // clamp needs a non-empty list: with size 0 its upper bound would be -1, below the lower
    // bound.
    const auto index = static_cast<std::size_t>(std::clamp(step, 0, static_cast<int>(steps.size()) - 1));
    const QString due = QString::fromStdString(task.due);
    // A due text wins over the estimate; the estimate shows only for a task without one.
    const QString when = !due.isEmpty() ? (english ? "due " + due : due + QString::fromUtf8(" 到期"))
                                        : num(task.estimate) + pick(english, " min", " 分钟");
    text = QString::fromUtf8("→ ") + QString::fromStdString(steps[index]) + QString::fromUtf8(" · ") + when;
  }
  // The limit matches the one in minutes_text, so "under 1 min" cannot appear after "AI".
  if (agentSeconds >= 60) text += QString::fromUtf8(" · AI ") + minutes_text(agentSeconds, english);
  return text;
}

QString step_counter(int step, int count, bool english) {
  // The step counts from 0 and is shown from 1.
  return english ? "Step " + num(step + 1) + " of " + num(count)
                 : QString::fromUtf8("第 ") + num(step + 1) + " / " + num(count) + QString::fromUtf8(" 步");
}

QString step_back_label(const IslandTask& task, bool english) {
  return QString::fromUtf8("‹ ") +
         (task.project.empty() ? pick(english, "Today", "今日任务") : QString::fromStdString(task.project));
}

QStringList step_facts(const IslandTask& task, bool english) {
  QStringList facts{english ? "Priority " + num(task.priority) : num(task.priority) + QString::fromUtf8(" 优先级"),
                    english ? "Est. " + num(task.estimate) + " min"
                            : QString::fromUtf8("预计 ") + num(task.estimate) + QString::fromUtf8(" 分钟")};
  // The due text comes last, so the first two facts keep their positions whether or not it is
  // there.
  if (!task.due.empty()) facts << QString::fromStdString(task.due);
  return facts;
}

QString completed_banner(const IslandTask& task, bool english) {
  const QString title = QString::fromStdString(task.title);
  return english ? QString::fromUtf8("Completed “") + title + QString::fromUtf8("”")
                 : QString::fromUtf8("已完成「") + title + QString::fromUtf8("」");
}

QString map_main_label(const IslandTask& task, bool entry, bool journalVisible, const std::string& journalHint,
                       bool english) {
  // For a done task the entry flag plays no part.
  if (task.done) {
    if (!journalVisible) return {};
    return pick(english, "View journal ", "查看记录 ") + QString::fromStdString(journalHint);
  }
  return entry ? pick(english, "Start from this step", "从这一步开始") : pick(english, "Do this one", "就做这件");
}

}  // namespace zarp::native_island
