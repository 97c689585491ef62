/*
 * Turns the board's state into lists and maps for QML and passes the panel's clicks back to the
 * board. Most getters build their answer anew from the board on each read, while the outline rows
 * are kept in outlineRows_ and rebuilt only when the outline reports a change. The board's
 * `changed` first brings the outline up to date and is then passed on to the views. Row indexes
 * from QML are checked against the current lists before use, and selection changes have a signal
 * of their own.
 */
#include "git/git_board_view.h"

#include <QFileInfo>

#include "git/git_history_row.h"
#include "git/git_localized.h"
#include "git/git_texts.h"
#include "shared/ages.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

// These words are what QML compares against, so they must stay as they are when the enumerators
// are renamed.
QString stateName(GitRepoState state) {
  switch (state) {
    case GitRepoState::finished: return "finished";
    case GitRepoState::needsYou: return "needsYou";
    case GitRepoState::working: return "working";
    case GitRepoState::none: break;
  }
  return "none";
}

// The count matters only for finished and idle repositories: finished with 3 names 3 files to
// commit, finished with 0 gives the clean text, and a working one reads the same with either.
QString chipStateLine(GitRepoState state, int count) {
  const bool english = islandEnglish();
  switch (state) {
    case GitRepoState::needsYou: return text(git_texts::kSessionNeedsYou);
    case GitRepoState::working: return text(git_texts::kSessionWorking);
    case GitRepoState::finished:
      if (count < 1) return text(git_texts::kSessionsFinishedClean);
      return english ? QString("Sessions finished; %1 files to commit").arg(count)
                     : QString::fromUtf8("会话做完了，%1 个文件待提交").arg(count);
    case GitRepoState::none: break;
  }
  if (count < 1) return text(git_texts::kNoChanges);
  return english ? QString("%1 changed files").arg(count) : QString::fromUtf8("%1 个文件有改动").arg(count);
}

QVariantList edges(const QList<GitGraphEdge>& list) {
  QVariantList result;
  // The explicit QVariant keeps each pair as one element; appending the bare list would splice its
  // items in. Edges 0 to 1 and 1 to 1 give [[0,1],[1,1]], not [0,1,1,1].
  for (const GitGraphEdge& edge : list) result.append(QVariant(QVariantList{edge.from, edge.to}));
  return result;
}

// Dates a month old or older read as their day; future ones as "just now".
QString ageText(const QDateTime& date, const QDateTime& now) {
  // The bound is 30 days of 86400 seconds: 29 days are 2505600 seconds and read as an age, exactly
  // 30 days read as the day. A future date gives a negative number and so takes the first branch.
  return date.secsTo(now) < 2592000 ? relativeAgeText(date, now, islandEnglish()) : dayKey(date);
}

QVariantList changeList(const QList<GitFileChange>& list) {
  QVariantList result;
  for (const GitFileChange& change : list) {
    // QFileInfo gives "." as the path of a bare file name, so "a.txt" gets an empty folder, while
    // "src/a.txt" gets "src".
    result.append(
        QVariantMap{{"id", change.id()},
                    {"path", change.path},
                    {"name", QFileInfo(change.path).fileName()},
                    {"folder", QFileInfo(change.path).path() == "." ? QString() : QFileInfo(change.path).path()},
                    {"origin", change.origin.value_or(QString())},
                    {"code", change.code},
                    {"staged", change.staged}});
  }
  return result;
}

}  // namespace

GitBoardView::GitBoardView(IslandGitBoard& board, GitBoardHost* host, QObject* parent)
    : QObject(parent), board_(board), host_(host) {
  // Direct connections run in the order they are made, so the outline is already current when the
  // views hear `changed`. Swapping the two lines would let them read the old rows.
  connect(&board_, &IslandGitBoard::changed, this, &GitBoardView::syncOutline);
  connect(&board_, &IslandGitBoard::changed, this, &GitBoardView::changed);
  // The board may hold a status already, so the rows are filled without waiting for its next
  // signal.
  syncOutline();
}

