/*
 * Runs the background work around the agent sessions: it reads Claude and Codex quotas, sends
 * notices and pushes, times working spans and keeps the usage book. Slow work runs in workers_ and
 * hands its result back to the main thread, where members are changed. Hook events enter at
 * routeHookEvent, status lines at handleStatusLine, and minuteTick drives what depends on the
 * clock. Session edits copy the map from sessions_, change one entry and return the map through
 * setAgents. start loads the book before the first quota reads; stop writes out a pending save.
 */
#include "agents/services/agent_services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include "agents/main_queue.h"

#include <algorithm>
#include <cmath>

#include "agents/hub/agent_sessions_model.h"
#include "agents/panel/row_texts.h"
#include "agents/services/daily_summary.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "agents/sessions/session_rules.h"
#include "agents/usage/usage_texts.h"
#include "shared/ages.h"
#include "shared/language.h"
#include "zarp/net/http.h"

namespace zarp::native_island {

namespace {

constexpr int kBookSaveDelayMs = 2000;
// In seconds: the least gap between two Claude usage reads, the shorter gap for a forced read, and
// the gap between two login renewals.
constexpr double kRegularSpacing = 300, kForcedSpacing = 60, kRenewSpacing = 1800;
constexpr double kAlertThreshold = 90;

// A start value for "not yet happened", in the year 1870: the first spacing tests pass and no
// pause is in force.
const QDateTime& distantPast() {
  static const QDateTime past = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(-100);
  return past;
}

double secondsBetween(const QDateTime& from, const QDateTime& to) {
  return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

}  // namespace

AgentServices::AgentServices(QString home, AgentIslandHost& host, AgentSessionsModel* sessions, QObject* parent)
    : QObject(parent),
      claudeSource(defaultClaudeUsageSource()),
      claudeUsageLast(distantPast()),
      claudeUsageBlocked(distantPast()),
      claudeLoginRenewed(distantPast()),
      home_(std::move(home)),
      host_(host),
      sessions_(sessions) {
  bookSave_.setSingleShot(true);
  bookSave_.setInterval(kBookSaveDelayMs);
  // Prunes and saves a copy, so the book in memory keeps its older days until it is loaded again.
  connect(&bookSave_, &QTimer::timeout, this, [this] {
    AgentUsageBook copy = book_;
    pruneUsageBook(copy, now());
    saveUsageBook(copy, bookPath());
  });
  minute_.setInterval(60 * 1000);
  connect(&minute_, &QTimer::timeout, this, &AgentServices::minuteTick);
  // Two jobs run at once and further ones queue, so slow requests can hold back later pushes and
  // notices.
  workers_.setMaxThreadCount(2);
}

// Running jobs are waited for because notifyUnlessLooking gives its job a plain pointer to the
// host. The host must therefore outlive this object.
AgentServices::~AgentServices() {
  stop();
  workers_.waitForDone();
}

// Can be called again after stop. The book is read from disk once per object, since a second load
// would replace what has been counted in memory. The saved Claude quota is published first, which
// gives the meters something to show before a fresh read arrives.
void AgentServices::start() {
  if (preview || started_) return;
  started_ = true;
  if (!bookLoaded_) {
    book_ = loadUsageBook(bookPath(), now()).book;
    bookLoaded_ = true;
    AgentUsageState next = usage_;
    next.claude = book_.claude ? std::optional(rolled(*book_.claude, now())) : std::nullopt;
    publish(std::move(next));
  }
  refreshCodexUsage();
  refreshClaudeUsage(false, now());
  minute_.start();
}

// Jobs already handed to workers_ are not cancelled here and may still report back.
void AgentServices::stop() {
  minute_.stop();
  flushBookSave();
  started_ = false;
}

// The way by which usage_ is replaced in this file: callers change a copy and pass it in. An equal
// state emits nothing, so the minute tick can publish freely.
void AgentServices::publish(AgentUsageState next) {
  if (next == usage_) return;
  usage_ = std::move(next);
  emit changed();
}

// --- Claude -----------------------------------------------------------------------

void AgentServices::refreshClaudeUsage(bool force, const QDateTime& at) {
  // Forcing shortens the gap from 300 to 60 seconds but does not lift a pause set in
  // claudeUsageBlocked, nor the two preferences. The gap counts from the last attempt, as
  // claudeUsageLast is set before the job runs, so a failed read is not repeated at once.
  if (!host_.preferenceFlag("agentUsage") || !host_.preferenceFlag("agentUsageSignIn") || preview || claudeBusy_ ||
      at < claudeUsageBlocked || secondsBetween(claudeUsageLast, at) < (force ? kForcedSpacing : kRegularSpacing))
    return;
  claudeBusy_ = true;
  claudeUsageLast = at;
  const bool renewAllowed = secondsBetween(claudeLoginRenewed, at) >= kRenewSpacing;
  QPointer<AgentServices> self(this);
  workers_.start([self, home = home_, renewAllowed, source = claudeSource] {
    // The time is taken on the worker when this callback runs, and stored on the main thread. The
    // 1800 seconds thus count from the renewal and not from its delivery.
    const auto renewing = [self, &source] {
      const QDateTime started = source.now();
      onMain(self, [started](AgentServices& services) { services.claudeLoginRenewed = started; });
    };
    AgentClaudeUsageResult result = fetchClaudeUsage(home, renewAllowed, source, renewing);
    onMain(self, [result = std::move(result)](AgentServices& services) {
      // Cleared for each kind of result, also for those without a branch below. Left set, it would
      // keep later reads from starting.
      services.claudeBusy_ = false;
      if (const auto* quota = std::get_if<AgentQuota>(&result)) services.applyClaudeQuota(*quota);
      else if (const auto* retry = std::get_if<AgentUsageRetryAfter>(&result))
        services.claudeUsageBlocked = usagePauseEnd(services.now(), retry->seconds);
      else if (const auto* key = std::get_if<AgentUsageOnApiKey>(&result)) services.applyClaudeApiKey(key->source);
    });
  });
}

// Takes quotas from the usage read and from the status line. The windows are compared before
// publish, which overwrites the old ones. Equal windows still refresh the published quota and the
// book in memory, but cause neither a save nor an alert check.
void AgentServices::applyClaudeQuota(const AgentQuota& quota) {
  const bool unchanged = usage_.claude && usage_.claude->windows == quota.windows;
  AgentUsageState next = usage_;
  next.claude = quota;
  next.claudeApiKey.reset();
  book_.claude = quota;
  publish(std::move(next));
  if (unchanged) return;
  scheduleBookSave();
  checkQuotaAlerts(quota);
}

// A quota read while the person still had a subscription no longer applies;
// the book keeps it.
void AgentServices::applyClaudeApiKey(const QString& source) {
  AgentUsageState next = usage_;
  next.claude.reset();
  next.claudeApiKey = source;
  publish(std::move(next));
}

// --- Codex ------------------------------------------------------------------------

void AgentServices::refreshCodexUsage() {
  // Without a .codex folder in the home directory there is nothing to read, and no job is started.
  if (preview || !QFileInfo(home_ + "/.codex").isDir()) return;
  QPointer<AgentServices> self(this);
  // The clock is copied into the job because it is called on the worker. If a step finds nothing,
  // the job ends and the last published quota stays.
  workers_.start([self, home = home_, clock = now] {
    const auto file = newestCodexSession(home, clock());
    if (!file) return;
    const auto limits = readCodexRateLimits(*file);
    if (!limits) return;
    const auto quota = codexQuotaFromRateLimits(*limits, clock());
    if (!quota) return;
    onMain(self, [quota = *quota](AgentServices& services) { services.applyCodexQuota(quota); });
  });
}

void AgentServices::applyCodexQuota(const AgentQuota& quota) {
  if (usage_.codex && usage_.codex->windows == quota.windows) return;
  AgentUsageState next = usage_;
  next.codex = quota;
  publish(std::move(next));
  checkQuotaAlerts(quota);
}

// --- alerts -----------------------------------------------------------------------

void AgentServices::checkQuotaAlerts(const AgentQuota& quota) {
  const bool english = islandEnglish();
  for (const AgentQuotaWindow& window : quota.windows) {
    // The negated form also skips a value that is not a number. 90 alerts, 89.9 does not.
    if (!(window.used >= kAlertThreshold)) continue;
    const long long reset = window.resets ? window.resets->toMSecsSinceEpoch() / 1000 : 0;
    const QString key = quota.source + "-" + window.label + "-" + QString::number(reset);
    if (quotaAlerts_.contains(key)) continue;
    quotaAlerts_.insert(key);
    const QString name = sourceProductName(quota.source);
    const QString title = quotaWindowTitle(window.label, english);
    // Cut, not rounded: 94.7 is shown as 94, so 99.6 does not read as a full 100.
    const QString used = QString::number(static_cast<long long>(std::trunc(window.used)));
    const QString body = english ? name + " has used " + used + "% of its " + title + " limit"
                                 : name + " " + title + "额度已用 " + used + "%";
    const QString heading = english ? "Usage limit almost reached" : "额度快用完了";
    sendAgentNotify(heading, body, std::nullopt);
    sendPush(heading, body);
  }
}

void AgentServices::sendAgentNotify(const QString& title, const QString& body, const std::optional<QString>& session) {
  if (preview || !host_.preferenceFlag("agentNotify")) return;
  host_.sendToCore(Json{{"action", "agent-notify"},
                        {"title", title.toStdString()},
                        {"body", singleLine(body, 240).toStdString()},
                        {"session", session.value_or(QString()).toStdString()}});
}

// --- the minute and the meters ------------------------------------------------------------

void AgentServices::minuteTick() {
  const QDateTime at = now();
  AgentUsageState next = usage_;
  if (next.claude) next.claude = rolled(*next.claude, at);
  if (next.codex) next.codex = rolled(*next.codex, at);
  publish(std::move(next));
  refreshCodexUsage();
  refreshClaudeUsage(false, at);
  if (refreshKeepAwake) refreshKeepAwake();
  postDailySummary(at, false);
}

// The inputs hold pointers into book_ and to the local map, so they are valid only during this
// call. A day without statistics leaves `day` unset, and the lookup does not create an entry for
// it.
std::optional<QString> AgentServices::dailySummaryText(const QDateTime& date) const {
  DailySummaryInputs in;
  const auto day = book_.days.constFind(dayKey(date));
  if (day != book_.days.cend()) in.day = &day.value();
  AgentSessionMap live;
  if (sessions_) live = sessions_->agents();
  in.sessions = &live;
  in.home = home_;
  in.taskTitle = [this](const QString& id) -> std::optional<QString> {
    if (auto task = host_.taskInfo(id)) return task->title;
    return std::nullopt;
  };
  in.english = islandEnglish();
  return ::zarp::native_island::dailySummaryText(in);
}

// Forcing skips the preference, the time of day and the once-a-day test, but a forced summary
// still marks its day, so the timed one does not follow it.
void AgentServices::postDailySummary(const QDateTime& date, bool force) {
  if (!force && !host_.preferenceFlag("agentDailySummary")) return;
  const QString key = dayKey(date);
  if (!force) {
    const QTime local = date.toLocalTime().time();
    // Compared as minutes since local midnight: 21:30 is 21 * 60 + 30 = 1290.
    if (local.hour() * 60 + local.minute() < kDailySummaryMinute) return;
    const auto day = book_.days.constFind(key);
    if (day == book_.days.cend() || day->summarized) return;
  }
  const auto digest = dailySummaryText(date);
  if (!digest || preview) return;
  // The digest's first line becomes the text and the rest the detail. Of three lines, the second
  // and third go into the detail; a single line leaves it empty.
  const qsizetype cut = digest->indexOf('\n');
  Json payload{{"text", (cut < 0 ? *digest : digest->left(cut)).toStdString()},
               {"detail", (cut < 0 ? QString() : digest->mid(cut + 1)).toStdString()},
               {"startMs", static_cast<double>(date.toMSecsSinceEpoch())},
               {"mode", ("summary-" + key).toStdString()}};
  // Marked only when handed over: a digest the channel dropped (no
  // workspace yet) is tried again at the next tick.
  if (!host_.sendBackgroundRequest("agent-log", std::move(payload), nullptr)) return;
  book_.days[key].summarized = true;
  scheduleBookSave();
}

QList<AgentQuota> AgentServices::detailQuotas() const {
  if (!host_.preferenceFlag("agentUsage")) return {};
  QList<AgentQuota> quotas = meterQuotas(usage_, now());
  // Claude on an API key: a meter without windows, whose texts say why.
  if (usage_.claudeApiKey && !usage_.claude) quotas.prepend(AgentQuota{"claude", {}, now()});
  return quotas;
}

QList<AgentQuota> AgentServices::visibleMeterQuotas(bool metersShown) const {
  if (host_.preferenceText("agentUsageMeters") != "always" && !metersShown) return {};
  return detailQuotas();
}

// Picks the quota closest to its limit, each judged by its fullest window. With one at 85 percent
// and another at 93, about 0.15 and 0.07 are left, so the second wins. Quotas with more than a
// fifth left don't count, and on a tie the earlier one stays.
std::optional<AgentQuota> AgentServices::quotaMeterItem() const {
  std::optional<AgentQuota> best;
  double bestLeft = 0;
  for (const AgentQuota& quota : detailQuotas()) {
    double most = 0;
    for (const AgentQuotaWindow& w : quota.windows) most = std::max(most, w.used);
    const double left = 1 - most / 100;
    if (!(left <= 0.2)) continue;
    // Use above 100 percent would give a negative rest; it counts as nothing left.
    const double clamped = std::clamp(left, 0.0, 1.0);
    if (!best || clamped < bestLeft) {
      best = quota;
      bestLeft = clamped;
    }
  }
  return best;
}

// Asking for the open source closes it, another one replaces it. The change is announced before
// the forced Claude read, so the detail opens with the figures at hand and is updated when the
// answer comes.
void AgentServices::toggleQuotaDetail(const QString& source) {
  if (quotaDetail_ == source) quotaDetail_.reset();
  else quotaDetail_ = source;
  emit changed();
  if (quotaDetail_ == QString("claude")) refreshClaudeUsage(true, now());
}

void AgentServices::clearQuotaDetail() {
  if (!quotaDetail_) return;
  quotaDetail_.reset();
  emit changed();
}

// --- the book ----------------------------------------------------------------------

void AgentServices::scheduleBookSave() {
  if (preview) return;
  // Starting a running timer begins its interval anew, so a burst of changes ends in one save, two
  // seconds after the last of them.
  bookSave_.start();
}

// The preference is read for each push, so a new address applies from the next one. The job holds
// a copy of the request and does not touch this object; its outcome is dropped, and a failed push
// is not repeated.
void AgentServices::sendPush(const QString& title, const QString& body) {
  if (preview) return;
  const auto address = agentPushAddress(host_.preferenceText("agentBark"));
  if (!address) return;
  net::Request request;
  request.method = "POST";
  request.url = *address;
  request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  request.body = agentPushBody(title, body, ZARP_ISLAND_PUSH_ICON);
  request.total_timeout = std::chrono::seconds(10);
  request.connect_timeout = std::chrono::seconds(10);
  request.max_redirects = 0;  // the text goes to the address the user gave, nowhere else
  request.body_limit = 64 * 1024;
  workers_.start([request] { (void)net::send(request); });
}

void AgentServices::pushAgentAlert(const AgentSession& session, AgentAlertKind kind) {
  if (session.isOwnAssistantSession()) return;
  const AgentAlertText text = agentAlertText(session, kind, home_, islandEnglish());
  sendPush(text.title, text.body);
}

// The probe is taken on the calling thread and evaluated on a worker. No answer counts as not
// looking, so in doubt the notice is sent. Sending goes back to the main thread, where `self` is
// tested and sendAgentNotify reads the preference again, as it may have changed meanwhile.
void AgentServices::notifyUnlessLooking(const AgentSession& session, const QString& title, const QString& body) {
  if (!host_.preferenceFlag("agentNotify") || preview) return;
  const AgentFrontProbe probe = host_.frontProbe(session);
  QPointer<AgentServices> self(this);
  const QString id = session.id;
  AgentIslandHost* host = &host_;
  workers_.start([self, host, probe, id, title, body] {
    const bool looking = host->sessionInFront(probe).value_or(false);
    if (looking) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id, title, body] {
          if (self) self->sendAgentNotify(title, body, id);
        },
        Qt::QueuedConnection);
  });
}

