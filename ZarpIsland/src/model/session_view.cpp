/*
 * Keeps the state of one opened agent session and publishes it as transcript rows plus one state
 * map. The constructor seeds items and draft from process-wide stores, then starts the transcript
 * read and the search for the input route. Reads, sends and stops run in a thread pool on copied
 * values and hand their result to a callback that gets the view back. A read ends in applyRead,
 * which rebuilds the rows before follow, since follow looks up row ids to scroll. A ticker shared
 * by the open views starts a new read when the file's stamp changes.
 */
#include "model/session_view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include "agents/hub/agent_sessions_model.h"
#include "agents/main_queue.h"
#include "agents/panel/row_texts.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/session_rules.h"
#include "model/markdown_image.h"
#include "shared/ages.h"
#include "shared/language.h"
#include "shared/png_encoding.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

namespace {

using Role = AgentTranscriptItem::Role;

// Process-wide, main thread only.
QHash<QString, QList<AgentTranscriptItem>>& transcriptCache() {
  // Holds the last transcript read for a session id, so a reopened session shows its rows at once
  // while a fresh read runs.
  static QHash<QString, QList<AgentTranscriptItem>> cache;
  return cache;
}

// Outlives the views, so an unsent message comes back when its session is opened again.
QHash<QString, AgentDraft>& draftStore() {
  static QHash<QString, AgentDraft> store;
  return store;
}

// One 0.8-second ticker for every open session view, running while one is.
struct SessionTicker {
  QTimer* timer = nullptr;
  // Counts the live views: the constructor that raises it from 0 starts the timer, and the
  // destructor that brings it back to 0 stops it.
  int subscribers = 0;
};

// Makes the timer on first use, not during static setup, because its parent, the application
// object, must exist by then.
SessionTicker& sessionTicker() {
  static SessionTicker ticker;
  if (!ticker.timer) {
    ticker.timer = new QTimer(QCoreApplication::instance());
    ticker.timer->setInterval(kSessionTickMs);
  }
  return ticker;
}

const char* planSymbol(AgentPlanStep::Status status) {
  switch (status) {
    case AgentPlanStep::Status::pending: return "circle.dashed";
    case AgentPlanStep::Status::inProgress: return "circle";
    case AgentPlanStep::Status::completed: return "checkmark.circle.fill";
  }
  return "circle";
}

// Callers capture copies in `work`, not `this`, because it runs on a pool thread while the main
// thread may change the view; `done` gets the view as its argument instead. `pool` is
// dereferenced, so it must not be null.
template <typename Work, typename Done>
void offMainThread(AgentSessionView* view, QThreadPool* pool, Work work, Done done) {
  offMainThen(view, *pool, std::move(work), std::move(done));
}

}  // namespace

AgentSessionView::AgentSessionView(AgentSessionsModel& agents, AgentSession session, Tools tools, QObject* parent)
    : QObject(parent), agents_(agents), session_(std::move(session)), tools_(std::move(tools)) {
  if (auto cached = transcriptCache().find(session_.id); cached != transcriptCache().end()) {
    items_ = *cached;
    loaded_ = true;
  }
  if (auto stored = draftStore().find(session_.id); stored != draftStore().end()) {
    draft_ = stored->text;
    images_ = stored->images;
  }
  thinkingShown_ = thinking().has_value();
  reloadTranscript();
  rebuildRows();
  // The route is looked up once per view. Until it arrives `route_` is empty, and stopAgent
  // returns at once.
  offMainThread(
      this, tools_.pool, [session = session_, routes = tools_.routes] { return resolveInputRoute(session, routes); },
      [](AgentSessionView& view, AgentInputRoute route) {
        view.route_ = std::move(route);
        // A focus request waits for the route; an unavailable one drops it.
        if (view.agents_.composerFocus() == view.session_.id) {
          // Cleared before the signal, and for an unavailable route too, so one request is used up
          // once.
          view.agents_.clearComposerFocus();
          if (view.route_->kind != AgentInputRoute::Kind::unavailable) emit view.focusComposer();
        }
        view.publish();
      });
  SessionTicker& ticker = sessionTicker();
  connect(ticker.timer, &QTimer::timeout, this, &AgentSessionView::tick);
  if (ticker.subscribers++ == 0) ticker.timer->start();
}

