#include "controller/probe.h"

#include "git/git_board.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickView>
#include <QSaveFile>

#include "agents/launcher/agent_launcher.h"
#include "controller/island_controller.h"
#include "git/git_board.h"
#include "model/quota_view.h"
#include "tips/island_tip_window.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

Json rect_json(const QRectF& r) {
  return Json{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}

// Every visible item with an object name, by name, in screen coordinates.
void collect_controls(QQuickItem* item, Json& out) {
  if (item == nullptr || !item->isVisible() || item->opacity() <= 0) return;
  if (!item->objectName().isEmpty())
    out[item->objectName().toStdString()] =
        rect_json(QRectF(item->mapToGlobal(QPointF(0, 0)), QSizeF(item->width(), item->height())));
  for (QQuickItem* child : item->childItems()) collect_controls(child, out);
}

static double drawn_body_scale(QQuickItem* root) {
  const auto* body = root ? root->findChild<QQuickItem*>(QStringLiteral("island-body")) : nullptr;
  return body ? body->scale() : 0;
}

std::unique_ptr<StateProbe> StateProbe::from_environment(IslandController& controller) {
  const QString path = qEnvironmentVariable("ZARP_ISLAND_PROBE");
  if (path.isEmpty()) return nullptr;
  return std::make_unique<StateProbe>(controller, path);
}

StateProbe::StateProbe(IslandController& controller, QString path)
    : controller_(controller), path_(std::move(path)), ask_(path_ + ".ask") {
  connect(controller_.window(), &QQuickWindow::frameSwapped, this, [this] {
    if (!awaitingFrame_) return;
    lastSnapshotToFrameMs_ = static_cast<double>(sinceSnapshot_.nsecsElapsed()) / 1e6;
    awaitingFrame_ = false;
  });
  // An ask shows as a change of the probe's folder.
  folder_.addPath(QFileInfo(path_).absolutePath());
  connect(&folder_, &QFileSystemWatcher::directoryChanged, this, [this] { writeSoon(); });
  writeSoon();  // an ask made before the island started
}

void StateProbe::writeSoon() {
  if (writeQueued_) return;
  writeQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        writeQueued_ = false;
        if (!QFileInfo::exists(ask_)) return;
        write();
        QFile::remove(ask_);
      },
      Qt::QueuedConnection);
}

void StateProbe::snapshotApplied() {
  sinceSnapshot_.start();
  awaitingFrame_ = true;
}