// Writes at once what the timer would have written later. With no save pending the file is left
// alone.
void AgentServices::flushBookSave() {
  if (!bookSave_.isActive()) return;
  bookSave_.stop();
  AgentUsageBook copy = book_;
  pruneUsageBook(copy, now());
  saveUsageBook(copy, bookPath());
}

// --- hook events and work spans ----------------------------------------------------------

void AgentServices::routeHookEvent(const QString& event, const std::optional<AgentSession>& before,
                                   const AgentSession& after) {
  // `before` is the session ahead of the event and may be missing; `after` is the session with the
  // event applied. Most choices below compare the two, while the span methods look up the stored
  // session by its id.
  const QDateTime at = now();
  const bool own = after.isOwnAssistantSession();
  const bool hidden = sessions_ && isHiddenByRules(after, host_.preferenceText("agentHiddenDirs"),
                                                   host_.preferenceText("agentHiddenPrompts"));
  const bool quietSounds = hidden || !host_.preferenceFlag("enabled");
  const bool wasBusy = before && agentStatusIsWorking(before->status);
  // Later events that carry the same danger text stay quiet; a different text alerts again.
  // quietSounds holds back this whole block, including the push and the reveal.
  if (after.danger && (!before || before->danger != after.danger) && !quietSounds) {
    host_.playAgentSound("danger", "danger");
    pushAgentAlert(after, AgentAlertKind::danger);
    if (sessions_) sessions_->revealDangerSession(after);
  }
  if (event == "UserPromptSubmit") {
    if (!own) {
      if (sessions_) sessions_->markSessionSeen(after.id);
      // Before the hidden test, so a hidden session's time is counted too. A prompt sent while the
      // session works plays no second start sound.
      openTurnSpan(after.id, at);
      if (!hidden && !wasBusy) host_.playAgentSound("start", "");  // silent without the user's own file
    }
  } else if (event == "Stop" || event == "StopFailure") {
    // The last non-empty part of the path, so a closing slash makes no difference. The run "7"
    // matches the folder "zarp-calendar-agent-7". The run is forgotten at the match, so a further
    // stop in that folder takes the ordinary branch.
    const QString folder = after.cwd.section('/', -1, -1, QString::SectionSkipEmpty);
    if (morningBriefRun && !morningBriefRun->isEmpty() && folder == "zarp-calendar-agent-" + *morningBriefRun) {
      morningBriefRun.reset();
      host_.playAgentSound(event == "Stop" ? "done" : "failed", event == "Stop" ? "done" : "failed");
      // The brief is read on its card, marked unread until then; its sound
      // has played already.
      if (sessions_ && !hidden) sessions_->handleTurnEnded(after, std::nullopt);
    } else if (!own) {
      recordTurn(after.id, at);
      if (!hidden) {
        // Pushes, notices and the failed turn's sound; the finished turn's
        // sound plays with the done card, after the look at the user's front
        // window.
        finishTurnAlerts(event, before, after, at);
        offerStepCompletion(after.id);
        // A stop with no work or question before it shows no card. A failed turn passes no sound,
        // as finishTurnAlerts has played it.
        if (sessions_ && (wasBusy || (before && agentStatusNeedsAttention(before->status))))
          sessions_->handleTurnEnded(after, event == "Stop" ? std::optional<QString>("done") : std::nullopt);
      }
    }
  } else if (event == "SessionEnd") {
    // recordTurn ignores a span that is already closed, so a session that stops and then ends is
    // counted once.
    recordTurn(after.id, at);
    // A session that ends while it worked, waited or asked shows its card.
    const bool wasActive = wasBusy || (before && agentStatusNeedsAttention(before->status));
    if (sessions_ && wasActive && !own && !hidden) sessions_->handleTurnEnded(after, QString("done"), false, true);
  } else if (event == "PreToolUse" || event == "PostToolUse" || event == "PostToolUseFailure" ||
             event == "ToolActivity" || event == "SubagentStart" || event == "SubagentStop") {
    if (!own && (!after.spanStart || after.spanEnd)) {
      // The session in the map may already differ from `after`; the span
      // test reads the stored one.
      openTurnSpan(after.id, at);
    }
  }
  // Runs after each event, whichever branch was taken, so the awake decision sees the new state
  // without waiting for the minute.
  if (refreshKeepAwake) refreshKeepAwake();
}

