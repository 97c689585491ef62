// Committing the reviewed changes and asking the assistant for the message.
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include "git/git_board.h"
#include "git/git_commit.h"
#include "git/git_localized.h"
#include "git/git_parsers.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

// How long an island action may go unanswered.
constexpr int kAssistantWaitMs = 70000;

// Builds the same shape as an assistant's failed answer, so receiveCommitMessage() can treat local
// errors and remote ones alike.
Json errorAnswer(const Localized& pair) {
  Json answer = Json::object();
  answer["error"] = localized(pair);
  return answer;
}

}  // namespace

// Needs an idle board, a known status and a message that is more than blanks. Staged files then
// suffice; with working changes alone, the result depends on the smart commit policy and on the
// entries themselves.
bool IslandGitBoard::canCommit() const {
  if (working_ || prompt_ || !status_ || message_.trimmed().isEmpty()) return false;
  if (!status_->staged.isEmpty()) return true;
  if (status_->changes.isEmpty() || smartCommitPolicy_ == GitFallbackPolicy::never) return false;
  for (const GitFileChange& change : status_->changes) {
    // The code "!" marks an unresolved conflict, the same test operationBlocker() uses. One such
    // entry rules out staging everything: with three changed files of which one is "!", the result
    // is false.
    if (change.code == "!") return false;
  }
  return true;
}

// Commits what is staged. With nothing staged it may commit all changes, depending on the policy:
// ask goes through askFallback() and comes back by resolveCommitFallback(), always goes directly
// to runCommit().
void IslandGitBoard::commit() {
  const std::optional<QString> repo = currentRepo();
  if (!canCommit() || !repo || !status_) return;
  const QString message = message_.trimmed();
  // A copy is taken because status_ can be replaced by a refresh while a question is open.
  // commitWork() receives the state the user was looking at when commit() was called.
  const GitStatus reviewed = *status_;
  const bool stageAll = reviewed.staged.isEmpty();
  if (stageAll) {
    if (smartCommitPolicy_ == GitFallbackPolicy::ask)
      return askFallback(GitFallbackPurpose::commit, *repo, reviewed, message);
    if (smartCommitPolicy_ == GitFallbackPolicy::never) return;
  }
  runCommit(*repo, stageAll, reviewed, message);
}

// Reached directly from commit() or after an answered question, so it checks again that repository
// and message are unchanged. If "Fix" was approved and the field now reads "Fix 2", a note appears
// and nothing is committed; added outer blanks make no difference.
void IslandGitBoard::runCommit(const QString& repo, bool stageAll, const GitStatus& reviewed, const QString& message) {
  if (currentRepo() != repo || message_.trimmed() != message) {
    setNote(text(git_texts::kProjectOrMessageChanged));
    return;
  }
  QPointer<IslandGitBoard> self(this);
  runOperation(
      [stageAll, reviewed, message](const QString& path) { return commitWork(path, stageAll, reviewed, message); },
      [self, repo](const GitOutput& output) {
        // On failure the message and the draft stay as they are, so the text is there for another
        // attempt.
        if (!self || !output.ok()) return;
        // The draft is emptied even if the user has moved to another tab, since select() would
        // otherwise bring the used message back. The visible field is cleared only while this
        // repository is still on show, because it may now hold another one's text.
        self->drafts_.insert(repo, QString());
        if (self->currentRepo() == repo) self->setMessage(QString());
        self->writeRecentRepos(recentAdding(repo, self->recentRepos(), kGitRepoLimit));
        const std::optional<QString> hash = parseCommitHash(output.out);
        self->setNote(hash ? text(git_texts::kCommittedBefore) + *hash : text(git_texts::kCommitted));
      });
}

