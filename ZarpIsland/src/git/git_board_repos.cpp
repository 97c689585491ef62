// Choosing, adding and closing repository tabs.
#include <QFileInfo>

#include "git/git_board.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

struct VerifiedFolders {
  QStringList roots;
  QStringList failed;  // folder names
};

// Asks git for the root of each folder and sorts the folders into found and failed. One failure
// does not stop the rest.
VerifiedFolders verifyRepositoryFolders(const QStringList& folders) {
  VerifiedFolders verified;
  for (const QString& folder : folders) {
    GitOutput output = runGit({"rev-parse", "--show-toplevel"}, folder, true, {}, kGitQuickTimeout);
    if (!output.ok()) {
      verified.failed.append(QFileInfo(folder).fileName());
      continue;
    }
    const QString trimmed = output.out.trimmed();
    // Links are resolved so that one repository reached by two paths counts once: "/r/a" and
    // "/r/b" inside "/r" give the single root "/r". An empty canonical path means the file system
    // could not resolve it, and git's own text is used.
    QString root = QFileInfo(trimmed).canonicalFilePath();
    if (root.isEmpty()) root = trimmed;
    if (!verified.roots.contains(root)) verified.roots.append(root);
  }
  return verified;
}

}  // namespace

// Changes the tab in a fixed order: outdate running scans, save the old draft, switch, clear what
// belonged to the old repository, then scan. Selecting the current one changes nothing.
void IslandGitBoard::select(const QString& path) {
  const std::optional<QString> current = currentRepo();
  if (current == path) return;
  // A scan already on the queue carries the older number, so applyScan() throws its result away
  // instead of filling the new tab with it.
  ++contextRevision_;
  // Must come before message_ is replaced below, or the unsent text of the old repository would be
  // lost.
  if (current) drafts_.insert(*current, message_);
  assign(chosen_, std::optional<QString>(path));
  persistSetting(git_keys::kSelectedRepo, path.toStdString());
  writeRecentRepos(recentAdding(path, recentRepos(), kGitRepoLimit));
  assign(message_, drafts_.value(path));
  setPrompt(nullptr);
  assign(generating_, std::optional<QString>());
  assign(selectedHistory_, std::optional<QString>());
  assign(problem_, std::optional<QString>());
  assign(note_, std::optional<QString>());
  assign(recoveryPath_, std::optional<QString>());
  assign(showsHistory_, false);
  // Emptied at once rather than left for the scan, so the old repository's files and history are
  // not shown under the new tab in the meantime.
  assign(status_, std::optional<GitStatus>());
  assign(stashes_, QList<GitStash>());
  assign(commits_, QList<GitCommit>());
  assign(graph_, QHash<QString, GitGraphRow>());
  refresh();
}

// One check at a time: addingRepository_ blocks further calls until finishAddingRepositories()
// clears it. The git runs happen on the queue.
void IslandGitBoard::addRepositoryFolders(const QStringList& folders) {
  if (addingRepository_) return;
  assign(addingRepository_, true);
  onQueue<VerifiedFolders>(
      [folders] { return verifyRepositoryFolders(folders); },
      [this](const VerifiedFolders& verified) { finishAddingRepositories(verified.roots, verified.failed); });
}

void IslandGitBoard::finishAddingRepositories(const QStringList& roots, const QStringList& failed) {
  assign(addingRepository_, false);
  ++contextRevision_;
  // Records the repository on show as the chosen one before the list is merged anew, so a changed
  // order does not move the user to another tab.
  if (auto current = currentRepo()) assign(chosen_, current);
  for (const QString& root : roots) {
    if (!manualRepos_.contains(root)) setManualRepos(manualRepos_ + QStringList{root});
    // Adding a folder also undoes an earlier close; otherwise its root would still be handed to
    // mergeRepos() as closed.
    QSet<QString> closed = closedRepos_;
    closed.remove(root);
    setClosedRepos(closed);
  }
  assign(repos_, mergeRepos(repos_, manualRepos_, closedRepos_));
  if (!roots.isEmpty()) {
    select(roots.first());
    // select() returns early if the first root is already current, so the choice, the setting and
    // the scan are repeated here. After a full select() this refresh() just asks for one more
    // scan.
    assign(chosen_, std::optional<QString>(roots.first()));
    persistSetting(git_keys::kSelectedRepo, roots.first().toStdString());
    refresh();
  }
  if (!failed.isEmpty()) {
    const QString text = QString::fromStdString(localized(git_texts::kNotReadableRepository)) + failed.join(", ");
    // With tabs open the failure is a passing note; on an empty board it becomes the problem. The
    // successful folders have been added either way.
    if (!repos_.isEmpty()) {
      assign(note_, std::optional<QString>(text));
    } else {
      assign(problem_, std::optional<QString>(text));
    }
  }
}

// Refused while an operation runs. Closing removes the tab and remembers the path as closed, but
// leaves the repository's files alone.
void IslandGitBoard::closeRepository(const QString& path) {
  if (working_) return;
  ++contextRevision_;
  const bool wasCurrent = currentRepo() == path;
  if (wasCurrent) {
    // The draft is kept under its path, so the text returns if the repository is opened again.
    drafts_.insert(path, message_);
    assign(generating_, std::optional<QString>());
  }
  QStringList manual = manualRepos_;
  manual.removeAll(path);
  setManualRepos(manual);
  QSet<QString> closed = closedRepos_;
  // Removing the path from the lists is not enough, since an agent session in that folder would
  // bring it back at the next scan. The closed set goes to mergeRepos() with every scan.
  closed.insert(path);
  setClosedRepos(closed);
  QStringList recent = recentRepos();
  recent.removeAll(path);
  writeRecentRepos(recent);
  QList<GitRepo> repos = repos_;
  repos.removeIf([&](const GitRepo& repo) { return repo.path == path; });
  assign(repos_, repos);
  if (wasCurrent) {
    // The first remaining tab takes over with its own draft. If none is left, the choice and the
    // message become empty.
    std::optional<QString> next;
    if (!repos_.isEmpty()) next = repos_.first().path;
    assign(chosen_, next);
    assign(message_, next ? drafts_.value(*next) : QString());
    assign(status_, std::optional<GitStatus>());
    assign(commits_, QList<GitCommit>());
    assign(graph_, QHash<QString, GitGraphRow>());
    assign(stashes_, QList<GitStash>());
    assign(showsHistory_, false);
    assign(note_, std::optional<QString>());
    assign(problem_, std::optional<QString>());
    assign(recoveryPath_, std::optional<QString>());
    if (next) persistSetting(git_keys::kSelectedRepo, next->toStdString());
  }
  refresh();
}

}  // namespace zarp::native_island