// A failure alerts whatever came before it and however short the turn was. A finished turn needs
// earlier activity and at least 20 whole seconds: 19.9 counts as 19 and sends nothing. An unknown
// start counts as 0 seconds, so that turn is not announced either.
void AgentServices::finishTurnAlerts(const QString& event, const std::optional<AgentSession>& before,
                                     const AgentSession& after, const QDateTime& at) {
  const bool english = islandEnglish();
  const bool wasBusy = before && (agentStatusIsWorking(before->status) || agentStatusNeedsAttention(before->status));
  const qint64 elapsed = before && before->turnStarted ? before->turnStarted->secsTo(at) : 0;
  const QString title = sessionDisplayTitle(after, home_);
  if (event == "StopFailure") {
    host_.playAgentSound("failed", "");
    pushAgentAlert(after, AgentAlertKind::failed);
    notifyUnlessLooking(after, title + (english ? " failed" : " 出错了"), after.detail);
    return;
  }
  if (!wasBusy) return;
  if (elapsed >= 20) {
    notifyUnlessLooking(after, title + (english ? " finished" : " 做完了"), finishedTurnBody(after, english));
    pushAgentAlert(after, AgentAlertKind::done);
  }
  if (!sessions_) host_.playAgentSound("done", "done");
}

// Sets the prompt that confirmStepTask reads later. No value means no prompt, an empty string
// offers the task itself, and other text is the id of its first listed step. A session without a
// task, or with one already done, is left as it is.
void AgentServices::offerStepCompletion(const QString& id) {
  if (!sessions_) return;
  AgentSessionMap agents = sessions_->agents();
  const auto found = agents.find(id);
  if (found == agents.end() || !found->second.taskId) return;
  const auto task = host_.taskInfo(*found->second.taskId);
  if (!task || task->done) return;
  found->second.stepPrompt = task->stepIds.isEmpty() ? QString() : task->stepIds.first();
  sessions_->setAgents(std::move(agents));
  host_.sizeChanged();
}

