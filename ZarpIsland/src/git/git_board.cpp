/*
 * Holds the git board's settings, its refresh timer and the path that write operations take.
 * Settings are loaded once in the constructor; each setter then changes the field, which signals
 * observers if the value differs, and stores it through persistSetting. Attached panels are
 * counted so that one timer serves them all. runOperation sends work to the queue and, back on the
 * main thread, reports a failure and starts a refresh.
 */
#include "git/git_board.h"

#include <algorithm>

#include "model/settings_store.h"

namespace zarp::native_island {
namespace {

constexpr int kRefreshIntervalMs = 2000;

}  // namespace

IslandGitBoard& IslandGitBoard::shared() {
  // The store is built before the board, whose constructor already reads from it and keeps a
  // reference.
  static SettingsStore store(SettingsStore::default_path());
  static IslandGitBoard* board = new IslandGitBoard(store);  // lives as long as the process
  return *board;
}

// Fills the fields directly, so loading neither emits changed nor writes anything back. The
// selected path is taken unchecked; currentRepo tests it against the list.
IslandGitBoard::IslandGitBoard(SettingsStore& store, QObject* parent)
    : QObject(parent), store_(store), toplevels_(std::make_shared<QHash<QString, QString>>()) {
  treeView_ = settingFlag(store_.read(git_keys::kTreeView));
  aiAllChanges_ = settingFlag(store_.read(git_keys::kAiAllChanges));
  smartCommitPolicy_ = fallbackPolicyFromText(store_.read(git_keys::kSmartCommit));
  aiUnstagedPolicy_ = fallbackPolicyFromText(store_.read(git_keys::kAiUnstaged));
  manualRepos_ = settingList(store_.read(git_keys::kOpenRepos));
  for (const QString& path : settingList(store_.read(git_keys::kClosedRepos))) closedRepos_.insert(path);
  if (auto selected = store_.read(git_keys::kSelectedRepo)) chosen_ = QString::fromStdString(*selected);
}

IslandGitBoard::~IslandGitBoard() = default;

// In a preview the setters still change the board's fields, but nothing reaches the store. Without
// a host the value is written.
void IslandGitBoard::persistSetting(const char* key, const std::string& value) {
  if (host_ != nullptr && host_->preview()) return;
  store_.write(key, value);
}

void IslandGitBoard::setTreeView(bool on) {
  assign(treeView_, on);
  persistSetting(git_keys::kTreeView, settingFlagText(on));
}

void IslandGitBoard::setAiAllChanges(bool on) {
  assign(aiAllChanges_, on);
  persistSetting(git_keys::kAiAllChanges, settingFlagText(on));
}

void IslandGitBoard::setSmartCommitPolicy(GitFallbackPolicy policy) {
  assign(smartCommitPolicy_, policy);
  persistSetting(git_keys::kSmartCommit, fallbackPolicyText(policy));
}

void IslandGitBoard::setAiUnstagedPolicy(GitFallbackPolicy policy) {
  assign(aiUnstagedPolicy_, policy);
  persistSetting(git_keys::kAiUnstaged, fallbackPolicyText(policy));
}

void IslandGitBoard::setManualRepos(const QStringList& repos) {
  assign(manualRepos_, repos);
  persistSetting(git_keys::kOpenRepos, settingListText(repos));
}

void IslandGitBoard::setClosedRepos(const QSet<QString>& repos) {
  assign(closedRepos_, repos);
  QStringList list(repos.begin(), repos.end());
  // A QSet has no fixed order, so sorting makes the same set give the same stored text.
  list.sort();
  persistSetting(git_keys::kClosedRepos, settingListText(list));
}

void IslandGitBoard::setPrompt(std::shared_ptr<GitPrompt> prompt) {
  // Compares the pointers, not the contents: a new prompt object with equal text still replaces
  // the old one.
  if (prompt_ == prompt) return;
  prompt_ = std::move(prompt);
  emit changed();
}

QStringList IslandGitBoard::recentRepos() const { return settingList(store_.read(git_keys::kRecentRepos)); }

void IslandGitBoard::writeRecentRepos(const QStringList& recent) {
  persistSetting(git_keys::kRecentRepos, settingListText(recent));
}

// A chosen path that is not listed stays in chosen_, so it counts again once the list contains it.
std::optional<QString> IslandGitBoard::currentRepo() const {
  if (chosen_ && std::any_of(repos_.begin(), repos_.end(), [&](const GitRepo& r) { return r.path == *chosen_; })) {
    return chosen_;
  }
  if (repos_.isEmpty()) return std::nullopt;
  return repos_.first().path;
}

// For example, history with 3 stashes is 556 + 60 = 616; a prompt with a field and a toggle adds
// 162 + 24 + 8, giving 810. Stashes beyond the fifth add no height.
double IslandGitBoard::panelHeight() const {
  double height = 344;
  if (showsHistory_) height = stashes_.isEmpty() ? 531 : 556 + 20 * std::min<qsizetype>(stashes_.size(), 5);
  if (prompt_) {
    height += prompt_->fieldLabel ? 162 : 132;
    if (prompt_->toggleLabel) height += 24;
    height += 8;
  }
  return height;
}

// Each call counts a user and makes its host the current one, but only a call that finds no timer
// refreshes at once and starts one. Pair each call with one detach.
void IslandGitBoard::attach(GitBoardHost* host) {
  host_ = host;
  ++users_;
  if (timer_) return;
  refresh();
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(kRefreshIntervalMs);
  connect(timer_.get(), &QTimer::timeout, this, &IslandGitBoard::refresh);
  timer_->start();
  emit changed();
}

void IslandGitBoard::detach() {
  const int before = users_;
  users_ = std::max(users_ - 1, 0);
  // With two users the first detach leaves the timer running and the second removes it. A surplus
  // call keeps the count at 0.
  if (before <= 1 && timer_) {
    timer_.reset();
    emit changed();
  }
}

GitOutput IslandGitBoard::runGitWrite(const QStringList& arguments, const QString& repository, double timeout) {
  return runGit(arguments, repository, false, {}, timeout);
}

void IslandGitBoard::runOperation(std::function<GitOutput(const QString&)> work,
                                  std::function<void(const GitOutput&)> then) {
  const std::optional<QString> repo = currentRepo();
  // A refused call returns silently and its `then` is never run.
  if (!repo || working_ || prompt_) return;
  // Set before the work is queued, so a second call made meanwhile is refused. The path is copied
  // below, so a later change of selection does not redirect the work.
  assign(working_, true);
  assign(note_, std::optional<QString>());
  assign(recoveryPath_, std::optional<QString>());
  onQueue<GitOutput>(
      [work = std::move(work), path = *repo] {
        // An operation that fails this way still ends: `working` is cleared.
        try {
          return work(path);
        } catch (const std::exception& e) {
          return GitOutput::refusal(QString::fromUtf8(e.what()));
        }
      },
      [this, then = std::move(then)](const GitOutput& output) {
        // Cleared before `then` runs, so that `then` may start a further operation. The failure
        // note also comes first, which lets `then` replace it.
        assign(working_, false);
        if (!output.ok()) assign(note_, std::optional<QString>(gitErrorText(output)));
        if (then) then(output);
        refresh();
      });
}

// Takes the widest row within 1 to 6: rows of 2, 9 and 3 lanes give 6, and no rows give 1.
int gitLanesFor(const QList<GitGraphRow>& rows) {
  int lanes = 1;
  for (const GitGraphRow& row : rows) lanes = std::max(lanes, row.lanes);
  return std::min(lanes, 6);
}

}  // namespace zarp::native_island