AgentSessionView::~AgentSessionView() {
  // A focus request still waiting for this session goes with the view, so it can't take effect on
  // a later one.
  if (agents_.composerFocus() == session_.id) agents_.clearComposerFocus();
  SessionTicker& ticker = sessionTicker();
  if (--ticker.subscribers == 0) ticker.timer->stop();
}

void AgentSessionView::setSession(const AgentSession& session) {
  const bool updated = session.updated != session_.updated;
  session_ = session;
  if (updated) reloadTranscript();
  const bool shown = thinking().has_value();
  if (shown != thinkingShown_) {
    thinkingShown_ = shown;
    follow(false);
  }
  publish();
}

// Without a transcript path, or for a session on another host, there is no file to read here: the
// view just counts as loaded, so that the placeholder is chosen on that basis. Otherwise the read
// goes to the pool and ends in applyRead.
void AgentSessionView::reloadTranscript() {
  if (!session_.transcript || session_.host) {
    if (!loaded_) {
      loaded_ = true;
      rebuildRows();
    }
    return;
  }
  const QString path = *session_.transcript;
  // Taken before the read: if the file grows while it is read, the next tick sees a different
  // stamp and reads again. Taken afterwards, it could hide those lines.
  stamp_ = transcriptStamp(path);
  const bool thinkingBlocks = isClaudeDesktopApp(session_);
  const bool claude = session_.source == "claude";
  offMainThread(
      this, tools_.pool,
      [path, thinkingBlocks, claude] {
        std::optional<AgentTokenUsage> tokens;
        if (claude) tokens = readTranscriptTokens(path);
        return std::make_pair(readTranscript(path, kSessionTranscriptLimit, thinkingBlocks), tokens);
      },
      [](AgentSessionView& view, std::pair<QList<AgentTranscriptItem>, std::optional<AgentTokenUsage>> read) {
        view.applyRead(std::move(read.first), read.second);
      });
}

void AgentSessionView::applyRead(QList<AgentTranscriptItem> items, std::optional<AgentTokenUsage> tokens) {
  auto& cache = transcriptCache();
  // Checked before the insert, so the cache can hold one session more than the limit; the next
  // applyRead then empties it whole and keeps just its own. A dropped session is read from its
  // file again when opened.
  if (cache.size() > kSessionTranscriptCacheSessions) cache.clear();
  cache.insert(session_.id, items);
  // Must be worked out before `items_` and `loaded_` are set. The first read counts as a change
  // even when it brings no items, so follow still runs for it.
  const bool changedItems = items != items_ || !loaded_;
  items_ = std::move(items);
  tokens_ = tokens;
  loaded_ = true;
  rebuildRows();
  if (changedItems) follow(true);
  publish();
}

// Runs on each timeout of the shared timer. The stamp comparison keeps an unchanged file from
// being read again; sessions on another host or without a transcript are skipped.
void AgentSessionView::tick() {
  if (session_.transcript && !session_.host && transcriptStamp(session_.transcript) != stamp_) reloadTranscript();
  if (pending_ && pendingMessageSettled(*pending_, items_, tools_.now())) {
    pending_.reset();
    rebuildRows();
    publish();
  }
  // The subagents' ages move on.
  if (!runningSubagents(session_).isEmpty()) publish();
}

void AgentSessionView::settlePending() {
  if (pending_ && pendingMessageSettled(*pending_, items_, tools_.now())) pending_.reset();
}

