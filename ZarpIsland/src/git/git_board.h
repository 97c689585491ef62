// IslandGitBoard: the git tab's one model object. Its state lives on the
// main thread; every git command runs on the board's work queue and comes
// back as a result posted to the main thread. Settings go to the island's
// settings file, never in preview.
#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "git/git_preview.h"
#include "git/git_prompt.h"
#include "git/git_queue.h"
#include "git/git_records.h"
#include "git/git_repos.h"
#include "git/git_runner.h"
#include "git/git_settings.h"
#include "git/git_stash.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

class SettingsStore;

// An acknowledgement of an island action, handed to whoever waits for it.
using GitAckReply = std::function<void(const Json&)>;

// What the board needs of the island it is shown in.
class GitBoardHost {
 public:
  virtual ~GitBoardHost() = default;
  // A preview instance: the board writes no settings and asks no assistant.
  virtual bool preview() const = 0;
  virtual QList<AgentSession> agentSessions() const = 0;
  // The workspace revision of the island's snapshot; below 1: not ready.
  virtual std::int64_t snapshotRevision() const = 0;
  // One action message (compact JSON) to the core.
  virtual void sendAction(const std::string& json) = 0;
  // The island's pending replies: the acknowledgement carrying this
  // "requestId" goes to `reply`; taking one removes it (empty when none).
  virtual void registerBackgroundAck(const std::string& requestId, GitAckReply reply) = 0;
  virtual GitAckReply takeBackgroundAck(const std::string& requestId) = 0;
};

enum class GitFallbackPurpose { commit, ai };

// What one refresh scan found, handed to the main thread.
struct GitScanResult {
  QList<GitRepo> repos;
  QMap<QString, int> counts;
  struct Current {
    GitStatus status;
    QList<GitStash> stashes;
    QList<GitCommit> commits;
  };
  std::optional<Current> current;  // for the repository on show, when its status was read
  int revision = 0;
  std::optional<QString> problem;
};

class IslandGitBoard : public QObject {
  Q_OBJECT

 public:
  // The board of the process, on the program's settings file.
  static IslandGitBoard& shared();
  explicit IslandGitBoard(SettingsStore& store, QObject* parent = nullptr);
  ~IslandGitBoard() override;

  // --- state (main thread) ---
  const QList<GitRepo>& repos() const { return repos_; }
  const QMap<QString, int>& counts() const { return counts_; }
  const std::optional<QString>& chosen() const { return chosen_; }
  const std::optional<GitStatus>& status() const { return status_; }
  const QList<GitStash>& stashes() const { return stashes_; }
  const QList<GitCommit>& commits() const { return commits_; }
  const QHash<QString, GitGraphRow>& graph() const { return graph_; }
  int lanes() const { return lanes_; }
  const std::optional<QString>& problem() const { return problem_; }
  bool loaded() const { return loaded_; }
  bool working() const { return working_; }
  const std::optional<QString>& note() const { return note_; }
  const std::optional<QString>& recoveryPath() const { return recoveryPath_; }
  const QString& message() const { return message_; }
  const std::shared_ptr<GitPrompt>& prompt() const { return prompt_; }
  bool showsHistory() const { return showsHistory_; }
  const std::optional<QString>& selectedHistory() const { return selectedHistory_; }
  bool treeView() const { return treeView_; }
  const std::optional<QString>& generating() const { return generating_; }
  bool aiAllChanges() const { return aiAllChanges_; }
  GitFallbackPolicy smartCommitPolicy() const { return smartCommitPolicy_; }
  GitFallbackPolicy aiUnstagedPolicy() const { return aiUnstagedPolicy_; }
  const QStringList& manualRepos() const { return manualRepos_; }
  const QSet<QString>& closedRepos() const { return closedRepos_; }
  bool addingRepository() const { return addingRepository_; }
  const QHash<QString, QString>& drafts() const { return drafts_; }
  int contextRevision() const { return contextRevision_; }
  int users() const { return users_; }
  bool timerRunning() const { return timer_ != nullptr; }
  bool refreshing() const { return refreshing_; }

