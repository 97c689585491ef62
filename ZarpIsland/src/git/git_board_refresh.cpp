// The refresh cycle: one scan at a time on the queue, requests during a scan
// merged into one more, results of an older repository context dropped.
#include <QFileInfo>

#include "git/git_board.h"
#include "git/git_parsers.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {

// What a scan needs, copied from the board so that the queue does not read fields that may change
// meanwhile. The toplevels cache is the exception: it is shared, so roots found by one scan serve
// the next.
struct IslandGitBoard::ScanInput {
  QList<AgentSession> sessions;
  QStringList recent;
  QStringList manual;
  QSet<QString> closed;
  std::optional<QString> chosen;
  int revision = 0;
  std::shared_ptr<QHash<QString, QString>> toplevels;
};

namespace {

// The repository root of a session's folder, "" outside any. Definite
// answers are kept; a run that failed otherwise (a time-out) is asked again
// at the next refresh.
QString topLevel(const QString& folder, QHash<QString, QString>& toplevels) {
  // A stored empty string is an answer too, "outside any repository", and saves another git run.
  auto known = toplevels.constFind(folder);
  if (known != toplevels.constEnd()) return *known;
  GitOutput output = runGit({"rev-parse", "--show-toplevel"}, folder, true, {}, kGitQuickTimeout);
  if (output.ok()) {
    const QString root = standardizeRepoPath(output.out.trimmed());
    toplevels.insert(folder, root);
    return root;
  }
  if (output.err.contains("not a git repository") || !QFileInfo::exists(folder)) toplevels.insert(folder, QString());
  return QString();
}

}  // namespace

// Takes a copy of the board's state, scans on the queue and hands the result to applyScan(), which
// ends the cycle by clearing refreshing_.
void IslandGitBoard::refresh() {
  if (refreshing_) {
    // This is a flag, not a counter: five calls during one scan lead to a single further scan.
    again_ = true;
    return;
  }
  refreshing_ = true;
  ++scansStarted_;
  ScanInput input{
      .sessions = host_ != nullptr ? boardSessions(host_->agentSessions()) : QList<AgentSession>(),
      .recent = recentRepos(),
      .manual = manualRepos_,
      .closed = closedRepos_,
      .chosen = chosen_,
      .revision = contextRevision_,
      .toplevels = toplevels_,
  };
  onQueue<GitScanResult>(
      [input = std::move(input)] {
        // A scan that fails still comes back, so the cycle goes on.
        try {
          return scanRepositories(input);
        } catch (const std::exception& e) {
          GitScanResult failed;
          // The revision has to come along even on failure, since applyScan() compares it before
          // it looks at the problem.
          failed.revision = input.revision;
          failed.problem = QString::fromUtf8(e.what());
          return failed;
        }
      },
      [this](const GitScanResult& result) { applyScan(result); });
}

// Works from the input alone and changes no board field. Every listed repository gets a status run
// for its count; stashes and commits are read just for the one on show, which keeps the further
// tabs cheap.
GitScanResult IslandGitBoard::scanRepositories(const ScanInput& input) {
  GitScanResult result;
  result.revision = input.revision;
  if (!gitPath()) {
    result.problem = QString::fromStdString(localized(git_texts::kGitNotInstalled));
    return result;
  }
  QList<GitRepoSession> sessions;
  for (const AgentSession& session : input.sessions) {
    const QString root = topLevel(session.cwd, *input.toplevels);
    if (!root.isEmpty()) sessions.append({root, session.status, session.activityDate()});
  }
  result.repos = mergeRepos(reposFromSessions(sessions, input.recent, kGitRepoLimit), input.manual, input.closed);
  // The chosen repository is shown if it is still listed, otherwise the first. applyScan() makes
  // the same choice, so the details fit the tab it selects.
  std::optional<QString> onShow;
  for (const GitRepo& repo : result.repos) {
    if (input.chosen && repo.path == *input.chosen) onShow = repo.path;
  }
  if (!onShow && !result.repos.isEmpty()) onShow = result.repos.first().path;
  std::optional<QString> problem;
  for (const GitRepo& repo : result.repos) {
    GitOutput status = runGit(gitStatusArguments(), repo.path, true);
    const bool shown = repo.path == onShow;
    // A repository whose status fails gets no count. Its error becomes the board's problem only if
    // it is the one on show; the others are still scanned.
    if (!status.ok()) {
      if (shown) problem = gitErrorText(status);
      continue;
    }
    GitStatus parsed = parseStatus(status.out);
    result.counts.insert(repo.path, parsed.changedPathCount());
    if (!shown) continue;
    GitScanResult::Current current{parsed, {}, {}};
    current.stashes = parseStashList(runGit(gitStashListArguments(), repo.path, true).out);
    // An unborn branch has no commit yet, so there is no history to ask for and the commit list
    // stays empty.
    if (!parsed.unborn) {
      // Without the tips (their run failed) the history is HEAD's alone.
      const QStringList tips = parseHistoryTips(runGit(gitHistoryTipArguments(), repo.path, true).out);
      current.commits = parseLog(runGit(gitHistoryArguments(tips), repo.path, true).out);
    }
    result.current = std::move(current);
  }
  if (!result.repos.isEmpty()) result.problem = problem;
  return result;
}