// Carries out the one step followTranscript picks from the items, the pending message, the
// thinking line and the scroll state. `unseen_` is set without a publish, as both callers publish
// afterwards.
void AgentSessionView::follow(bool itemsChanged) {
  // Comes first, since both the pending flag passed to followTranscript and thinking() depend on
  // `pending_`.
  settlePending();
  const AgentFollowStep step =
      followTranscript(itemsChanged, items_, pending_.has_value(), thinking().has_value(), scroll_, placed_);
  switch (step.kind) {
    case AgentFollowStep::Kind::none: break;
    case AgentFollowStep::Kind::markUnseen: unseen_ = true; break;
    case AgentFollowStep::Kind::bottom: jumpToBottom(false); break;
    case AgentFollowStep::Kind::item: {
      // Rows are found by id, so `rowIds_` has to be current. An item folded into a tool group has
      // no "i" row: if item 8 is among the tools of block 7, "i8" gives -1 and the list scrolls to
      // "g7".
      const qsizetype index = rowIds_.indexOf("i" + QString::number(step.item));
      // Inside a tool group: the group's row.
      if (index >= 0) {
        emit scrollToRow(static_cast<int>(index));
      } else {
        for (const AgentTranscriptBlock& block : groupTranscriptBlocks(items_))
          for (const AgentTranscriptItem& tool : block.tools)
            if (tool.id == step.item)
              emit scrollToRow(static_cast<int>(rowIds_.indexOf("g" + QString::number(block.id))));
      }
      break;
    }
  }
}

void AgentSessionView::jumpToBottom(bool animated) {
  unseen_ = false;
  scroll_.follow = true;
  emit scrollToBottom(animated);
  publish();
}

void AgentSessionView::scrolled(double contentHeight, double distanceToEnd) {
  const auto flipped = scrollReport(scroll_, contentHeight, distanceToEnd);
  if (flipped == true && unseen_) {
    unseen_ = false;
    publish();
  }
}

// remove returns false for an id that isn't in the set, and the group is then opened. No publish
// is needed, as state() carries nothing about groups.
void AgentSessionView::toggleGroup(int id) {
  if (!openGroups_.remove(id)) openGroups_.insert(id);
  rebuildRows();
}

// Edits made in the view come in here, so draftReset isn't emitted back. An unchanged text stops
// early, without touching the store or sending signals.
void AgentSessionView::setDraft(const QString& text) {
  if (text == draft_) return;
  const int lines = composerLineCount(draft_);
  draft_ = text;
  stashDraft();
  if (composerLineCount(text) != lines) emit heightChanged();
  publish();
}

QStringList AgentSessionView::imagePaths() const {
  QStringList paths;
  for (const QUrl& url : images_) paths.append(url.toLocalFile());
  return paths;
}

void AgentSessionView::addImages(const QList<QUrl>& urls) {
  for (const QUrl& url : urls)
    if (!images_.contains(url)) images_.append(url);
  stashDraft();
  publish();
}

void AgentSessionView::removeImage(const QString& path) {
  images_.removeAll(QUrl::fromLocalFile(path));
  stashDraft();
  publish();
}

// Called after each change of text or images. With both empty the entry is removed, so storedDraft
// gives nullopt for a sent or emptied draft.
void AgentSessionView::stashDraft() {
  if (draft_.isEmpty() && images_.isEmpty()) draftStore().remove(session_.id);
  else draftStore().insert(session_.id, AgentDraft{draft_, images_});
}

// Sends text and images as one message, one send at a time. `*route_` below relies on
// composerAvailable refusing an empty route. The draft is cleared only when the send succeeds;
// after a failure text and images stay for another try, with a note.
void AgentSessionView::sendDraft() {
  const QString message = composeMessage(draft_, images_);
  if (message.isEmpty() || !composerAvailable(route_) || sending_) return;
  sending_ = true;
  sendNote_.clear();
  publish();
  offMainThread(
      this, tools_.pool,
      [message, route = *route_, routes = tools_.routes]() -> std::optional<QString> {
        if (route.kind == AgentInputRoute::Kind::desktop)
          return routes.desktopSend(route.app, message, route.session)
                     ? std::nullopt
                     : desktopSendNote(route.app, AgentDesktopSend::notRunning);
        if (sendToRoute(message, route, routes)) return std::nullopt;
        return terminalSendFailedText();
      },
      [message](AgentSessionView& view, std::optional<QString> note) {
        view.sending_ = false;
        if (note) {
          view.sendNote_ = *note;
        } else {
          const int lines = composerLineCount(view.draft_);
          view.draft_.clear();
          view.images_.clear();
          view.sendNote_.clear();
          view.stashDraft();
          view.pending_ = AgentPendingMessage{message, view.tools_.now(), lastUserText(view.items_)};
          emit view.draftReset();
          if (lines != 1) emit view.heightChanged();
          // Rows first, so the end jumped to already includes the pending row.
          view.rebuildRows();
          view.jumpToBottom(false);
        }
        view.publish();
      });
}

