/*
 * Builds the list of repository tabs from three sources of paths. boardSessions picks the sessions
 * that count, reposFromSessions folds them by root and fills up with recent paths, and mergeRepos
 * puts hand-added paths in front and leaves closed ones out. A repository is known by its path
 * text alone, so paths have to be in the one form that standardizeRepoPath gives. The functions
 * keep no state between calls.
 */
#include "git/git_repos.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace zarp::native_island {
namespace {

// Never gives none, so that state is left to repositories without a session.
GitRepoState stateOf(AgentStatus status) {
  if (agentStatusIsWorking(status)) return GitRepoState::working;
  if (agentStatusNeedsAttention(status)) return GitRepoState::needsYou;
  return GitRepoState::finished;
}

}  // namespace

QString standardizeRepoPath(const QString& path) {
  QString expanded = path;
  if (expanded == "~" || expanded.startsWith("~/")) expanded = QDir::homePath() + expanded.mid(1);
  if (expanded.isEmpty()) return expanded;
  QString clean = QDir::cleanPath(expanded);
  if (clean.size() > 1 && clean.endsWith('/')) clean.chop(1);
  return clean;
}

QList<AgentSession> boardSessions(const QList<AgentSession>& sessions) {
  QList<AgentSession> taken;
  for (const AgentSession& session : sessions) {
    if (session.host || session.isOwnAssistantSession() || session.cwd.isEmpty()) continue;
    taken.append(session);
  }
  return taken;
}

QList<GitRepo> reposFromSessions(const QList<GitRepoSession>& sessions, const QStringList& recent, int limit) {
  QList<GitRepo> folded;
  QHash<QString, qsizetype> index;
  for (const GitRepoSession& session : sessions) {
    const QString root = standardizeRepoPath(session.root);
    auto found = index.find(root);
    if (found == index.end()) {
      found = index.insert(root, folded.size());
      folded.append(GitRepo{root, GitRepoState::none, std::nullopt});
    }
    GitRepo& repo = folded[*found];
    // The enum's order decides: a finished and a working session on one root give working,
    // whichever comes first.
    repo.state = std::max(repo.state, stateOf(session.status));
    if (!repo.updated || *repo.updated < session.updated) repo.updated = session.updated;
  }
  std::stable_sort(folded.begin(), folded.end(), [](const GitRepo& a, const GitRepo& b) {
    // Each entry here came from a session, so `updated` is set; recent entries have none and may
    // join only after the sort.
    if (*a.updated != *b.updated) return *a.updated > *b.updated;
    return a.path < b.path;
  });
  // After the sort the positions in `index` no longer hold; from here on only its keys count.
  for (const QString& entry : recent) {
    const QString path = standardizeRepoPath(entry);
    if (path.isEmpty() || index.contains(path)) continue;
    index.insert(path, folded.size());
    folded.append(GitRepo{path, GitRepoState::none, std::nullopt});
  }
  if (folded.size() > limit) folded.resize(limit);
  return folded;
}

QList<GitRepo> mergeRepos(const QList<GitRepo>& list, const QStringList& manual, const QSet<QString>& closed) {
  QList<GitRepo> merged;
  for (const QString& path : manual) {
    auto found = std::find_if(list.begin(), list.end(), [&](const GitRepo& repo) { return repo.path == path; });
    merged.append(found != list.end() ? *found : GitRepo{path, GitRepoState::none, std::nullopt});
  }
  // A hand-added path may now stand twice; the loop below keeps the first, so it holds its place
  // in front.
  merged.append(list);
  QList<GitRepo> result;
  QSet<QString> seen;
  for (const GitRepo& repo : merged) {
    if (closed.contains(repo.path) || seen.contains(repo.path)) continue;
    seen.insert(repo.path);
    result.append(repo);
  }
  return result;
}

QStringList recentAdding(const QString& path, const QStringList& recent, int limit) {
  const QString first = standardizeRepoPath(path);
  QStringList result{first};
  for (const QString& entry : recent) {
    const QString standard = standardizeRepoPath(entry);
    if (standard != first) result.append(standard);
  }
  return result.mid(0, limit);
}

}  // namespace zarp::native_island
