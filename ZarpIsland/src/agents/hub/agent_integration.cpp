// The switch that installs or removes every agent integration, the refresh
// that repairs stale hooks and recomputes the flags, and the integration
// object merged into the island's preferences for the core.
#include <QFileInfo>

#include "agents/hooks/codex_trust.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/remote/remote_hosts.h"
#include "agents/usage/status_line.h"
#include "model/settings_store.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

// Codex's app server gets one time budget per run.
constexpr std::chrono::seconds kCodexTimeout{15};
constexpr int kVerifyEverySeconds = 120;

constexpr Localized kIntegrationError{
    "Couldn't update agent integrations. Check JSON/TOML configuration, file permissions, and conflicting custom pi "
    "extensions.",
    "无法更新 Agent 集成，请检查 JSON/TOML 配置是否有效、可写，以及是否存在同名自定义 pi 扩展。"};

}  // namespace

// The outcome of the install or removal only decides the error text. What is really on disk is
// read back by refreshAgentHooks, and the hub, the sessions and the Codex step follow that.
void AgentSessionsModel::setAgentHooks(bool on) {
  // Claude Code's status line goes back to what it was with the hooks.
  if (!on) (void)AgentStatusLine(home_).restore();
  const Status done = on ? hooks_.install() : hooks_.removeAll();
  hookError_ = done.ok() ? QString() : QString::fromStdString(localized(kIntegrationError));
  refreshAgentHooks();
  // This tests the flag just read back, not `on`: a removal that leaves the hooks in place keeps
  // the hub running, and an install that fails to take stops it and empties the list.
  if (hooksInstalled_) {
    if (hub_) hub_->start();
  } else {
    if (hub_) hub_->stop();
    setAgents({});
    // setAgents only starts the one-second save timer, so the emptied list is written here at
    // once.
    flushPendingSave();
  }
  // The refresh above may already have started a verification. That does not block this run, since
  // the codex queue has two threads.
  if (on && hooksInstalled_ && codexTrustNeeded(hooks_)) authorizeCodexHooks();
  host_.sizeChanged();
  notify();
  if (preferencesChanged) preferencesChanged();
}

void AgentSessionsModel::takeOverStatusLine(bool force) {
  static constexpr Localized kStatusLineError{
      "Couldn't update statusLine in ~/.claude/settings.json. Check that it is valid JSON.",
      "无法修改 ~/.claude/settings.json 的 statusLine，请检查它是否是有效的 JSON。"};
  const Status done = AgentStatusLine(home_).install(force);
  // hookError_ is shared with setAgentHooks, so a success here also clears an error left by the
  // switch.
  hookError_ = done.ok() ? QString() : QString::fromStdString(localized(kStatusLineError));
  notify();
  host_.sizeChanged();
}

namespace {
constexpr const char* kStatusLineDeclinedKey = "ZarpIsland.statusLineDeclined";
}

std::optional<QString> AgentSessionsModel::statusLineOfferCommand() const {
  if (!hooksInstalled_ || !host_.preferenceFlag("agentUsage")) return std::nullopt;
  // The member flag keeps a decline in force when there is no store; the stored value, which must
  // be exactly "true", carries it over to later launches.
  if (statusLineDeclined_ || (store_ && store_->read(kStatusLineDeclinedKey) == std::optional<std::string>("true")))
    return std::nullopt;
  const StatusLineState state = AgentStatusLine(home_).state();
  if (state.owner != StatusLineOwner::other || state.command.isEmpty()) return std::nullopt;
  return state.command;
}

void AgentSessionsModel::declineStatusLine() {
  statusLineDeclined_ = true;
  if (store_) store_->write(kStatusLineDeclinedKey, "true");
  notify();
  host_.sizeChanged();
}

