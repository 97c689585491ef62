// What the agents tab and its rows do to the model: clicks that open, close
// and jump, the last-visited mark and the manual order (both remembered in
// the settings file), archiving and hiding, the counts of the footers and
// the height the island reserves for the tab.
#include "agents/hub/agent_sessions_model.h"
#include "agents/panel/row_texts.h"
#include "agents/session/session_view_rules.h"
#include "agents/sessions/display_text.h"
#include "model/settings_store.h"

namespace zarp::native_island {

namespace {

constexpr qint64 kClickAfterDragMs = 300;
constexpr qsizetype kManualOrderKept = 200;
constexpr double kMaxAgentListHeight = 512;

}  // namespace

void AgentSessionsModel::handleAgentRowClick(const QString& id, int clickCount) {
  if (rowDragEnded_.isValid() && rowDragEnded_.msecsTo(now()) < kClickAfterDragMs) return;
  setAgentLastVisited(id);
  if (clickCount < 2) {
    rowClick_ = id;
    toggleAgentDetail(id);
    return;
  }
  if (!rowClick_) return;
  const QString first = *rowClick_;
  auto found = agents_.find(first);
  if (found == agents_.end()) return;
  rowClick_.reset();
  toggleAgentDetail(first);
  markSessionSeen(first);
  host_.jumpToSession(found->second);
  host_.collapseIsland();
}

void AgentSessionsModel::toggleAgentDetail(const QString& id) {
  if (detail_ == id) {
    detail_.reset();
    listFrozen_.reset();
    composerFocus_.reset();
  } else {
    openAgentDetail(id);
    composerFocus_ = id;
  }
  host_.sizeChanged();
  notify();
}

void AgentSessionsModel::openAgentDetail(const QString& id) {
  setAgentLastVisited(id);
  markSessionSeen(id);
  listFrozen_ = sessionIds(displayed());
  detail_ = id;
  notify();
}

void AgentSessionsModel::openAgentSession(const QString& id) {
  auto found = agents_.find(id);
  if (found == agents_.end()) return;
  setAgentLastVisited(id);
  markSessionSeen(id);
  host_.jumpToSession(found->second);
  host_.collapseIsland();
}

void AgentSessionsModel::setAgentLastVisited(const QString& id) {
  if (lastVisited_ == id) return;
  lastVisited_ = id;
  if (store_) store_->write("ZarpIsland.agentLastVisited.v1", id.toStdString());
  notify();
}

void AgentSessionsModel::setAgentManualOrder(const QStringList& ids) {
  rowDragEnded_ = now();
  manualOrder_ = ids.mid(0, kManualOrderKept);
  listFrozen_ = ids;
  if (store_) {
    Json stored = Json::array();
    for (const QString& id : manualOrder_) stored.push_back(id.toStdString());
    store_->write("ZarpIsland.agentManualOrder.v1", dump_json(stored));
  }
  notify();
}

void AgentSessionsModel::archiveSession(const QString& id) {
  archived_[id] = now();
  if (detail_ == id) {
    detail_.reset();
    listFrozen_.reset();
  }
  host_.sizeChanged();
  notify();
}

void AgentSessionsModel::restoreArchived() {
  archived_.clear();
  host_.sizeChanged();
  notify();
}

void AgentSessionsModel::hideSession(const QString& id) {
  auto found = agents_.find(id);
  if (found == agents_.end()) return;
  AgentSession next = found->second;
  next.hidden = true;
  // Hidden, it is neither archived nor open nor announced as done.
  archived_.remove(id);
  if (detail_ == id) {
    detail_.reset();
    listFrozen_.reset();
    composerFocus_.reset();
  }
  if (doneReveal_ == id) doneReveal_.reset();
  storeSession(next);
  host_.sizeChanged();
}

void AgentSessionsModel::clearHiddenFlags() {
  AgentSessionMap next = agents_;
  for (auto& [id, session] : next)
    if (session.hidden == true) session.hidden.reset();
  setAgents(std::move(next));
  host_.sizeChanged();
}

void AgentSessionsModel::addHiddenRule(const QString& text, bool prompt) {
  // The rule lists are kept as their trimmed, non-empty lines.
  constexpr qsizetype kMaxRulesLength = 2000;
  QString dirs = host_.preferenceText("agentHiddenDirs"), prompts = host_.preferenceText("agentHiddenPrompts");
  QString& rules = prompt ? prompts : dirs;
  QStringList lines = nonEmptyLines(rules);
  if (text.isEmpty() || lines.contains(text)) return;
  lines.append(text);
  const QString joined = lines.join('\n');
  if (joined.size() > kMaxRulesLength) return;
  rules = joined;
  host_.setHiddenRules(dirs, prompts);
  // The open session, hidden by the new rule, closes.
  if (detail_)
    if (auto open = agents_.find(*detail_); open != agents_.end() && isHiddenByRules(open->second, dirs, prompts)) {
      detail_.reset();
      listFrozen_.reset();
    }
  host_.sizeChanged();
  notify();
}

void AgentSessionsModel::removeHideRule(const QString& rule, bool prompt) {
  QString dirs = host_.preferenceText("agentHiddenDirs"), prompts = host_.preferenceText("agentHiddenPrompts");
  QString& rules = prompt ? prompts : dirs;
  QStringList lines = nonEmptyLines(rules);
  lines.removeAll(rule);
  rules = lines.join('\n');
  host_.setHiddenRules(dirs, prompts);
  host_.sizeChanged();
  notify();
}

void AgentSessionsModel::restoreAllHidden() {
  host_.setHiddenRules({}, {});
  clearHiddenFlags();
  notify();
}

void AgentSessionsModel::setListFrozen(std::optional<QStringList> order) {
  if (listFrozen_ == order) return;
  listFrozen_ = std::move(order);
  notify();
}

void AgentSessionsModel::showAll() {
  attentionOnly_ = false;
  host_.sizeChanged();
  notify();
}

void AgentSessionsModel::clearDetail() {
  detail_.reset();
  listFrozen_.reset();
  host_.sizeChanged();
  notify();
}

QList<AgentSession> AgentSessionsModel::attentionSessions() const {
  QList<AgentSession> out;
  // A standalone card belongs to a session that is not listed, so every
  // listed session waiting for the user counts.
  for (const AgentSession& session : listed())
    if (agentStatusNeedsAttention(session.status)) out.append(session);
  return out;
}

bool AgentSessionsModel::showsAttentionList() const {
  if (!attentionOnly_) return false;
  return !requests_.empty() || !attentionSessions().isEmpty() || (doneReveal_ && agents_.count(*doneReveal_));
}

int AgentSessionsModel::archivedSessionCount() const {
  int count = 0;
  for (auto it = archived_.begin(); it != archived_.end(); ++it)
    if (agents_.count(it.key())) ++count;
  return count;
}

int AgentSessionsModel::hiddenSessionCount() const {
  int count = 0;
  const QString dirs = host_.preferenceText("agentHiddenDirs"), prompts = host_.preferenceText("agentHiddenPrompts");
  for (const auto& [id, session] : agents_)
    if (isHiddenByRules(session, dirs, prompts)) ++count;
  return count;
}

int AgentSessionsModel::hiddenFlagCount() const {
  int count = 0;
  for (const auto& [id, session] : agents_)
    if (session.hidden == true) ++count;
  return count;
}

bool AgentSessionsModel::hasHiddenSessionsOrRules() const {
  return hiddenSessionCount() != 0 || !nonEmptyLines(host_.preferenceText("agentHiddenDirs")).isEmpty() ||
         !nonEmptyLines(host_.preferenceText("agentHiddenPrompts")).isEmpty();
}

QList<AgentSession> AgentSessionsModel::sessionsBeforeDetail(const QString& id) const {
  QList<AgentSession> before;
  for (const AgentSession& session : displayed()) {
    if (session.id == id) return before;
    before.append(session);
  }
  return {};
}

std::vector<AgentPendingRequest> AgentSessionsModel::standaloneRequests() const {
  QSet<QString> listedIds;
  for (const AgentSession& session : displayed()) listedIds.insert(session.id);
  std::vector<AgentPendingRequest> out;
  for (AgentPendingRequest& request : sortedRequests())
    if (!listedIds.contains(request.sessionId)) out.push_back(std::move(request));
  return out;
}

namespace {

// The options of a question card's first question: 38 points each, 51 with
// a detail line.
double firstQuestionOptionsHeight(const QList<AgentQuestion>& questions) {
  double sum = 0;
  for (const AgentQuestionOption& option : questions.front().options) sum += option.detail.isEmpty() ? 38 : 51;
  return sum;
}

// A card above the list, of a request whose session is not listed.
double standaloneCardHeight(const AgentPendingRequest& request) {
  if (requestKind(request.tool) != AgentRequestKind::question) return 170;
  const QList<AgentQuestion> questions = requestQuestions(request.input);
  return questions.isEmpty() ? 170 : 168 + firstQuestionOptionsHeight(questions);
}

// A card inside the open session's view, with the space after it.
double inlineCardHeight(const AgentPendingRequest& request) {
  if (requestKind(request.tool) != AgentRequestKind::question) return 120 + 8;
  const QList<AgentQuestion> questions = requestQuestions(request.input);
  return questions.isEmpty() ? 120 + 8 : 118 + firstQuestionOptionsHeight(questions) + 8;
}

// The Codex question card of the open session: its title, then each item's
// wrapped text and its options.
double codexQuestionHeight(const std::optional<AgentCodexQuestion>& question) {
  if (!question) return 0;
  double height = 70;
  for (const AgentCodexQuestionItem& item : question->items) {
    height += 18 * static_cast<double>(item.text.size() / 65 + 1) + 8;
    for (const AgentCodexQuestionOption& option : item.options) height += option.detail.isEmpty() ? 34 : 48;
  }
  return height;
}

}  // namespace

double AgentSessionsModel::agentPanelHeight(double composerHeight) const {
  if (!hooksInstalled_) return 110;
  auto listHeight = [](const QList<AgentSession>& sessions) {
    double sum = 0;
    for (const AgentSession& session : sessions) sum += agentPanelRowHeight(session) + 2;
    return sum;
  };
  // The cards block: the launcher's composer, then a card for each request
  // whose session is not listed; the banners under the layout after them.
  double standalone = 0;
  for (const AgentPendingRequest& request : standaloneRequests()) standalone += standaloneCardHeight(request);
  const double cards = (composerHeight > 0 ? composerHeight + 8 : 0) + std::min(standalone, kMaxStandaloneCardsHeight);
  const double banners = cards + (codexTrustPending_ ? 84 : 0) + (statusLineOfferCommand() ? 84 : 0);
  if (doneReveal_ && agents_.count(*doneReveal_) && showsAttentionList()) {
    const QList<AgentSession> attention = attentionSessions();
    const AgentSession& done = agents_.at(*doneReveal_);
    const bool listed =
        std::any_of(attention.begin(), attention.end(), [&](const AgentSession& s) { return s.id == done.id; });
    return banners + listHeight(attention) + (listed ? 0 : doneCardHeight(done, agentPanelRowHeight(done)) + 2) + 26;
  }
  if (detail_ && agents_.count(*detail_)) {
    const AgentSession& session = agents_.at(*detail_);
    double inlineCards = 0;
    for (const AgentPendingRequest& request : sortedRequests())
      if (request.sessionId == session.id) inlineCards += inlineCardHeight(request);
    // The row, the summary line, the running subagents (at most four), the
    // transcript, the Codex question, the composer and the note; the
    // view's measured height replaces this estimate once it is drawn.
    const qsizetype subagents = std::min<qsizetype>(runningSubagents(session).size(), 4);
    const double view = 20 + 8 + (subagents ? subagents * 14 + (subagents - 1) * 2 + 8 : 0) + 260 + 8 + 32 + 4 +
                        codexQuestionHeight(session.codexQuestion);
    return inlineCards + listHeight(sessionsBeforeDetail(*detail_)) + agentPanelRowHeight(session) + 2 + view + 26 +
           banners;
  }
  if (showsAttentionList()) return banners + listHeight(attentionSessions()) + 26;
  const bool archivedFooter = archivedSessionCount() != 0, hiddenFooter = hasHiddenSessionsOrRules();
  const double available = kMaxAgentListHeight - cards - (archivedFooter ? 26 : 0) - (hiddenFooter ? 26 : 0);
  const QList<AgentSession> sessions = listed();
  const double list = sessions.isEmpty() ? 64 : std::min(listHeight(sessions), std::max(available, 110.0));
  return banners + list + (archivedFooter ? 26 : 0) + (hiddenFooter ? 26 : 0);
}

}  // namespace zarp::native_island
