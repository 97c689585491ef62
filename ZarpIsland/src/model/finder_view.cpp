// What the focus tab's task finder reads and does: the query, up to five
// open matches, switching the round to a match and adding the typed line.
#include "map/map_scene.h"
#include "model/island_model.h"

namespace zarp::native_island {

void IslandModel::setTaskQueryText(const QString& text) {
  const std::string next = text.toStdString();
  if (next == taskQuery_) return;
  taskQuery_ = next;
  notify();
}

QVariantList IslandModel::taskMatchesVariant() const {
  QVariantList out;
  for (const auto& t : searchTasks())
    out << QVariantMap{{"id", QString::fromStdString(t.id)},
                       {"title", QString::fromStdString(t.title)},
                       {"accent", task_accent_color(t, colors_)}};
  return out;
}

QVariantMap IslandModel::finderTexts() const {
  const QString q = QString::fromStdString(taskQuery_).trimmed();
  const bool en = english_;
  return {{"query", q},
          {"placeholder", en ? QStringLiteral("Find a task, or type a line and press Return to add it")
                             : QString::fromUtf8("找任务，或写一句话回车新建任务")},
          {"switchTo", en ? QStringLiteral("Switch to it") : QString::fromUtf8("换到这件")},
          {"newTask", en ? QString::fromUtf8("New task “") + q + QString::fromUtf8("”")
                         : QString::fromUtf8("新建任务「") + q + QString::fromUtf8("」")},
          {"return", en ? QStringLiteral("Return") : QString::fromUtf8("回车")}};
}

void IslandModel::swapToTask(const QString& id) {
  if (const IslandTask* task = snapshot_.task(id.toStdString())) sendAction("swap", task);
}

}  // namespace zarp::native_island