// Shared by the commit and the assistant paths. Both need the same decision, whether all changes
// may stand in for missing staged ones, and resolve leads the answer back to the right one.
void IslandGitBoard::askFallback(GitFallbackPurpose purpose, const QString& repo, const GitStatus& reviewed,
                                 const QString& message) {
  auto resolve = [this, purpose, repo, reviewed, message](GitFallbackChoice choice) {
    if (purpose == GitFallbackPurpose::commit) {
      resolveCommitFallback(choice, repo, reviewed, message);
    } else {
      resolveAIFallback(choice, repo, reviewed);
    }
  };
  // When this hook is set, its return value is the answer and it is resolved at once, without a
  // prompt.
  if (fallbackPrompt) return resolve(fallbackPrompt(purpose));
  auto prompt = std::make_shared<GitPrompt>();
  // answer() compares this with the current repository before calling done, so an answer given
  // after a tab change has no effect.
  prompt->repo = currentRepo();
  const bool commit = purpose == GitFallbackPurpose::commit;
  prompt->title = text(commit ? git_texts::kNoStagedTitle : git_texts::kAiAllTitle);
  prompt->detail = text(commit ? git_texts::kNoStagedDetail : git_texts::kAiAllDetail);
  prompt->confirm = text(git_texts::kYes);
  prompt->fallback = true;
  QPointer<IslandGitBoard> self(this);
  prompt->done = [self, resolve](GitFallbackChoice choice, const QString&, bool) {
    if (self) resolve(choice);
  };
  setPrompt(prompt);
}

// Never stores the policy and commits nothing this time either. Always stores its policy and then
// commits like yes, which leaves the policy untouched. Both of these pass stageAll = true.
void IslandGitBoard::resolveCommitFallback(GitFallbackChoice choice, const QString& repo, const GitStatus& reviewed,
                                           const QString& message) {
  switch (choice) {
    case GitFallbackChoice::cancel: return;
    case GitFallbackChoice::never: setSmartCommitPolicy(GitFallbackPolicy::never); return;
    case GitFallbackChoice::always: setSmartCommitPolicy(GitFallbackPolicy::always); break;
    case GitFallbackChoice::yes: break;
  }
  runCommit(repo, true, reviewed, message);
}

// Acts as a switch: the first call starts a request, a call during one stops it. Stopping merely
// clears generating_; the work already under way goes on, but its result no longer matches.
void IslandGitBoard::generateCommitMessage() {
  if (prompt_) return;
  if (generating_) {
    setGenerating(std::nullopt);  // the stop: a late answer is dropped
    return;
  }
  const std::optional<QString> repo = currentRepo();
  if (!repo || !status_ || host_ == nullptr) return;
  const GitStatus reviewed = *status_;
  if (aiAllChanges_) return startGeneration(*repo, reviewed, true);
  // The policy matters only when nothing is staged but working changes exist. With 0 staged and 3
  // changed files, ask opens the question, always describes all 3, never asks the user to stage
  // first. A fully unchanged repository falls through to startGeneration(), which leaves a note if
  // there are no files to describe.
  if (reviewed.staged.isEmpty() && !reviewed.changes.isEmpty()) {
    switch (aiUnstagedPolicy_) {
      case GitFallbackPolicy::ask: return askFallback(GitFallbackPurpose::ai, *repo, reviewed, QString());
      case GitFallbackPolicy::always: return startGeneration(*repo, reviewed, true);
      case GitFallbackPolicy::never: setNote(text(git_texts::kStageFirst)); return;
    }
  }
  startGeneration(*repo, reviewed, false);
}

// The counterpart of resolveCommitFallback() with its own policy: never stores it and stops,
// always stores it and goes on, yes goes on just this once with all changes.
void IslandGitBoard::resolveAIFallback(GitFallbackChoice choice, const QString& repo, const GitStatus& reviewed) {
  switch (choice) {
    case GitFallbackChoice::cancel: return;
    case GitFallbackChoice::never: setAiUnstagedPolicy(GitFallbackPolicy::never); return;
    case GitFallbackChoice::always: setAiUnstagedPolicy(GitFallbackPolicy::always); break;
    case GitFallbackChoice::yes: break;
  }
  startGeneration(repo, reviewed, true);
}

