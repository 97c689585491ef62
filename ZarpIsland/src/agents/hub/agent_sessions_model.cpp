#include "agents/hub/agent_sessions_model.h"

#include <utility>

#include "agents/hooks/codex_trust.h"
#include "agents/sessions/session_file.h"
#include "agents/sessions/tty_probe.h"
#include "model/settings_store.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

constexpr char kLastVisitedKey[] = "ZarpIsland.agentLastVisited.v1";
constexpr char kManualOrderKey[] = "ZarpIsland.agentManualOrder.v1";

}  // namespace

AgentSessionsModel::AgentSessionsModel(QString home, AgentIslandHost& host, SettingsStore* store, QObject* parent)
    : QObject(parent), home_(std::move(home)), host_(host), store_(store), hooks_(home_) {
  terminalProbe = terminalHasNonShellProcess;
  titles_.setMaxThreadCount(1);
  front_.setMaxThreadCount(1);
  // One verification and one authorisation may run side by side.
  codex_.setMaxThreadCount(2);
  findCodexProgram = codexProgram;
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(1000);
  connect(&saveTimer_, &QTimer::timeout, this, [this] { flushPendingSave(); });
  if (store_) {
    if (auto visited = store_->read(kLastVisitedKey); visited && !visited->empty())
      lastVisited_ = QString::fromStdString(*visited);
    if (auto order = store_->read(kManualOrderKey)) {
      if (auto parsed = parse_json(*order); parsed.ok() && parsed->is_array())
        for (const Json& id : *parsed)
          if (id.is_string()) manualOrder_.append(QString::fromStdString(id.get<std::string>()));
    }
  }
}

AgentSessionsModel::~AgentSessionsModel() {
  titles_.waitForDone();
  front_.waitForDone();
  codex_.waitForDone();
}

QString AgentSessionsModel::sessionsFile() const { return sessionsFileURL(home_); }

void AgentSessionsModel::notify() {
  if (batchDepth_ > 0) {
    batchChanged_ = true;
    return;
  }
  emit changed();
}

void AgentSessionsModel::beginEventBatch() { ++batchDepth_; }

void AgentSessionsModel::endEventBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  if (std::exchange(batchAgentsChanged_, false)) host_.agentsChanged();
  if (std::exchange(batchResized_, false)) resized();
  if (std::exchange(batchChanged_, false)) emit changed();
}

void AgentSessionsModel::setAgents(AgentSessionMap agents) {
  if (agents == agents_) return;
  agents_ = std::move(agents);
  dropStaleDoneReveal();
  scheduleSave();
  if (batchDepth_ > 0) batchAgentsChanged_ = true;
  else host_.agentsChanged();
  notify();
}

void AgentSessionsModel::storeSession(const AgentSession& session) {
  // One entry changes: compared and written in place, not the whole map.
  auto found = agents_.find(session.id);
  if (found != agents_.end() && found->second == session) return;
  if (found != agents_.end()) found->second = session;
  else agents_.emplace(session.id, session);
  dropStaleDoneReveal();
  scheduleSave();
  if (batchDepth_ > 0) batchAgentsChanged_ = true;
  else host_.agentsChanged();
  notify();
}

void AgentSessionsModel::dropStaleDoneReveal() {
  // A done card tells of the turn that ended: once the session works on
  // the next one the card is out of date. Both roads into the map (the
  // whole map and one hook event's session) come through here.
  if (!doneReveal_) return;
  if (auto done = agents_.find(*doneReveal_); done != agents_.end() && agentStatusIsWorking(done->second.status))
    doneReveal_.reset();
}

void AgentSessionsModel::scheduleSave() {
  needsSave_ = true;
  // Restarting the timer on every event of a flood would never save.
  if (!saveTimer_.isActive()) saveTimer_.start();
}

void AgentSessionsModel::flushPendingSave() {
  saveTimer_.stop();
  if (!needsSave_) return;
  needsSave_ = false;
  saveAgentSessions(agents_, sessionsFile());
}

void AgentSessionsModel::loadStoredSessions() {
  // Every terminal counts as alive here; the sweep that follows at once
  // probes them off the main thread.
  agents_ = loadAgentSessions(sessionsFile(), now(), [](const QString&) { return true; });
  for (const auto& [id, session] : agents_) refreshSessionTitle(session);
  notify();
  checkExternalRemovals();
}

bool AgentSessionsModel::agentsListOpen() const { return host_.islandOpen() && host_.islandTab() == kAgentsTab; }

void AgentSessionsModel::resized() {
  if (batchDepth_ > 0) {
    batchResized_ = true;
    return;
  }
  if (agentsListOpen()) host_.sizeChanged();
}

AgentListInputs AgentSessionsModel::listInputs() const {
  return {agents_,      archived_,  host_.preferenceText("agentHiddenDirs"), host_.preferenceText("agentHiddenPrompts"),
          manualOrder_, listFrozen_};
}

bool AgentSessionsModel::hidden(const AgentSession& session) const {
  return archived_.contains(session.id) ||
         isHiddenByRules(session, host_.preferenceText("agentHiddenDirs"), host_.preferenceText("agentHiddenPrompts"));
}

void AgentSessionsModel::setAttentionOnly(bool on) {
  if (attentionOnly_ == on) return;
  attentionOnly_ = on;
  notify();
}

}  // namespace zarp::native_island