// Needs a known route but doesn't look at `sending_`, so a stop can go out during a send. A second
// call does nothing until the first result is back.
void AgentSessionView::stopAgent() {
  if (!route_ || interrupting_) return;
  interrupting_ = true;
  sendNote_.clear();
  publish();
  offMainThread(
      this, tools_.pool, [route = *route_, routes = tools_.routes] { return stopRoute(route, routes); },
      [](AgentSessionView& view, bool stopped) {
        view.interrupting_ = false;
        view.sendNote_ = stopped ? pick(view.tools_.english, "Asked it to stop", "已让它停下")
                                 : pick(view.tools_.english, "Couldn't stop it; press Esc or Stop over there",
                                        "没能停下它，请到那边按 Esc 或停止");
        view.publish();
      });
}

bool AgentSessionView::pasteImages() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard && pasteFrom(clipboard->mimeData());
}

// Tries image files first, then text, then a raw picture. Data with both text and a picture but no
// image files returns false and pastes as text. A failure on the way also returns false and
// attaches nothing.
bool AgentSessionView::pasteFrom(const QMimeData* data) {
  if (!data) return false;
  QList<QUrl> files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && isImageFileExtension(QFileInfo(url.toLocalFile()).suffix().toLower())) files.append(url);
  if (files.isEmpty()) {
    if (data->hasText() && !data->text().trimmed().isEmpty()) return false;
    if (!data->hasImage()) return false;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) return false;
    const QByteArray png = encode_png(image);
    if (png.isEmpty()) return false;
    // A private folder of our own: 0700, ours, never through a link; the
    // file made exclusively with 0600.
    std::filesystem::path folder;
    if (!tools_.pasteFolder.isEmpty()) {
      folder = tools_.pasteFolder.toStdString();
    } else {
      auto runtime = private_runtime_dir(ZARP_APP_IDENTIFIER);
      if (!runtime) return false;
      folder = *runtime / "zarp-island-paste";
    }
    if (!create_private_dir(folder)) return false;
    const std::filesystem::path file =
        folder / ("paste-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString() + ".png");
    if (!write_file_once(file, std::string_view(png.constData(), static_cast<size_t>(png.size())))) return false;
    files.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }
  addImages(files);
  return true;
}

// `sinceMs` is the epoch time that state() gives as "since". A start ahead of the clock counts as
// 0: with now at 2000 and since at 5000, the -3 seconds are raised to 0.
QString AgentSessionView::elapsedText(double sinceMs) const {
  const double seconds = (static_cast<double>(tools_.now().toMSecsSinceEpoch()) - sinceMs) / 1000;
  return durationText(std::max(0.0, seconds), tools_.english);
}

void AgentSessionView::answerCodexQuestion() { agents_.openAgentSession(session_.id); }
void AgentSessionView::goToTerminal() { agents_.openAgentSession(session_.id); }