void StateProbe::write() {
  auto& model = controller_.model();
  Json controls = Json::object();
  collect_controls(controller_.window()->rootObject(), controls);
  const QRect body = controller_.bodyTarget();
  const QRect window = controller_.window()->geometry();
  Json state = {
      {"open", model.isOpen()},
      {"pinned", model.isPinned()},
      {"tab", model.tab()},
      {"phase", model.phase()},
      {"clock", model.clock()},
      {"compactTitle", model.compactTitle().toStdString()},
      {"message", model.message()},
      {"pending", model.pending().has_value()},
      {"revision", model.snapshot().revision},
      {"selected", model.selected() ? Json(*model.selected()) : Json(nullptr)},
      {"step", model.step()},
      {"entry", model.entry()},
      {"zoom", model.zoom()},
      {"showsTabShortcuts", model.showsTabShortcuts()},
      {"journal", model.journal()},
      {"journalLinks", model.journalLinks().size()},
      {"journalImages", model.journalImages().size()},
      {"referenceIndex", model.referenceIndex()},
      // Which island control has the keyboard, and whether the window has it.
      {"focusItem", controller_.window()->activeFocusItem()
                        ? controller_.window()->activeFocusItem()->objectName().toStdString()
                        : std::string()},
      {"windowActive", controller_.window()->isActive()},
      // The shared hover label: up or not, and where.
      {"tip", IslandTipWindow::shared().isShown() ? rect_json(IslandTipWindow::shared().frame()) : Json(nullptr)},
      {"tipTitle",
       IslandTipWindow::shared().isShown() ? IslandTipWindow::shared().title().toStdString() : std::string()},
      {"body", rect_json(body)},
      // The pointer over the compact body, and the scale the body is drawn
      // at (read from the view, which enlarges it under the pointer).
      {"hovering", model.isHovering()},
      {"hoverScale", drawn_body_scale(controller_.window()->rootObject())},
      {"window", rect_json(window)},
      {"visible", controller_.window()->isVisible()},
      {"menuOpen", controller_.contextMenuOpen()},
      {"snapshotToFrameMs", lastSnapshotToFrameMs_},
      {"controls", controls},
      // The git tab's outcome line and message, which no control's place tells.
      {"gitNote", IslandGitBoard::shared().note().value_or(QString()).toStdString()},
      {"gitMessage", IslandGitBoard::shared().message().toStdString()},
      {"gitPromptText",
       IslandGitBoard::shared().prompt() ? IslandGitBoard::shared().prompt()->text.toStdString() : std::string()},
  };
  // The repositories the git board lists, the agents' folders among them.
  Json repos = Json::array();
  for (const GitRepo& repo : IslandGitBoard::shared().repos()) repos.push_back(repo.path.toStdString());
  state["gitRepos"] = std::move(repos);
  // The header's quota meters and the inline row of the quota in detail,
  // as texts (their controls' places alone do not say what they show).
  if (const QuotaView* usage = controller_.quotaView()) {
    Json meters = Json::array();
    for (const QVariant& meter : usage->meters()) {
      const QVariantMap m = meter.toMap();
      meters.push_back(
          Json{{"source", m["source"].toString().toStdString()}, {"summary", m["summary"].toString().toStdString()}});
    }
    state["quotaMeters"] = std::move(meters);
    const QVariantMap row = usage->inlineRow(10000);
    Json windows = Json::array();
    for (const QVariant& window : row["windows"].toList()) {
      const QVariantMap w = window.toMap();
      windows.push_back(Json{{"title", w["title"].toString().toStdString()},
                             {"share", w["share"].toString().toStdString()},
                             {"countdown", w["countdown"].toString().toStdString()}});
    }
    state["quotaInline"] = row.isEmpty() ? Json(nullptr)
                                         : Json{{"source", row["source"].toString().toStdString()},
                                                {"tip", row["tip"].toString().toStdString()},
                                                {"windows", std::move(windows)}};
  }
  // The launcher's composer: open or not, its folder, target and note.
  if (const AgentLauncher* launcher = controller_.launcher())
    state["launcher"] = Json{{"open", launcher->open},
                             {"launching", launcher->launching},
                             {"cwd", launcher->cwd.toStdString()},
                             {"target", launchTargetName(launcher->target).toStdString()},
                             {"note", launcher->note.toStdString()}};
  // The texts of the keep-awake tab's header, the event peek and the cat's
  // line, which no control's place tells.
  const QVariantMap coffee = controller_.coffeeTab().view();
  state["coffee"] = Json{{"active", coffee.value("active").toBool()},
                         {"title", coffee.value("title").toString().toStdString()},
                         {"detail", coffee.value("detail").toString().toStdString()},
                         {"problem", coffee.value("problem").toString().toStdString()}};
  const QVariantMap peek = model.eventPeekVariant();
  state["eventPeek"] = peek.isEmpty() ? Json(nullptr)
                                      : Json{{"title", peek.value("title").toString().toStdString()},
                                             {"when", peek.value("when").toString().toStdString()},
                                             {"clock", peek.value("clock").toString().toStdString()}};
  const QVariantMap cat = controller_.catTab().view();
  state["catQuote"] = cat.value("quote").toString().toStdString();
  state["catThinking"] = cat.value("thinking").toBool();
  state["catChatOpen"] = cat.value("chatOpen").toBool();
  const std::string text = dump_json(state);
  if (text == written_) return;
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(text.data(), static_cast<qint64>(text.size()));
  if (file.commit()) written_ = text;
}

}  // namespace zarp::native_island