// Rows and selection are compared apart, because an update can drop a selected key and each has
// its own signal.
void GitBoardView::syncOutline() {
  const QStringList before = outlineSelection();
  if (outline_.update(board_.status(), board_.treeView(), board_.currentRepo())) publishRows();
  if (outlineSelection() != before) emit selectionChanged();
}

// The colour of a folder's or group's letter: its first conflict, deletion
// or modification, else its first change.
static QString leadingCode(const QList<GitFileChange>& files) {
  // The first match in list order wins, not the gravest: "U", "M", "!" gives "M", and "U", "A"
  // gives "U".
  for (const GitFileChange& change : files) {
    if (change.code == "!" || change.code == "D" || change.code == "M") return change.code;
  }
  return files.isEmpty() ? QString() : files.first().code;
}

void GitBoardView::publishRows() {
  QVariantList rows;
  for (const GitOutlineRow& row : outline_.rows()) {
    // A file shows its own letter, a folder a bullet and a group nothing; the colour comes from
    // the files below the row in each case.
    rows.append(QVariantMap{
        {"key", row.key},
        {"title", row.title},
        {"folder", row.folder},
        {"staged", row.staged},
        {"group", row.group},
        {"isFile", row.file.has_value()},
        {"expanded", row.expanded},
        {"depth", row.depth},
        {"code", row.file    ? row.file->code
                 : row.group ? QString()
                             : QString::fromUtf8("•")},
        {"colorCode", leadingCode(row.files)},
        {"count", static_cast<int>(row.files.size())},
        {"extension", row.file ? QFileInfo(row.file->path).suffix().toLower() : QString()},
        {"tip", row.file ? row.file->path : row.title},
    });
  }
  // Stored before the signal, since the views read outlineRows while it is being delivered.
  outlineRows_ = rows;
  emit outlineChanged();
}

// Sorted so that the comparisons before and after a change see a difference in the keys only, not
// in their order.
QStringList GitBoardView::outlineSelection() const {
  QStringList keys(outline_.selected().begin(), outline_.selected().end());
  keys.sort();
  return keys;
}

// The conditions askStashPush checks again, save for an open question, which only that method
// looks at.
bool GitBoardView::canStash() const {
  const std::optional<GitStatus>& status = board_.status();
  return !board_.working() && status && status->changedPathCount() > 0 && !status->unborn;
}

// `modifiers` holds Qt's flag bits, of which Shift and Control are picked out. A click can change
// the rows, the selection or both, so each is signalled only when it did.
void GitBoardView::outlineClick(int index, int modifiers, int tapCount) {
  const QStringList before = outlineSelection();
  if (outline_.click(index, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier, tapCount)) publishRows();
  if (outlineSelection() != before) emit selectionChanged();
}

void GitBoardView::outlineStage(int index) {
  if (index < 0 || index >= outline_.rows().size()) return;
  // The row's own side decides the direction: a staged row is unstaged, another one staged. The
  // targets come from the outline and can be more than the clicked row.
  board_.stageChanges(outline_.targets(index), outline_.rows()[index].staged);
}

void GitBoardView::outlineSelectAll() {
  outline_.selectAllInFocusedGroup();
  // Sent without a comparison, so listeners may hear it with the selection unchanged.
  emit selectionChanged();
}

int GitBoardView::outlineMove(int step, bool extend) {
  const QStringList before = outlineSelection();
  const int to = outline_.moveSelection(step, extend);
  if (outlineSelection() != before) emit selectionChanged();
  return to;
}

// An index outside the rows returns the present offset, so the list stays where it is.
double GitBoardView::outlineRevealY(int index, double contentY, double height, double rowHeight) const {
  if (index < 0 || index >= outline_.rows().size()) return contentY;
  // The headers cover the top of the view, so their height is taken into account: two pinned
  // groups with rows 24 tall hide 48.
  const double pinned = static_cast<double>(pinnedGroups(contentY, rowHeight).size()) * rowHeight;
  return gitRevealOffset(index * rowHeight, rowHeight, outline_.rows()[index].group, contentY, height, pinned);
}