bool AgentSessionView::chooseAction(const QString& label) {
  if (!isClaudeDesktopApp(session_)) {
    // The user answers in the session's own terminal or app.
    agents_.openAgentSession(session_.id);
    return false;
  }
  // The outcome arrives later through actionChosen, with the label, so the view can tell which
  // action it belongs to. Where desktopSendNote has no text for the outcome, the note says the
  // action was chosen.
  offMainThread(
      this, tools_.pool,
      [label, id = session_.id] { return chooseSuggestedAction(AgentDesktopApp::claude, label, id); },
      [label](AgentSessionView& view, AgentDesktopSend outcome) {
        const bool en = view.tools_.english;
        const QString note =
            desktopSendNote(AgentDesktopApp::claude, outcome)
                .value_or(en ? "Chose “" + label + "” in Claude" : "已在 Claude 里选了「" + label + "」");
        emit view.actionChosen(label, note);
      });
  return true;
}

// Builds the whole list anew from the items, the open groups and the pending message. Ids keep
// rows recognisable between builds: "i" plus the block id for a message, "g" plus the block id for
// a tool group, and fixed ids for the placeholder and the pending row.
void AgentSessionView::rebuildRows() {
  const bool en = tools_.english;
  QVariantList rows;
  const bool empty = items_.isEmpty() && !pending_;
  const AgentTranscriptPlaceholder placeholder = transcriptPlaceholder(empty, loaded_, session_);
  switch (placeholder.kind) {
    case AgentTranscriptPlaceholder::Kind::none: break;
    case AgentTranscriptPlaceholder::Kind::remote:
      rows.append(
          QVariantMap{{"id", "placeholder"}, {"kind", "note"}, {"text", remoteTranscriptText(placeholder.text, en)}});
      break;
    case AgentTranscriptPlaceholder::Kind::lastMessage:
      rows.append(QVariantMap{{"id", "i0"}, {"kind", "assistant"}, {"text", placeholder.text}});
      break;
    case AgentTranscriptPlaceholder::Kind::nothing:
      rows.append(QVariantMap{
          {"id", "placeholder"}, {"kind", "note"}, {"text", pick(en, "Nothing to show yet.", "还没有可显示的内容。")}});
      break;
  }
  const QString tipApp =
      isClaudeDesktopApp(session_) ? pick(en, "Choose this in Claude", "在 Claude 里选这一项") : [&] {
        const QString app = hostAppName(session_, agents_.home()).value_or("Claude");
        return en ? "Answer in " + app : "到 " + app + " 里回答";
      }();
  for (const AgentTranscriptBlock& block : groupTranscriptBlocks(items_)) {
    const AgentTranscriptItem& item = block.item;
    if (!block.tools.isEmpty()) {
      // Tool lines go into the row only while the group is open. `openGroups_` outlasts a new
      // read, so the choice is kept for the same block id.
      const bool open = openGroups_.contains(block.id);
      QStringList lines;
      for (const AgentTranscriptItem& tool : block.tools) lines.append("› " + showBidiControls(tool.text));
      rows.append(
          QVariantMap{{"id", "g" + QString::number(block.id)},
                      {"kind", "group"},
                      {"group", block.id},
                      {"text", showBidiControls(toolGroupSummary(block.tools, en))},
                      {"open", open},
                      {"lines", open ? lines : QStringList()},
                      {"tip", open ? pick(en, "Collapse", "收起") : pick(en, "Show tool calls", "展开工具调用")}});
      continue;
    }
    QVariantMap row{{"id", "i" + QString::number(block.id)},
                    {"kind", transcriptRoleName(item.role)},
                    {"text", showBidiControls(item.text)}};
    if (item.role == Role::nextStep) {
      row["ask"] = item.ask;
      row["actions"] = item.actions;
      row["tip"] = tipApp;
    } else if (item.role == Role::plan) {
      QVariantList steps;
      for (const AgentPlanStep& step : item.steps)
        steps.append(QVariantMap{{"text", showBidiControls(step.text)},
                                 {"status", planStatusName(step.status)},
                                 {"symbol", planSymbol(step.status)},
                                 {"done", step.status == AgentPlanStep::Status::completed}});
      row["steps"] = steps;
      row["staleText"] =
          item.stale ? pick(en, "Plan from before your last message", "上一条消息之前的计划") : QString();
    }
    rows.append(row);
  }
  if (pending_)
    rows.append(QVariantMap{
        {"id", "pending"}, {"kind", "user"}, {"text", showBidiControls(pending_->text)}, {"pending", true}});
  // Same order as `rows`, one id each, because follow hands the index found here to scrollToRow.
  rowIds_.clear();
  for (const QVariant& row : rows) rowIds_.append(row.toMap().value("id").toString());
  rows_.setRows(rows);
}