// The prompt is cleared before the request goes out, so a second confirmation finds none and sends
// nothing. The answer is not awaited; in preview the prompt goes away without a request.
void AgentServices::confirmStepTask(const QString& id) {
  if (!sessions_) return;
  AgentSessionMap agents = sessions_->agents();
  const auto found = agents.find(id);
  if (found == agents.end() || !found->second.stepPrompt || !found->second.taskId) return;
  const QString step = *found->second.stepPrompt;
  const QString taskId = step.isEmpty() ? *found->second.taskId : step;
  found->second.stepPrompt.reset();
  sessions_->setAgents(std::move(agents));
  if (!preview) host_.sendBackgroundRequest("complete", Json{{"taskId", taskId.toStdString()}}, nullptr);
  host_.sizeChanged();
}

void AgentServices::dismissStepPrompt(const QString& id) {
  if (!sessions_) return;
  AgentSessionMap agents = sessions_->agents();
  const auto found = agents.find(id);
  if (found == agents.end()) return;
  found->second.stepPrompt.reset();
  sessions_->setAgents(std::move(agents));
  host_.sizeChanged();
}

// Sums the entries still held in book_; a day without an entry list adds nothing.
double AgentServices::taskAgentSeconds(const QString& taskId) const {
  double total = 0;
  for (const AgentDayStats& day : book_.days)
    if (day.entries)
      for (const AgentDayEntry& entry : *day.entries)
        if (entry.taskId == taskId) total += entry.seconds;
  return total;
}