void IslandGitBoard::startGeneration(const QString& repo, const GitStatus& reviewed, bool allChanges) {
  // The whole status is compared, not just the repository: a refresh while the question was open
  // may have changed the files the user agreed to have described.
  if (currentRepo() != repo || status_ != reviewed) {
    setNote(text(git_texts::kProjectChangedGenerate));
    return;
  }
  const QList<GitFileChange> files = describedFiles(reviewed, allChanges);
  if (files.isEmpty()) {
    setNote(text(allChanges ? git_texts::kNothingToDescribe : git_texts::kStageToDescribe));
    return;
  }
  // This id stands for one run. Later steps compare it with generating_, so a result from a
  // stopped run, or from one begun before another was started, is ignored.
  const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  setGenerating(requestId);
  setNote(std::nullopt);
  // Not a board operation: reading the context does not hold up the queue.
  QPointer<IslandGitBoard> self(this);
  QThreadPool::globalInstance()->start([self, requestId, reviewed, allChanges, repo, files] {
    Json context = buildCommitContext(reviewed, allChanges, repo, files);
    if (!self) return;
    // The context is built on a pool thread, while generating_ and the other board fields belong
    // to the board's own thread. The queued call carries the result back there, and the pointer is
    // tested again because the board may be gone by the time it runs.
    QMetaObject::invokeMethod(
        self.data(),
        [self, requestId, context = std::move(context)]() mutable {
          if (self) self->sendCommitContext(requestId, std::move(context));
        },
        Qt::QueuedConnection);
  });
}

void IslandGitBoard::sendCommitContext(const QString& requestId, Json context) {
  // The user may have stopped the run or changed tabs while the context was being built; then
  // nothing is sent.
  if (generating_ != requestId) return;
  QPointer<IslandGitBoard> self(this);
  GitAckReply reply = [self, requestId](const Json& answer) {
    if (self) self->receiveCommitMessage(requestId, answer);
  };
  // When set, this hook takes the place of the island host and delivers its answer through the
  // same reply.
  if (aiTransport) return aiTransport(context, reply);
  islandTransport(std::move(context), std::move(reply));
}

// Sends the request through the host. If the host is missing, in preview or without a first
// snapshot, or if the context cannot be written as JSON, reply is called immediately with an error
// and no acknowledgement is registered.
void IslandGitBoard::islandTransport(Json context, GitAckReply reply) {
  if (host_ == nullptr || host_->preview() || host_->snapshotRevision() < 1) {
    return reply(errorAnswer(git_texts::kWorkspaceNotReady));
  }
  // This id is separate from the one in generating_: it pairs the host's acknowledgement with this
  // request, while the reply closure already carries the board's own id.
  const std::string requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  context["requestId"] = requestId;
  context["revision"] = host_->snapshotRevision();
  context["action"] = "git-commit-message";
  std::string json;
  try {
    json = dump_json(context);
  } catch (const std::exception&) {
    return reply(errorAnswer(git_texts::kCannotReadChanges));
  }
  // Registering comes before sending, so that an answer arriving during sendAction() already finds
  // its entry.
  host_->registerBackgroundAck(requestId, reply);
  host_->sendAction(json);
  GitBoardHost* host = host_;
  QPointer<IslandGitBoard> self(this);
  auto expire = [self, host, requestId] {
    // The host may have been detached meanwhile; only the attached one holds the entry.
    if (!self || self->host_ != host) return;
    // The time-out answer goes out only if the entry can still be taken from the host. Once a real
    // answer has used it, the timer has nothing to call.
    if (GitAckReply waiting = host->takeBackgroundAck(requestId)) waiting(errorAnswer(git_texts::kAssistantTooLong));
  };
  // The schedule hook replaces the timer when set. The timer is bound to this board and does not
  // fire after the board is destroyed.
  if (schedule) {
    schedule(kAssistantWaitMs, expire);
  } else {
    QTimer::singleShot(kAssistantWaitMs, this, expire);
  }
}

void IslandGitBoard::receiveCommitMessage(const QString& requestId, const Json& answer) {
  if (generating_ != requestId) return;
  // The running state ends before the answer is read, so every outcome below, message or error,
  // leaves the board ready for a new request.
  setGenerating(std::nullopt);
  const auto reply = answer.find("reply");
  // A missing, non-text or empty reply does not count as a message. For {"reply": ""} the code
  // looks for an error text next and, finding none, notes that no message came back; the typed
  // message stays.
  if (reply != answer.end() && reply->is_string() && !reply->get<std::string>().empty()) {
    setMessage(QString::fromStdString(reply->get<std::string>()));
    return;
  }
  const auto error = answer.find("error");
  if (error != answer.end() && error->is_string()) {
    setNote(QString::fromStdString(error->get<std::string>()));
  } else {
    setNote(text(git_texts::kNoMessageCameBack));
  }
}

}  // namespace zarp::native_island
