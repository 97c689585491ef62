// Actions to the core and their acknowledgements: one action outstanding at a
// time, each with its time-out.
#include <QUuid>

#include "model/island_model.h"

#include "agents/hub/agent_sessions_model.h"
#include "shared/texts.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// A missing key and a value that is not a string look the same to the caller, so a malformed field
// cannot throw here.
std::optional<std::string> text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

void IslandModel::sendRaw(const std::string& json) const {
  // The pointer is good only while the string lives; sendAction passes a local one, so a callback
  // that needs the text later has to copy it.
  if (callback_) callback_(json.c_str());
}

// Checks that an action may go out, builds the message from the arguments and the model's state,
// records what was submitted and starts the time-out. applyAcknowledgement later uses that record
// to decide what to change.
void IslandModel::sendAction(const std::string& action, const IslandTask* task, std::optional<std::string> text,
                             std::optional<std::int64_t> minutes, std::optional<std::string> mode,
                             std::optional<std::string> entity) {
  // A second action is dropped without a message while the first one waits.
  if (pending_) return;
  if (snapshot_.revision < 1) {
    setMessage(localized(errors::kNotReady));
    return;
  }
  // The id is compared as exact text on return, so the acknowledgement has to echo it unchanged,
  // upper case included.
  const std::string requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  Json message = Json::object();
  message["requestId"] = requestId;
  message["revision"] = snapshot_.revision;
  message["action"] = action;
  if (task != nullptr) {
    message["taskId"] = task->id;
    // The front end looks the step up by its sub-task id, never by its text.
    if (task->stepIds && step_ >= 0 && static_cast<std::size_t>(step_) < task->stepIds->size())
      message["step"] = (*task->stepIds)[static_cast<std::size_t>(step_)];
  }
  if (snapshot_.timer) message["timerId"] = snapshot_.timer->id;
  if (text) message["text"] = *text;
  // Links and images are read from the model, not from the arguments, so they have to be in place
  // before the call.
  if (action == "journal") {
    Json links = Json::array();
    for (const auto& link : journalLinks_)
      links.push_back(Json{{"start", link.start}, {"end", link.end}, {"targetId", link.targetId}});
    message["links"] = links;
    Json images = Json::array();
    for (const auto& image : journalImages_) images.push_back(image.toBase64().toStdString());
    message["images"] = images;
  }
  if (action == "cat-chat") {
    Json history = Json::array();
    // Sends the last 12 turns: with 14 stored, it starts at index 2. The new message is not among
    // them, since turns are stored once a reply arrives; it travels as "text".
    const std::size_t first = catTurns_.size() > 12 ? catTurns_.size() - 12 : 0;
    for (std::size_t i = first; i < catTurns_.size(); ++i)
      history.push_back(Json{{"role", catTurns_[i].first}, {"text", catTurns_[i].second}});
    message["history"] = history;
  }
  if (minutes) message["minutes"] = *minutes;
  if (mode) message["mode"] = *mode;
  if (entity) message["entityId"] = *entity;
  const std::string json = dump_json(message);

  // All of this is set before sendRaw, so an acknowledgement that arrives from within the callback
  // already finds its request pending and the submitted values in place.
  pending_ = requestId;
  pendingAction_ = action;
  pendingMode_ = mode;
  submittedMinutes_ = minutes;
  submittedTask_ = task != nullptr ? std::optional<std::string>(task->id) : std::nullopt;
  submittedText_ = text;
  setMessage(localized(action == "cat-chat" ? texts::kCatThinking : texts::kSaving));
  notify();
  sendRaw(json);
  // The timer is not cancelled when an answer comes; the id passed along lets onActionTimeout tell
  // a late timer from a current one. With this as context, Qt drops the call if the model is gone.
  QTimer::singleShot(action == "cat-chat" ? chatTimeoutMs : actionTimeoutMs, this,
                     [this, requestId, action] { onActionTimeout(requestId, action); });
}

void IslandModel::onActionTimeout(const std::string& requestId, const std::string& action) {
  // Also true when nothing is pending, so a timer for an answered request changes nothing, even if
  // a newer action waits.
  if (pending_ != requestId) return;
  pending_.reset();
  setMessage(localized(action == "cat-chat" ? errors::kCatNoReply : errors::kNoResponse));
  notify();
}