// Returns false just for a command it doesn't know. A known one gives true even when there is no
// sessions model to act on it.
bool AgentServices::runFeatureCommand(const QString& command) {
  if (command.startsWith("morning-brief:")) {
    // 14 is the length of the prefix with its colon: "morning-brief:42" stores "42". The stop
    // event in routeHookEvent uses it up. The 10 for "quiet-run:" is found the same way.
    morningBriefRun = command.mid(14);
  } else if (command.startsWith("quiet-run:")) {
    if (sessions_) sessions_->markQuietRun(command.mid(10));
  } else if (command == "statusline-takeover") {
    if (sessions_) sessions_->takeOverStatusLine(true);
  } else if (command == "summary-now") {
    postDailySummary(now(), true);
  } else if (command == "codex-trust") {
    if (sessions_) sessions_->authorizeCodexHooks();
  } else {
    return false;
  }
  return true;
}

// Work that resumes less than 300 seconds after a span's end continues that span. After an end at
// 10:00, activity at 10:04 keeps the old start and its calendar block, while at 10:05 a new span
// begins. A new one also puts its figure in countedSpan_ back to 0, which a resumed one keeps for
// recordTurnSeconds.
void AgentServices::openTurnSpan(const QString& id, const QDateTime& at) {
  if (!sessions_) return;
  AgentSessionMap agents = sessions_->agents();
  const auto found = agents.find(id);
  if (found == agents.end()) return;
  AgentSession& session = found->second;
  if (session.spanEnd && session.spanStart && session.spanEnd->msecsTo(at) < 300 * 1000) {
    session.spanEnd.reset();
  } else {
    session.spanStart = at;
    session.spanEnd.reset();
    session.spanBlock.reset();
    countedSpan_.insert(id, 0);
  }
  sessions_->setAgents(std::move(agents));
}