QVariantList GitBoardView::pinnedGroups(double contentY, double rowHeight) const {
  // Two lists in step: entry n of groupRows is the row whose top is entry n of tops.
  QList<int> groupRows;
  QList<double> tops;
  for (int i = 0; i < outline_.rows().size(); ++i) {
    if (!outline_.rows()[i].group) continue;
    groupRows.append(i);
    tops.append(i * rowHeight);
  }
  QVariantList pinned;
  // gitPinnedGroups answers with places in `tops`, which are turned back into row indexes. With
  // groups at rows 0 and 5 and rows 20 tall the tops are 0 and 100, and an answer of 1 becomes row
  // 5.
  for (int i : gitPinnedGroups(tops, QList<double>(tops.size(), rowHeight), contentY)) pinned.append(groupRows[i]);
  return pinned;
}

QString GitBoardView::outlineFile(int index) const {
  const std::optional<QString> repo = board_.currentRepo();
  // A row without a file and a missing repository both give the empty string, which callers must
  // not take for a path.
  if (!repo || index < 0 || index >= outline_.rows().size() || !outline_.rows()[index].file) return {};
  return *repo + "/" + outline_.rows()[index].file->path;
}

GitMenu GitBoardView::outlineMenu(int index, const GitMenuHooks& hooks) {
  if (index < 0 || index >= outline_.rows().size()) return {};
  // The selection comes first, because the targets asked for below depend on it; the other way
  // round the menu could act on the rows selected before.
  outline_.selectForMenu(index);
  emit selectionChanged();
  return gitFileMenu(board_, outline_.rows()[index], outline_.targets(index), hooks);
}

GitMenu GitBoardView::commitMenu(int index, const GitMenuHooks& hooks) {
  // An index that no longer fits the list gives an empty menu.
  if (index < 0 || index >= board_.commits().size()) return {};
  return gitCommitMenu(board_, board_.commits()[index], hooks);
}

GitMenu GitBoardView::stashMenu(int index, const GitMenuHooks& hooks) {
  if (index < 0 || index >= board_.stashes().size()) return {};
  return gitStashMenu(board_, board_.stashes()[index], hooks);
}

QVariantList GitBoardView::repos() const {
  QVariantList result;
  const std::optional<QString> current = board_.currentRepo();
  for (const GitRepo& repo : board_.repos()) {
    // -1 marks a repository that has no count yet. It goes to the views as it is, while the tip
    // raises it to 0 and so never speaks of -1 files.
    const int count = board_.counts().value(repo.path, -1);
    result.append(QVariantMap{{"path", repo.path},
                              {"name", QFileInfo(repo.path).fileName()},
                              {"state", stateName(repo.state)},
                              {"count", count},
                              {"selected", current == repo.path},
                              {"tip", repo.path + "\n" + chipStateLine(repo.state, std::max(count, 0))}});
  }
  return result;
}

// Without a status the map is empty, so the views must cope with absent keys.
QVariantMap GitBoardView::branch() const {
  const std::optional<GitStatus>& status = board_.status();
  if (!status) return {};
  // The upstream is looked at first, so a branch that has one shows it even before its first
  // commit.
  QString tip = status->upstream ? text(git_texts::kTracking) + *status->upstream
                : status->unborn ? text(git_texts::kNoCommitsYet)
                                 : text(git_texts::kNoUpstream);
  return QVariantMap{{"name", status->detached ? text(git_texts::kDetachedHead) : status->branch},
                     {"ahead", status->ahead},
                     {"behind", status->behind},
                     {"tip", tip}};
}