// Put together afresh on each read, so it needs no upkeep, but a member changed without a publish
// isn't announced to the view.
QVariantMap AgentSessionView::state() const {
  const bool en = tools_.english;
  QVariantList subagents;
  for (const AgentSubagentRow& row : subagentRows(session_, tools_.now(), en))
    subagents.append(QVariantMap{{"type", row.type}, {"activity", row.activity}, {"duration", row.duration}});
  QVariantMap thinkingMap;
  // A "since" of -1 means no start is known; elapsedText would take it as a time and count from
  // 1970.
  if (const auto line = thinking())
    thinkingMap = {{"text", line->text},
                   {"detail", line->detail},
                   {"since", line->since ? static_cast<double>(line->since->toMSecsSinceEpoch()) : -1.0}};
  const bool shown = !thinkingMap.isEmpty();
  QVariantMap composer{
      {"placeholder", composerPlaceholder(route_, session_.source, en)},
      {"available", composerAvailable(route_)},
      {"canSubmit", composerCanSubmit(route_, sending_, draft_, images_.size())},
      {"showStop", composerShowsStop(route_, shown, draft_, images_.size())},
      {"sending", sending_},
      {"interrupting", interrupting_},
      {"height", composerHeight(draft_)},
      {"stopTip", pick(en, "Stop (like pressing Esc in the terminal)", "停止（相当于在终端里按 Esc）")},
      // A terminal of this machine that takes no input from here: the way
      // there, one click away.
      {"offerJump", route_ && route_->kind == AgentInputRoute::Kind::unavailable && !session_.host &&
                        !session_.tty.isEmpty() && !session_.isOwnAssistantSession()},
      {"jumpText", pick(en, "Go to terminal", "跳到终端")},
      {"removeTip", pick(en, "Remove this image", "移除这张图片")},
  };
  QVariantMap out{
      {"summary", sessionStatsLine(session_, tokens_, en)},
      {"subagents", subagents},
      {"thinking", shown ? QVariant(thinkingMap) : QVariant()},
      {"unseen", unseen_},
      {"newMessages", pick(en, "New messages", "新消息")},
      {"composer", composer},
      {"sendNote", sendNote_},
      {"loaded", loaded_},
  };
  // The key is present only while the session waits on a question and carries it, so the view can
  // test for the key.
  if (session_.status == AgentStatus::question && session_.codexQuestion) {
    QVariantList items;
    for (const AgentCodexQuestionItem& item : session_.codexQuestion->items) {
      QVariantList options;
      for (const AgentCodexQuestionOption& option : item.options)
        options.append(QVariantMap{{"label", option.label}, {"detail", option.detail}});
      items.append(QVariantMap{{"text", item.text}, {"options", options}});
    }
    out["codexQuestion"] = QVariantMap{{"title", pick(en, "ChatGPT’s question", "ChatGPT 的提问")},
                                       {"answer", pick(en, "Answer in ChatGPT", "在 ChatGPT 中回答")},
                                       {"items", items}};
  }
  return out;
}

void AgentSessionView::publish() { emit changed(); }

qsizetype AgentSessionView::transcriptCacheSize() { return transcriptCache().size(); }

std::optional<AgentDraft> AgentSessionView::storedDraft(const QString& id) {
  auto found = draftStore().find(id);
  if (found == draftStore().end()) return std::nullopt;
  return *found;
}

// Open views keep their own items and draft, and put them back at their next read or edit.
void AgentSessionView::resetStores() {
  transcriptCache().clear();
  draftStore().clear();
}

}  // namespace zarp::native_island