// Closes an open span; without a start, or with an end already set, nothing is counted or sent.
void AgentServices::recordTurn(const QString& id, const QDateTime& at) {
  if (!sessions_) return;
  AgentSessionMap agents = sessions_->agents();
  const auto found = agents.find(id);
  if (found == agents.end() || !found->second.spanStart || found->second.spanEnd) return;
  found->second.spanEnd = at;
  // Copied because the map is moved away on the next line, which would leave `found` unusable.
  const AgentSession session = found->second;
  sessions_->setAgents(std::move(agents));
  // Measured from the span's first start, so a resumed span includes the pause in between.
  const double span = static_cast<double>(session.spanStart->msecsTo(at)) / 1000.0;
  recordTurnSeconds(book_, countedSpan_, session, sessionDisplayTitle(session, home_), at);
  scheduleBookSave();
  sendSpanLog(session, span);
}

// Needs spanStart to be set, which sendSpanLog tests first. `mode` joins the session's id and the
// start time, so a resumed span sends the same value as before and a new span a different one.
Json AgentServices::spanLogPayload(const AgentSession& session, double seconds, bool english) {
  const QString title = sessionDisplayTitle(session, QString());
  const QString duration = durationText(seconds, english);
  const double startMs = static_cast<double>(session.spanStart->toMSecsSinceEpoch());
  Json payload{{"text", (english ? title + " (" + duration + ")" : title + "（" + duration + "）").toStdString()},
               {"startMs", startMs},
               {"mode", (session.id + "-" + QString::number(session.spanStart->toMSecsSinceEpoch())).toStdString()},
               {"endMs", startMs + seconds * 1000.0},
               {"session", session.id.toStdString()},
               {"hasReply", session.lastMessage.has_value()}};
  // The last message is preferred to the prompt, and 1200 characters are kept. A blank detail is
  // left out.
  const QString detail = (session.lastMessage ? *session.lastMessage : session.prompt).left(1200);
  if (!detail.trimmed().isEmpty()) payload["detail"] = detail.toStdString();
  if (session.taskId) payload["taskId"] = session.taskId->toStdString();
  return payload;
}