// The text shown in place of the lists, empty when there is a status to draw. A problem goes
// before all else; then repositories without a status read as still reading, and no repositories
// read as an empty board only once loading is done.
QString GitBoardView::bodyText() const {
  if (board_.problem()) return *board_.problem();
  if (!board_.repos().isEmpty()) return board_.status() ? QString() : text(git_texts::kReading);
  return text(board_.loaded() ? git_texts::kEmptyBoard : git_texts::kReading);
}

QVariantList GitBoardView::staged() const {
  return board_.status() ? changeList(board_.status()->staged) : QVariantList();
}
QVariantList GitBoardView::changes() const {
  return board_.status() ? changeList(board_.status()->changes) : QVariantList();
}

QVariantList GitBoardView::commits() const {
  QVariantList result;
  // Taken once, so that all rows measure their age from the same moment.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const GitCommit& commit : board_.commits()) {
    QVariantList labels;
    for (const GitRef& ref : gitRowLabels(commit)) {
      // Indexed by the value of the ref's kind, so the order here must follow the enumerators and
      // a new one needs its word.
      static const char* kinds[] = {"head", "branch", "remote", "tag"};
      labels.append(QVariantMap{{"name", gitRefLabelText(ref.name)}, {"kind", kinds[static_cast<int>(ref.kind)]}});
    }
    // A commit the graph does not know gets a default row instead of an error.
    const GitGraphRow row = board_.graph().value(commit.hash);
    // The same 30-day bound as in ageText, which must change along with it.
    const QString age =
        commit.date.secsTo(now) < 2592000 ? relativeAgeText(commit.date, now, islandEnglish()) : dayKey(commit.date);
    result.append(QVariantMap{{"hash", commit.hash},
                              {"short", commit.hash.left(7)},
                              {"subject", commit.subject},
                              {"author", gitAuthorText(commit.author)},
                              {"age", age},
                              {"refs", labels},
                              {"tip", gitCommitTip(commit)},
                              {"head", commit.head},
                              {"column", row.column},
                              {"top", edges(row.top)},
                              {"bottom", edges(row.bottom)}});
  }
  return result;
}

// The key is the stash's id, the value that selectedHistory holds when this row is chosen.
QVariantList GitBoardView::stashes() const {
  QVariantList result;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const GitStash& stash : board_.stashes()) {
    result.append(QVariantMap{{"key", stash.id()},
                              {"ref", stash.ref},
                              {"branch", stash.branch},
                              {"message", stash.message},
                              {"age", ageText(stash.date, now)},
                              {"tip", stash.ref + "  " + stash.message}});
  }
  return result;
}

// An empty map means that no question is open. Missing labels become empty strings, since QML gets
// no optional here.
QVariantMap GitBoardView::prompt() const {
  const std::shared_ptr<GitPrompt>& prompt = board_.prompt();
  if (!prompt) return {};
  return QVariantMap{{"id", prompt->id.toString()},
                     {"title", prompt->title},
                     {"detail", prompt->detail},
                     {"confirm", prompt->confirm},
                     {"fallback", prompt->fallback},
                     {"destructive", prompt->destructive},
                     {"fieldLabel", prompt->fieldLabel.value_or(QString())},
                     {"toggleLabel", prompt->toggleLabel.value_or(QString())},
                     {"text", prompt->text},
                     {"flag", prompt->flag}};
}