// Matches an answer to its request, then applies the effects of the submitted action. Text that is
// not a JSON object is ignored.
void IslandModel::applyAcknowledgement(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed.ok() || !parsed->is_object()) return;
  const Json& ack = *parsed;
  const auto requestId = text_of(ack, "requestId");
  if (requestId) {
    auto waiting = backgroundAcks.find(*requestId);
    if (waiting != backgroundAcks.end()) {
      // The handler is moved out and its entry erased before the call, so it may add or remove
      // entries itself. These replies leave the pending action untouched.
      auto reply = std::move(waiting->second);
      backgroundAcks.erase(waiting);
      if (reply) reply(ack);
      return;
    }
  }
  // An answer with an id must match the pending one, so one that arrives after its time-out is
  // ignored. An answer without an id is passed over while an action is pending.
  if (requestId ? pending_ != requestId : pending_.has_value()) return;
  pending_.reset();

  // On an error the function returns before any field is cleared, so the user's text stays. Two
  // codes have their own localized message; otherwise the core's error text is shown.
  if (auto error = text_of(ack, "error")) {
    const auto code = text_of(ack, "code");
    if (code == "stale") setMessage(localized(errors::kStale));
    else if (code == "busy") setMessage(localized(errors::kBusy));
    else setMessage(*error);
    notify();
    return;
  }
  lastEntity_ = text_of(ack, "entityId");
  // The default message; branches below replace it where they have a better one.
  setMessage(localized(texts::kSaved));
  const std::optional<std::string> resultId =
      snapshot_.lastResult ? snapshot_.lastResult->id : std::optional<std::string>{};
  const std::string& action = pendingAction_;
  if (action == "capture") {
    captureEntity_ = lastEntity_;
    // Cleared only if it still equals what was sent: text typed while waiting is kept. The
    // journal, the empty state's field and the chat draft follow the same rule.
    if (submittedText_ && *submittedText_ == capture_) capture_.clear();
    setMessage(localized(captureTask_ && activeTask() ? texts::kAddedToTask : texts::kSavedToIdeas));
  } else if (action == "journal") {
    captureEntity_ = lastEntity_;
    if (submittedText_ && *submittedText_ == journal_) {
      journal_.clear();
      journalLinks_.clear();
      journalImages_.clear();
    }
    setMessage(localized(texts::kNoted));
  } else if (action == "complete") {
    // The result that is current now is marked as dismissed, and the finished task's id is kept
    // until undo-complete clears it.
    dismissedResult_ = resultId;
    completedTask_ = submittedTask_;
    ready_ = false;
    setTab(0);
    pickNextTask();
    setMessage(localized(texts::kTaskCompleted));
  } else if (action == "undo-capture") {
    // Undone once: nothing left for the row to offer.
    captureEntity_.reset();
  } else if (action == "undo-complete") {
    completedTask_.reset();
  } else if (action == "schedule") {
    scheduleEntity_ = lastEntity_;
    setMessage(localized(texts::kAddedToCalendar));
  } else if (action == "undo-schedule") {
    scheduleEntity_.reset();
  } else if (action == "start" || action == "short") {
    switchedFromResult_.reset();
    setTab(1);
    help_ = swap_ = false;
  } else if (action == "new-task" && pendingMode_ == "add") {
    // The query is trimmed before comparing, so "milk " still matches a submitted "milk". This
    // branch has to come before the general "new-task" one, which would select the new task
    // instead of just listing it.
    if (submittedText_ && *submittedText_ == trimmed(taskQuery_)) taskQuery_.clear();
    setMessage(localized(texts::kAddedToList));
  } else if (action == "duration") {
    if (submittedMinutes_) {
      duration_ = static_cast<int>(*submittedMinutes_);
      setMessage(localized(texts::kRoundNowBefore) + std::to_string(*submittedMinutes_) +
                 localized(texts::kRoundNowAfter));
    }
  } else if (action == "new-task") {
    selected_ = lastEntity_;
    ready_ = true;
    swap_ = false;
    dismissedResult_ = resultId;
    // Both kinds of new task become the selection; only a swap also records which result it was
    // switched from.
    if (pendingMode_ == "swap") switchedFromResult_ = resultId;
    if (submittedText_ && *submittedText_ == emptyText_) emptyText_.clear();
    tick();
  } else if (action == "swap" && !submittedTask_) {
    // A swap without a task means free focus. It is tested before the plain "swap" branch, which
    // would otherwise take it and clear the selection.
    ready_ = false;
    swap_ = false;
    setTab(1);
    setMessage(localized(texts::kFreeFocus));
  } else if (action == "swap") {
    selected_ = submittedTask_;
    ready_ = true;
    swap_ = false;
    taskQuery_.clear();
    dismissedResult_ = resultId;
    switchedFromResult_ = resultId;
    tick();
    setMessage(localized(texts::kReadyNext));
  } else if (action == "cat-chat") {
    const auto reply = text_of(ack, "reply");
    if (submittedText_ && reply && !reply->empty()) {
      // Question and reply are stored together, so the history holds complete pairs; keeping 12
      // entries means six exchanges.
      catTurns_.emplace_back("user", *submittedText_);
      catTurns_.emplace_back("assistant", *reply);
      if (catTurns_.size() > 12) catTurns_.erase(catTurns_.begin(), catTurns_.end() - 12);
      if (catDraft_ == *submittedText_) catDraft_.clear();
      setQuote(*reply);
      setMessage("");
    }
  }
  if (sizeChanged) sizeChanged();
  notify();
}

// Later writes win: integration keys replace preferences of the same name, and the hot key flag
// goes in last. That flag is left out, not set to false, when the key is free.
Json IslandModel::preferencesWithIntegration() const {
  Json preferences = pref_.json();
  preferences["available"] = true;
  const Json integration = agents_ ? agents_->agentIntegrationState() : Json{{"agentHooks", false}};
  for (auto it = integration.begin(); it != integration.end(); ++it) preferences[it.key()] = it.value();
  if (hotKeyTaken_) preferences["globalKeyTaken"] = true;
  return preferences;
}

void IslandModel::sendPreferencesChanged() {
  // Carries no request id and bypasses sendAction, so it goes out even while an action is pending
  // and starts no time-out.
  sendRaw(dump_json(Json{{"action", "preferences-changed"}, {"preferences", preferencesWithIntegration()}}));
}

// Controls of the focus page.
void IslandModel::startFromView() { startRound(selectedTask(), false); }
// Like the other controls that go through sendAction, this has no effect while an earlier action
// is unanswered.
void IslandModel::pauseFromView() { sendAction("pause"); }
void IslandModel::resumeFromView() { sendAction("resume"); }
void IslandModel::finishFromView() { sendAction("finish"); }

}  // namespace zarp::native_island