void AgentServices::sendSpanLog(const AgentSession& session, double seconds) {
  if (preview || !host_.preferenceFlag("agentCalendar") || !session.spanStart) return;
  // A first log needs two minutes: 119 seconds send nothing. A span that already has a block is
  // sent at any length, so its new end is reported too.
  if (!(seconds >= 120.0) && !session.spanBlock) return;
  QPointer<AgentServices> self(this);
  host_.sendBackgroundRequest("agent-log", spanLogPayload(session, seconds, islandEnglish()),
                              [self, id = session.id](const Json& answer) {
                                if (!self || !self->sessions_) return;
                                const auto entity = answer.find("entityId");
                                const auto error = answer.find("error");
                                if (entity == answer.end() || !entity->is_string()) return;
                                if (error != answer.end() && !error->is_null()) return;
                                AgentSessionMap agents = self->sessions_->agents();
                                const auto found = agents.find(id);
                                if (found == agents.end()) return;
                                found->second.spanBlock = QString::fromStdString(entity->get<std::string>());
                                self->sessions_->setAgents(std::move(agents));
                              });
}

// --- the status line ------------------------------------------------------------------

void AgentServices::handleStatusLine(const Json& envelope) {
  if (!envelope.is_object() || !envelope.contains("payload") || !envelope["payload"].is_object()) return;
  const Json& payload = envelope["payload"];
  // Comes before the session lookup: the quota belongs to the account and is used even when the
  // session is unknown.
  if (auto quota = claudeQuotaFromStatusLine(payload, now())) applyClaudeQuota(*quota);
  const auto id = payload.find("session_id");
  if (id == payload.end() || !id->is_string() || !sessions_) return;
  const QString sessionId = QString::fromStdString(id->get<std::string>());
  AgentSessionMap agents = sessions_->agents();
  const auto found = agents.find(sessionId);
  if (found == agents.end()) return;
  std::optional<double> cost, context;
  if (payload.contains("cost") && payload["cost"].is_object() && payload["cost"].contains("total_cost_usd") &&
      payload["cost"]["total_cost_usd"].is_number())
    cost = payload["cost"]["total_cost_usd"].get<double>();
  if (payload.contains("context_window") && payload["context_window"].is_object() &&
      payload["context_window"].contains("used_percentage") && payload["context_window"]["used_percentage"].is_number())
    context = payload["context_window"]["used_percentage"].get<double>();
  if (cost) {
    recordCost(book_, sessionId, dayKey(now()), *cost);
    scheduleBookSave();
  }
  const auto model = payload.contains("model") ? modelName(&payload["model"]) : std::nullopt;
  AgentSession& session = found->second;
  if (cost) session.costUSD = cost;
  if (context) session.contextPercent = context;
  if (model) session.model = model;
  // Compared with the current map, so a status line that repeats the same figures does not set the
  // sessions again.
  if (agents != sessions_->agents()) sessions_->setAgents(std::move(agents));
}

}  // namespace zarp::native_island