// Loads the target's draft and drops a running message request. The caller must have stored the
// old message before this, as it is overwritten here.
void IslandGitBoard::enterRepository(const std::optional<QString>& target) {
  assign(message_, target ? drafts_.value(*target) : QString());
  assign(generating_, std::optional<QString>());
}

void IslandGitBoard::applyScan(const GitScanResult& result) {
  refreshing_ = false;
  // The result belongs to a context left behind: with a scan begun at revision 4 and a tab change
  // raising it to 5, nothing is applied and a new scan starts. That scan also covers any waiting
  // request, hence again_ is cleared. refreshing_ must be false by now, or refresh() would merely
  // set the flag.
  if (result.revision != contextRevision_) {
    again_ = false;
    refresh();
    return;
  }
  const std::optional<QString> previous = currentRepo();
  assign(repos_, result.repos);
  const bool chosenListed =
      chosen_ && std::any_of(repos_.begin(), repos_.end(), [&](const GitRepo& r) { return r.path == *chosen_; });
  if (!chosenListed) {
    std::optional<QString> target;
    if (!repos_.isEmpty()) target = repos_.first().path;
    // The repository on show has vanished from the list, so its message is kept as a draft before
    // the next one is entered. If the target equals the previous one, the typed message stays in
    // place and just chosen_ is updated.
    if (previous && previous != target) {
      drafts_.insert(*previous, message_);
      enterRepository(target);
    } else if (!previous && target) {
      enterRepository(target);
    }
    assign(chosen_, target);
  }
  assign(counts_, result.counts);
  // Without details, because no repository is listed or the shown one's status failed, the old
  // ones are removed so they do not appear under the new result. The signal is sent only if there
  // was something to remove.
  if (!result.current) {
    const bool had = status_ || !stashes_.isEmpty() || !commits_.isEmpty() || !graph_.isEmpty();
    status_.reset();
    stashes_.clear();
    commits_.clear();
    graph_.clear();
    if (had) emit changed();
  } else {
    assign(status_, std::optional<GitStatus>(result.current->status));
    assign(stashes_, result.current->stashes);
    // The graph is derived from the commits alone, so it is rebuilt only when they differ.
    if (commits_ != result.current->commits) {
      QList<QPair<QString, QStringList>> input;
      for (const GitCommit& commit : result.current->commits) input.append({commit.hash, commit.parents});
      const QList<GitGraphRow> rows = buildGraphRows(input);
      commits_ = result.current->commits;
      graph_.clear();
      // Rows and commits are matched by position, which needs one row per commit in the same
      // order. If a hash occurs twice, its first row is kept.
      for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!graph_.contains(commits_[i].hash)) graph_.insert(commits_[i].hash, rows[i]);
      }
      lanes_ = gitLanesFor(rows);
      emit changed();
    }
  }
  assign(problem_, result.problem);
  assign(loaded_, true);
  // Handled last, so the follow-up scan starts from the repositories and choice just applied.
  if (again_) {
    again_ = false;
    refresh();
  }
}

}  // namespace zarp::native_island