  void setMessage(const QString& message) { assign(message_, message); }
  void setNote(const std::optional<QString>& note) { assign(note_, note); }
  void setProblem(const std::optional<QString>& problem) { assign(problem_, problem); }
  void setRecoveryPath(const std::optional<QString>& path) { assign(recoveryPath_, path); }
  void setPrompt(std::shared_ptr<GitPrompt> prompt);
  void setShowsHistory(bool shows) { assign(showsHistory_, shows); }
  void setSelectedHistory(const std::optional<QString>& key) { assign(selectedHistory_, key); }
  void setGenerating(const std::optional<QString>& generating) { assign(generating_, generating); }
  // The settings: each set writes its key, also when the value is the same.
  void setTreeView(bool on);
  void setAiAllChanges(bool on);
  void setSmartCommitPolicy(GitFallbackPolicy policy);
  void setAiUnstagedPolicy(GitFallbackPolicy policy);
  void setManualRepos(const QStringList& repos);
  void setClosedRepos(const QSet<QString>& repos);
  // The saved message of `repo`: the empty text after its commit.
  void setDraft(const QString& repo, const QString& message) { drafts_.insert(repo, message); }

  // The repository on show: `chosen` when listed, else the first tab.
  std::optional<QString> currentRepo() const;
  // The height the panel asks for, without the island's margins.
  double panelHeight() const;

  // A panel shown (not in preview) / hidden. While one is attached the
  // board refreshes every 2 s.
  void attach(GitBoardHost* host);
  void detach();
  // The island going away: the board holds no pointer to it from then on.
  void forgetHost(GitBoardHost* host) {
    if (host_ == host) host_ = nullptr;
  }

  // One write operation on the repository on show: none while another runs
  // or a prompt is on show. `work` runs on the queue; back on the main
  // thread a failure becomes the note, `then` runs, and the board refreshes.
  void runOperation(std::function<GitOutput(const QString&)> work,
                    std::function<void(const GitOutput&)> then = nullptr);
  static GitOutput runGitWrite(const QStringList& arguments, const QString& repository, double timeout);

  // Writes one setting unless the island is a preview.
  void persistSetting(const char* key, const std::string& value);

  // The recent list as stored, and storing it (preview rule as above).
  QStringList recentRepos() const;
  void writeRecentRepos(const QStringList& recent);

  // --- the refresh cycle ---
  void refresh();
  void applyScan(const GitScanResult& result);
  // How many scans have started: merged refresh requests start none.
  int scansStarted() const { return scansStarted_; }

  // --- the repository list ---
  void select(const QString& path);
  void addRepositoryFolders(const QStringList& folders);
  void finishAddingRepositories(const QStringList& roots, const QStringList& failed);
  void closeRepository(const QString& path);

  // --- working-tree changes (each one board operation) ---
  // Stages (or unstages) the changes that the current status still lists.
  void stageChanges(const QList<GitFileChange>& changes, bool unstage);
  // The discard question; confirmed, it discards in the same repository.
  void confirmDiscard(const QList<GitFileChange>& changes);
  void discardChanges(const QList<GitFileChange>& changes);
  void addToGitignore(const QList<GitFileChange>& changes);
  // Loads a change's preview (or the file at HEAD) on the queue, not as an
  // operation, and hands it to `show` on the main thread.
  void openPreview(const GitFileChange& change, bool headFile, std::function<void(const GitPreview&)> show);
  // Answers the prompt on show when `id` is still its id (Cancel only
  // closes it).
  void answer(const QUuid& id, GitFallbackChoice choice);

  // --- stashes (each asked with a question card, then one operation) ---
  void askStashPush();
  void askStashAction(const GitStash& stash, GitStashAction::Kind kind);

  // --- branches and commits (from the history menu) ---
  // The detached-checkout and new-branch questions; confirmed, one operation.
  void askCheckoutCommit(const GitCommit& commit);
  void askCreateBranch(const GitCommit& commit);
  // Switches to the local branch `name` while `repo` is still on show.
  void switchBranch(const QString& name, const QString& repo);

  // --- patches ---
  // A commit's or stash's patch in a preview (not an operation).
  void openChanges(const QString& hash, bool stash, const QString& title, std::function<void(const GitPreview&)> show);
  // Writes the patch to `target` as an operation, while `repo` is on show;
  // the note names the file.
  void savePatch(const QString& hash, bool stash, const QString& target, const std::optional<QString>& repo);

