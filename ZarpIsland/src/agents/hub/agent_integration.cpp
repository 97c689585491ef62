// The switch that installs or removes every agent integration, the refresh
// that repairs stale hooks and recomputes the flags, and the integration
// object merged into the island's preferences for the core.
#include "agents/hub/agent_sessions_model.h"
#include "agents/remote/remote_hosts.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

constexpr Localized kIntegrationError{
    "Couldn't update agent integrations. Check JSON/TOML configuration, file permissions, and conflicting custom pi "
    "extensions.",
    "无法更新 Agent 集成，请检查 JSON/TOML 配置是否有效、可写，以及是否存在同名自定义 pi 扩展。"};

// Claude Code's status line: the island's command, another program's, or none.
QString statusLineState(const QString& home) {
  auto settings = readJSONObjectFile(home + "/.claude/settings.json");
  if (!settings.ok() || !settings->contains("statusLine")) return "free";
  const Json& line = (*settings)["statusLine"];
  const std::string command = line.is_object() ? line.value("command", std::string()) : std::string();
  if (command.empty()) return "free";
  return command.find("zarp-island-hook") != std::string::npos ? "ours" : "other";
}

}  // namespace

void AgentSessionsModel::setAgentHooks(bool on) {
  const Status done = on ? hooks_.install() : hooks_.removeAll();
  hookError_ = done.ok() ? QString() : QString::fromStdString(localized(kIntegrationError));
  refreshAgentHooks();
  if (hooksInstalled_) {
    if (hub_) hub_->start();
  } else {
    if (hub_) hub_->stop();
    setAgents({});
    flushPendingSave();
  }
  host_.sizeChanged();
  notify();
  if (preferencesChanged) preferencesChanged();
}

void AgentSessionsModel::refreshAgentHooks() {
  if (hooks_.needsRepair()) (void)hooks_.install();
  const bool installed = hooks_.isInstalled();
  const bool changedInstall = installed != hooksInstalled_;
  hooksInstalled_ = installed;
  // Codex's own trust in the hooks is not asked yet: nothing is pending.
  const bool pending = false;
  if (changedInstall) notify();
  if (pending == codexTrustPending_) return;
  codexTrustPending_ = pending;
  host_.sizeChanged();
  if (preferencesChanged) preferencesChanged();
}

Json AgentSessionsModel::agentIntegrationState() const {
  Json state = Json::object();
  state["agentHooks"] = hooksInstalled_;
  if (!hookError_.isEmpty()) state["agentHookError"] = hookError_.toStdString();
  if (hooksInstalled_) {
    Json sources = Json::array();
    for (const QString& source : hooks_.installedSources()) sources.push_back(source.toStdString());
    state["agentSources"] = std::move(sources);
    state["agentStatusLine"] = statusLineState(home_).toStdString();
  }
  if (remote_ && !remote_->status().empty()) state["agentRemote"] = remote_->statusObject();
  return state;
}

}  // namespace zarp::native_island