// The property is CONSTANT and has no signal, so a binding keeps the texts it read first.
QVariantMap GitBoardView::texts() const {
  return QVariantMap{{"placeholder", text(git_texts::kMessagePlaceholder)},
                     {"commit", text(git_texts::kCommit)},
                     {"generate", text(git_texts::kGenerate)},
                     {"stopGenerating", text(git_texts::kStopGenerating)},
                     {"changesHeader", text(git_texts::kChangesHeader)},
                     {"graph", text(git_texts::kGraph)},
                     {"stashes", text(git_texts::kStashes)},
                     {"stashChanges", text(git_texts::kStashChanges)},
                     {"stagedGroup", text(git_texts::kStagedGroup)},
                     {"changesGroup", text(git_texts::kChangesGroup)},
                     {"stage", text(git_texts::kStageChanges)},
                     {"unstage", text(git_texts::kUnstageChanges)},
                     {"stageAll", text(git_texts::kStageAll)},
                     {"unstageAll", text(git_texts::kUnstageAll)},
                     {"discard", text(git_texts::kDiscardEllipsis)},
                     {"showRecovery", text(git_texts::kShowRecoveryCopies)},
                     {"closeTab", text(git_texts::kCloseProjectTab)},
                     {"addProject", text(git_texts::kAddGitProject)},
                     {"refresh", text(git_texts::kRefresh)},
                     {"always", text(git_texts::kAlways)},
                     {"never", text(git_texts::kNever)},
                     {"cancel", text(git_texts::kCancel)},
                     {"settings", text(git_texts::kGitSettings)},
                     {"viewAsList", text(git_texts::kViewAsList)},
                     {"viewAsTree", text(git_texts::kViewAsTree)},
                     {"openFile", text(git_texts::kOpenFile)},
                     {"filesSuffix", text(git_texts::kFilesSuffix)},
                     {"sourceControlFiles", text(git_texts::kSourceControlFiles)},
                     {"expanded", text(git_texts::kExpanded)},
                     {"collapsed", text(git_texts::kCollapsed)},
                     {"commitMessage", text(git_texts::kCommitMessage)}};
}

void GitBoardView::attachPanel() {
  // A second call does nothing, and a preview host never attaches. As attached_ stays false then,
  // detachPanel does nothing for it either.
  if (attached_ || (host_ != nullptr && host_->preview())) return;
  // Set before the call, so that a signal from attach leading back here stops at the check above.
  attached_ = true;
  board_.attach(host_);
}

void GitBoardView::detachPanel() {
  if (!attached_) return;
  attached_ = false;
  // The question is cleared while the board is still attached, so none waits for an answer behind
  // a closed panel.
  board_.setPrompt(nullptr);
  board_.detach();
}

// An empty id takes the whole group, an unknown one nothing. `staged` chooses the list, so an id
// from the other list finds no match.
QList<GitFileChange> GitBoardView::selection(const QString& id, bool staged) const {
  QList<GitFileChange> chosen;
  if (!board_.status()) return chosen;
  for (const GitFileChange& change : staged ? board_.status()->staged : board_.status()->changes) {
    if (id.isEmpty() || change.id() == id) chosen.append(change);
  }
  return chosen;
}

void GitBoardView::stage(const QString& id) { board_.stageChanges(selection(id, false), false); }
void GitBoardView::unstage(const QString& id) { board_.stageChanges(selection(id, true), true); }
// Only unstaged changes are offered for discarding; the board asks before it acts.
void GitBoardView::discard(const QString& id) { board_.confirmDiscard(selection(id, false)); }

void GitBoardView::answerPrompt(const QString& choice) {
  if (!board_.prompt()) return;
  // A word that is not known counts as cancel, so a misspelt answer cannot start anything.
  const GitFallbackChoice answer = choice == "yes"      ? GitFallbackChoice::yes
                                   : choice == "always" ? GitFallbackChoice::always
                                   : choice == "never"  ? GitFallbackChoice::never
                                                        : GitFallbackChoice::cancel;
  board_.answer(board_.prompt()->id, answer);
}

// No signal, unlike the flag below: `changed` would have the views read nearly every property
// again at each key press.
void GitBoardView::setPromptText(const QString& text) {
  if (board_.prompt()) board_.prompt()->text = text;
}

void GitBoardView::setPromptFlag(bool flag) {
  // An equal value stops here, which ends the round trip when the check box writes back what it
  // was just given.
  if (!board_.prompt() || board_.prompt()->flag == flag) return;
  board_.prompt()->flag = flag;
  emit changed();  // the check box shows the new state
}

}  // namespace zarp::native_island