  // --- operation guards ---
  // On the queue: a failure to return instead of writing when the
  // repository is inside a merge, rebase, cherry-pick, revert or sequence,
  // has unresolved conflicts, or (with `requireClean`) has any change.
  static std::optional<GitOutput> operationBlocker(const QString& repository, bool requireClean);
  // Whether `repo` is still on show and nothing runs; else the note says so.
  bool isStillCurrent(const std::optional<QString>& repo);
  // A menu action, run only while isStillCurrent.
  static void runIfStillCurrent(const QPointer<IslandGitBoard>& board, const QString& repo,
                                const std::function<void()>& action);

  // --- commit and the assistant's message ---
  // Whether the composer may commit now (also its button's state).
  bool canCommit() const;
  void commit();
  // Asks for a message, or stops the one in flight.
  void generateCommitMessage();
  // Hooks left unset in the program: a fixed answer to fallback questions,
  // another way to the assistant, and when the 70 s wait is run out (tests
  // put their own clock here).
  std::function<GitFallbackChoice(GitFallbackPurpose)> fallbackPrompt;
  std::function<void(const Json& request, GitAckReply reply)> aiTransport;
  std::function<void(int milliseconds, std::function<void()> run)> schedule;

  // Runs `work` on the board's queue and `done` with its result back on the
  // main thread, while the board exists.
  template <typename T>
  void onQueue(std::function<T()> work, std::function<void(const T&)> done) {
    QPointer<IslandGitBoard> self(this);
    queue_.post([self, work = std::move(work), done = std::move(done)] {
      T result = work();
      if (!self) return;
      QMetaObject::invokeMethod(
          self.data(),
          [self, result = std::move(result), done] {
            if (self) done(result);
          },
          Qt::QueuedConnection);
    });
  }
  GitWorkQueue& queue() { return queue_; }

 signals:
  // Any published state changed.
  void changed();

 private:
  template <typename T>
  void assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
  }
  void enterRepository(const std::optional<QString>& target);
  void askFallback(GitFallbackPurpose purpose, const QString& repo, const GitStatus& reviewed, const QString& message);
  void resolveCommitFallback(GitFallbackChoice choice, const QString& repo, const GitStatus& reviewed,
                             const QString& message);
  void runCommit(const QString& repo, bool stageAll, const GitStatus& reviewed, const QString& message);
  void resolveAIFallback(GitFallbackChoice choice, const QString& repo, const GitStatus& reviewed);
  void startGeneration(const QString& repo, const GitStatus& reviewed, bool allChanges);
  void sendCommitContext(const QString& requestId, Json context);
  void islandTransport(Json context, GitAckReply reply);
  void receiveCommitMessage(const QString& requestId, const Json& answer);
  struct ScanInput;
  static GitScanResult scanRepositories(const ScanInput& input);

  SettingsStore& store_;
  GitBoardHost* host_ = nullptr;

  QList<GitRepo> repos_;
  QMap<QString, int> counts_;
  std::optional<QString> chosen_;
  std::optional<GitStatus> status_;
  QList<GitStash> stashes_;
  QList<GitCommit> commits_;
  QHash<QString, GitGraphRow> graph_;
  int lanes_ = 1;
  std::optional<QString> problem_;
  bool loaded_ = false;
  bool working_ = false;
  std::optional<QString> note_;
  std::optional<QString> recoveryPath_;
  QString message_;
  std::shared_ptr<GitPrompt> prompt_;
  bool showsHistory_ = false;
  std::optional<QString> selectedHistory_;
  bool treeView_ = false;
  std::optional<QString> generating_;
  bool aiAllChanges_ = false;
  GitFallbackPolicy smartCommitPolicy_ = GitFallbackPolicy::ask;
  GitFallbackPolicy aiUnstagedPolicy_ = GitFallbackPolicy::ask;
  QStringList manualRepos_;
  QSet<QString> closedRepos_;
  bool addingRepository_ = false;

  QHash<QString, QString> drafts_;
  int users_ = 0;
  std::unique_ptr<QTimer> timer_;
  bool refreshing_ = false;
  bool again_ = false;
  int contextRevision_ = 0;
  int scansStarted_ = 0;
  // Working folder -> repository root ("" outside any); touched only on the
  // queue.
  std::shared_ptr<QHash<QString, QString>> toplevels_;
  GitWorkQueue queue_;
};

// A whole SHA-1 or SHA-256 object name: 40 or 64 hexadecimal digits.
bool isFullObjectName(const QString& text);

// The lanes the history column reserves for these rows: 1 to 6.
int gitLanesFor(const QList<GitGraphRow>& rows);

}  // namespace zarp::native_island