void AgentSessionsModel::markQuietRun(const QString& run) {
  if (run.isEmpty()) return;
  // Removing before appending moves a repeated run to the newest end, so trimming from the front
  // drops the run marked longest ago.
  quietRuns.removeAll(run);
  quietRuns.append(run);
  while (quietRuns.size() > 20) quietRuns.removeFirst();
  const QString folder = "zarp-calendar-agent-" + run;
  // The edit is made on a copy because setAgents returns early when the map it gets equals
  // agents_; erasing in place would skip the save and the change notice.
  AgentSessionMap next = agents_;
  bool removed = false;
  for (auto it = next.begin(); it != next.end();) {
    // Empty sections are skipped, so a trailing slash does not matter: for run "7",
    // ".../zarp-calendar-agent-7/" matches, while ".../zarp-calendar-agent-71" does not.
    if (it->second.cwd.section('/', -1, -1, QString::SectionSkipEmpty) == folder) {
      // setAgents does not clean up state kept per session, so it is dropped here, while the
      // iterator still gives the id.
      recentToolUses_.remove(it->first);
      if (detail_ == it->first) detail_.reset();
      it = next.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (!removed) return;
  setAgents(std::move(next));
  host_.sizeChanged();
}

void AgentSessionsModel::refreshAgentHooks() {
  // The repair comes before isInstalled so that the flags describe the repaired hooks; its own
  // result is ignored because the next line reads the outcome.
  if (hooks_.needsRepair()) (void)hooks_.install();
  const bool installed = hooks_.isInstalled();
  const bool changedInstall = installed != hooksInstalled_;
  hooksInstalled_ = installed;
  // A free status line is taken without asking; someone else's only when
  // the user accepts the offer.
  if (installed && host_.preferenceFlag("agentUsage")) {
    const AgentStatusLine line(home_);
    if (line.state().owner == StatusLineOwner::free) (void)line.install(false);
  }
  const bool pending = installed && codexTrustNeeded(hooks_);
  if (changedInstall) notify();
  // Everything below runs only when the pending flag flips. This also ends the loop in which a
  // verification calls this method again.
  if (pending == codexTrustPending_) return;
  codexTrustPending_ = pending;
  host_.sizeChanged();
  notify();
  if (preferencesChanged) preferencesChanged();
  if (pending) verifyCodexTrustIfDue();
}

bool AgentSessionsModel::codexTrustMarkerExists() const {
  return QFileInfo::exists(home_ + "/.zarp-island/codex-trusted");
}

void AgentSessionsModel::verifyCodexTrustIfDue() {
  if (codexAuthorizing_ || codexVerifying_) return;
  const QDateTime at = now();
  // Counted from the start of the last check, so a failed one waits as well: a call 120 seconds
  // later is still skipped, one 121 seconds later goes ahead.
  if (codexVerifiedAt_.isValid() && codexVerifiedAt_.secsTo(at) <= kVerifyEverySeconds) return;
  codexVerifying_ = true;
  codexVerifiedAt_ = at;
  // The worker gets copies of the home path and the finder and never touches the model; the
  // model's fields change only in the second lambda, on the main thread.
  offMain(
      codex_,
      [home = hooks_.home(), find = findCodexProgram] {
        const std::optional<QString> program = find ? find(home) : std::nullopt;
        if (!program) return false;
        const Result<bool> trusted = verifyCodexTrust(*program, home, kCodexTimeout);
        // A check that fails counts as not trusted, which leaves the flags as they are.
        return trusted.ok() && *trusted;
      },
      [](AgentSessionsModel& model, bool trusted) {
        model.codexVerifying_ = false;
        if (trusted) model.refreshAgentHooks();
      });
}

void AgentSessionsModel::authorizeCodexHooks() {
  if (codexAuthorizing_) return;
  codexAuthorizing_ = true;
  codexTrustFailed_ = false;
  codexOwnError_.clear();
  host_.sizeChanged();
  notify();
  if (preferencesChanged) preferencesChanged();
  // The worker's result has three forms: none means success, an empty string is a failure without
  // words from Codex, and any other text is Codex's own error.
  offMain(
      codex_,
      [home = hooks_.home(), find = findCodexProgram]() -> std::optional<QString> {
        const std::optional<QString> program = find ? find(home) : std::nullopt;
        if (!program) return QString();
        const Result<int> trusted = trustCodexHooks(*program, home, kCodexTimeout);
        if (trusted.ok()) return std::nullopt;
        // Only Codex's own words are worth showing; ours say "by hand".
        return trusted.failure_kind() == codex_trust_errors::kCodexReported ? QString::fromStdString(trusted.error())
                                                                            : QString();
      },
      [](AgentSessionsModel& model, const std::optional<QString>& failure) {
        // Cleared before the refresh, because verifyCodexTrustIfDue returns at once while an
        // authorisation is marked as running.
        model.codexAuthorizing_ = false;
        model.codexTrustFailed_ = failure.has_value();
        model.codexOwnError_ = failure.value_or(QString());
        model.refreshAgentHooks();
        // Repeated here because the refresh returns early when the pending flag did not change, as
        // after a failed run, and the new failure state would go unreported.
        model.host_.sizeChanged();
        model.notify();
        if (model.preferencesChanged) model.preferencesChanged();
      });
}

Json AgentSessionsModel::agentIntegrationState() const {
  Json state = Json::object();
  state["agentHooks"] = hooksInstalled_;
  if (!hookError_.isEmpty()) state["agentHookError"] = hookError_.toStdString();
  if (hooksInstalled_) {
    Json sources = Json::array();
    for (const QString& source : hooks_.installedSources()) sources.push_back(source.toStdString());
    state["agentSources"] = std::move(sources);
    // The key is present only while trust is pending, and the first match wins: after a failed run
    // with the marker file present, the state is "failed", not "lapsed".
    if (codexTrustPending_)
      state["agentCodexTrust"] = codexAuthorizing_          ? "authorizing"
                                 : codexTrustFailed_        ? "failed"
                                 : codexTrustMarkerExists() ? "lapsed"
                                                            : "pending";
    state["agentStatusLine"] = statusLineStateName(AgentStatusLine(home_).state()).toStdString();
  }
  // Outside the hooks check, so remote hosts are reported even with the local integration off.
  if (remote_ && !remote_->status().empty()) state["agentRemote"] = remote_->statusObject();
  return state;
}

}  // namespace zarp::native_island
