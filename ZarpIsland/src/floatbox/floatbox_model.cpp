/*
 * Keeps the state of an assistant box that talks to its backend in JSON messages. User actions
 * such as submit, correctGrammar and findPlan check isBusy, set their state under a fresh id, and
 * then send a request. Replies come in through handleUpdate, which uses that id to route them to
 * the follow-up, the plan, the grammar correction or an answer turn. Calendar writes use a second
 * id, writeID, matched in planWritten. Timers and screen captures call back through weakly, so a
 * callback that outlives the model does nothing.
 */
#include "floatbox/floatbox_model.h"

#include <QDateTime>
#include <QRegularExpression>

#include "floatbox/plan_rules.h"
#include "floatbox/suggestions.h"
#include "shared/graphemes.h"

namespace zarp::native_island::floatbox {

namespace {

constexpr const char* kAgentKey = "floatBoxAgent";
constexpr const char* kAskedKey = "floatBoxAsked";

// The returned pointer refers into `object`, so it must not outlive it.
const Json* field(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A value of another type reads the same as a missing one, so callers have a single case to
// handle.
std::optional<QString> stringField(const Json& object, const char* key) {
  const auto* value = field(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get<std::string>());
}

double secondsSince1970(Moment moment) { return std::chrono::duration<double>(moment.time_since_epoch()).count(); }

std::string toStd(const QString& text) { return text.toStdString(); }

}  // namespace

// A first question with neither window text nor a selection has nothing to refer to, so it asks
// for the screen whatever it says. Otherwise the wording decides: "what does this say" matches,
// "thanks" does not.
bool questionWantsScreen(const QString& prompt, bool windowText, bool selection, bool conversationEmpty) {
  if (conversationEmpty && !windowText && !selection) return true;
  static const QRegularExpression chinese(
      QStringLiteral("(屏幕|这一屏|这屏|画面|截图|截屏|页面上|窗口里|界面上|显示的|看到的|正在看|我在看|眼前|在说什么|"
                     "写的什么|写了什么|上面写|这上面|这里写)"));
  // The \b at both ends keeps the match to whole words: "my screen" matches, "screening" does not.
  // The Chinese pattern has no such bounds, since Chinese is written without spaces between words.
  static const QRegularExpression english(
      QStringLiteral(
          R"((?i)\b(screen|screenshot|on my display|this page|this window|what am i (looking at|seeing)|what does (this|it) say|what's shown|in front of me)\b)"),
      QRegularExpression::UseUnicodePropertiesOption);
  return chinese.match(prompt).hasMatch() || english.match(prompt).hasMatch();
}

FloatBoxModel::FloatBoxModel(std::function<void(const std::string&)> send, FloatBoxEnvironment environment)
    : send_(std::move(send)), environment_(std::move(environment)), alive_(std::make_shared<FloatBoxModel*>(this)) {
  // Settings are read through the member environment_, because the parameter has already been
  // moved from.
  agentID = QString::fromStdString(environment_.readSetting(kAgentKey).value_or(std::string()));
  asked = askedFromJson(environment_.readSetting(kAskedKey).value_or(std::string()));
  saveAsked = [this](const std::vector<FloatBoxAsked>& list) {
    environment_.writeSetting(kAskedKey, askedToJson(list));
  };
}

// A callback may be running, with its own strong hold on the shared pointer, while the model is
// destroyed. Nulling the pointee covers that case, where an expired weak_ptr would not.
FloatBoxModel::~FloatBoxModel() { *alive_ = nullptr; }

// Wraps work for later. The lock keeps the small shared cell alive, not the model, so both tests
// are needed: the cell must still exist and must still point to a model.
std::function<void()> FloatBoxModel::weakly(std::function<void(FloatBoxModel&)> work) {
  return [held = std::weak_ptr<FloatBoxModel*>(alive_), work = std::move(work)] {
    if (auto model = held.lock(); model && *model != nullptr) work(**model);
  };
}

QString FloatBoxModel::localizedText(const char* en, const char* zh) const {
  return environment_.english ? QString::fromUtf8(en) : QString::fromUtf8(zh);
}

// Falls back to the first listed agent when the saved id is not in the list, for example before a
// choice was made. It gives none only when the list is empty, and callers have to handle that.
std::optional<FloatBoxAgent> FloatBoxModel::chosenAgent() const {
  for (const auto& agent : agents)
    if (agent.id == agentID) return agent;
  if (!agents.empty()) return agents.front();
  return std::nullopt;
}

// Gates the actions that start new work. A plan that is ready, added or undone is at rest and does
// not block, and neither does a pending follow-up request, so the user can ask again while a
// suggestion is being fetched.
bool FloatBoxModel::isBusy() const {
  if (answering || capturing) return true;
  if (grammar && !grammar->done) return true;
  if (plan && (plan->stage == FloatBoxPlan::Stage::finding || plan->stage == FloatBoxPlan::Stage::adding ||
               plan->stage == FloatBoxPlan::Stage::undoing))
    return true;
  return false;
}

bool FloatBoxModel::canSend() const { return !isBusy() && !draft.trimmed().isEmpty(); }

// Reads as empty once attachContext has switched useSelection off, so a selection goes out with
// one request and is not repeated with the next.
QString FloatBoxModel::selectionText() const { return useSelection && context ? context->selection : QString(); }

// Current work hides the aftermath, so a Done or Failed mood shows only once isBusy is false
// again.
AgentCatMood FloatBoxModel::catMood() const {
  if (isBusy() || voice || recordingSince) return AgentCatMood::Working;
  return aftermath.value_or(AgentCatMood::Calm);
}

// The order is the priority: the first state that holds supplies the text, so recording wins over
// everything and a plain answer comes last.
QString FloatBoxModel::statusText() const {
  if (recordingSince) return localizedText("Recording…", "录屏中…");
  if (capturing) return localizedText("Looking at the screen…", "正在看屏幕…");
  if (voice) return localizedText("Listening…", "正在听…");
  if (grammar && !grammar->done) return localizedText("Correcting…", "正在改语法…");
  if (plan) {
    switch (plan->stage) {
      case FloatBoxPlan::Stage::undoing: return localizedText("Undoing…", "正在撤销…");
      case FloatBoxPlan::Stage::adding: return localizedText("Adding…", "正在加入日历…");
      case FloatBoxPlan::Stage::finding: return localizedText("Finding dates…", "正在找日程…");
      default: break;  // a plan at rest says nothing
    }
  }
  if (answering) return localizedText("Thinking…", "思考中…");
  return {};
}

std::optional<QString> FloatBoxModel::idleSuggestion() const {
  if (turns.empty()) return screenHint(environment_.english);
  return followUp;
}

// Returns only the part still to be typed. With the draft "How do" and the completion "How do I",
// mid(6) gives " I".
std::optional<QString> FloatBoxModel::suggestion() const {
  if (draft.isEmpty()) {
    if (isBusy()) return std::nullopt;
    return idleSuggestion();
  }
  const auto completion = questionCompletion(draft, asked, followUp, environment_.english);
  if (!completion) return std::nullopt;
  return completion->mid(draft.size());
}

// Failed and empty turns are dropped before the limit is applied, so they take no place from
// usable ones. The answer still being waited for has no text and is left out as well.
Json FloatBoxModel::history() const {
  std::vector<const FloatBoxTurn*> usable;
  for (const auto& turn : turns)
    if (!turn.failed && !turn.text.isEmpty()) usable.push_back(&turn);
  // The comparison comes first because the sizes are unsigned and a plain subtraction would wrap
  // round. Two usable turns over the limit give skip = 2, which drops the two oldest.
  const std::size_t skip = usable.size() > kHistoryTurnLimit ? usable.size() - kHistoryTurnLimit : 0;
  Json list = Json::array();
  for (std::size_t i = skip; i < usable.size(); ++i) {
    QString text = usable[i]->text;
    if (graphemeLength(text) > kHistoryTextLimit) text = graphemeLeft(text, kHistoryTextLimit) + QStringLiteral("…");
    list.push_back(Json{{"role", usable[i]->user ? "user" : "assistant"}, {"text", toStd(text)}});
  }
  return list;
}

void FloatBoxModel::sendRequest(const Json& request) { send_(dump_json(request)); }

// Adds what is at hand to the request and returns the shot so the caller can keep it with the
// turn. It leaves `pending` set; submit and findPlan clear it themselves. A window with only a
// title is attached too, although callers count only its text when deciding on a capture.
std::optional<FloatBoxShot> FloatBoxModel::attachContext(Json& request) {
  std::optional<FloatBoxShot> shot = pending;
  if (shot) {
    request["image"] = Json{{"mimeType", "image/jpeg"}, {"data", shot->jpeg.toBase64().toStdString()}};
    request["imageKind"] = toStd(shot->kind);
    request["frames"] = shot->frames;
    request["ocr"] = toStd(shot->ocr);
  }
  if (useWindow && context && (!context->title.isEmpty() || !context->text.isEmpty()))
    request["window"] =
        Json{{"app", toStd(context->app)}, {"title", toStd(context->title)}, {"text", toStd(context->text)}};
  if (const auto selection = selectionText(); !selection.isEmpty()) {
    request["selection"] = toStd(selection);
    useSelection = false;
  }
  return shot;
}

// May run twice for one question. The first pass can start a capture and return with the draft
// untouched; the callback then submits that same draft with skipCapture set, so a capture that
// brought no shot does not lead to another.
void FloatBoxModel::submit(bool skipCapture) {
  const auto prompt = draft.trimmed();
  if (!canSend() || prompt.isEmpty()) return;
  const auto agent = chosenAgent();
  if (!agent) {
    showNoAgent();
    return;
  }
  const bool windowText = useWindow && context && !context->text.isEmpty();
  if (!skipCapture && !pending && questionWantsScreen(prompt, windowText, !selectionText().isEmpty(), turns.empty())) {
    captureScreen(weakly([](FloatBoxModel& model) { model.submit(true); }));
    return;
  }
  // Forgetting the id is enough to drop a follow-up still on its way: its reply then matches
  // nothing in handleUpdate.
  followUpAsk.reset();
  followUp.reset();
  asked = rememberQuestion(prompt, secondsSince1970(environment_.now()), std::move(asked));
  saveAsked(asked);
  const auto id = environment_.newId();
  Json request = Json::object();
  request["action"] = "ask";
  request["id"] = toStd(id);
  request["agent"] = toStd(agent->id);
  request["prompt"] = toStd(prompt);
  // Has to be taken before the question is added to `turns`, or the prompt would be sent both here
  // and as "prompt".
  request["history"] = history();
  request["locale"] = environment_.english ? "en" : "zh";
  const auto shot = attachContext(request);
  const auto now = environment_.now();
  // The answer turn carries the request's own id, which is how updates find it. The question gets
  // a suffixed id so the two stay distinct.
  turns.push_back({id + QStringLiteral("-question"), true, prompt, shot, false, now, std::nullopt, 0, now});
  turns.push_back({id, false, QString(), std::nullopt, false, now, std::nullopt, 0, now});
  draft.clear();
  pending.reset();
  notice.reset();
  noticeAction = nullptr;
  aftermath.reset();
  // From here isBusy holds. The turns and this id are in place before the send, so a reply that
  // arrives during sendRequest finds its turn.
  answering = id;
  changed();
  sendRequest(request);
}

// The last two flags of an entry are needsScreen and plan. The to-do entry has no prompt because
// runQuick hands plan entries to findPlan, which supplies its own wording.
std::vector<FloatBoxQuick> FloatBoxModel::quickPrompts(const std::optional<FloatBoxContext>& shown) const {
  std::vector<FloatBoxQuick> quick;
  if (shown && !shown->selection.isEmpty()) {
    quick.push_back({QStringLiteral("explain"), localizedText("Explain the selection", "解释选中的文字"),
                     localizedText("Explain the text I selected.", "解释一下我选中的这段文字。"), false, false});
    if (environment_.english)
      quick.push_back({QStringLiteral("translate"), QStringLiteral("Translate to Chinese"),
                       QStringLiteral("Translate the text I selected into Chinese."), false, false});
    else
      quick.push_back({QStringLiteral("translate"), QStringLiteral("翻译成英文"),
                       QStringLiteral("把我选中的文字翻译成英文。"), false, false});
  }
  quick.push_back(
      {QStringLiteral("summary"), localizedText("Summarize this", "总结这一屏"),
       localizedText("Summarize what I'm looking at in a few points.", "总结一下我正在看的内容，列出要点。"), true,
       false});
  quick.push_back(
      {QStringLiteral("todo"), localizedText("Add dates to calendar", "找出日程加入日历"), QString(), true, true});
  return quick;
}

// A prompt entry replaces whatever was in the draft and then goes through submit, so it is
// recorded and answered like a typed question.
void FloatBoxModel::runQuick(const FloatBoxQuick& quick) {
  if (isBusy()) return;
  if (quick.plan) {
    findPlan(std::nullopt);
    return;
  }
  draft = quick.prompt;
  changed();
  // The entry's flag decides about the screen here, not its wording, which is why both paths call
  // submit(true). Window text, a shot already taken or a selection each make a capture
  // unnecessary.
  const bool ready = !quick.needsScreen || (useWindow && context && !context->text.isEmpty()) || pending.has_value() ||
                     !selectionText().isEmpty();
  if (ready) {
    submit(true);
    return;
  }
  captureScreen(weakly([](FloatBoxModel& model) { model.submit(true); }));
}

// A typed draft wins over the selection. The selection is read straight from the context, so it is
// usable here even after useSelection was switched off. `source` records which one was used, so
// that applyGrammar puts the result back in the right place.
void FloatBoxModel::correctGrammar() {
  if (isBusy()) return;
  const auto agent = chosenAgent();
  if (!agent) return;
  auto text = draft.trimmed();
  auto source = FloatBoxGrammar::Source::draft;
  if (text.isEmpty()) {
    text = context ? context->selection : QString();
    source = FloatBoxGrammar::Source::selection;
  }
  if (text.isEmpty()) {
    notice = localizedText("Type or select some text in another app first.",
                           "先输入或在别的应用里选中一段文字，再点改语法。");
    noticeAction = nullptr;
    changed();
    return;
  }
  // Replaces an earlier finished correction, whose late updates would no longer match by id.
  grammar = FloatBoxGrammar{environment_.newId(), source, text, QString(), false, false};
  notice.reset();
  noticeAction = nullptr;
  changed();
  sendRequest(Json{{"action", "ask"},
                   {"id", toStd(grammar->id)},
                   {"agent", toStd(agent->id)},
                   {"mode", "grammar"},
                   {"prompt", toStd(text)},
                   {"locale", environment_.english ? "en" : "zh"}});
}

void FloatBoxModel::applyGrammar() {
  if (!grammar || !grammar->done || grammar->failed) return;
  // Text and source are copied out first, because grammar.reset() destroys the object they live
  // in.
  const auto text = grammar->corrected.trimmed();
  const auto source = grammar->source;
  grammar.reset();
  if (source == FloatBoxGrammar::Source::selection) {
    // The notice waits for the outcome: a paste is sent a moment later.
    changed();
    // Does by hand what weakly does, since this callback takes an argument and weakly wraps only
    // callbacks without one.
    auto held = std::weak_ptr<FloatBoxModel*>(alive_);
    replaceSelection(text, [held, text](bool replaced) {
      auto alive = held.lock();
      if (!alive || *alive == nullptr) return;
      auto& model = **alive;
      if (!replaced) return model.correctionRefused(text);
      model.notice = model.localizedText("Replaced in place.", "已替换原文。");
      model.noticeAction = nullptr;
      model.changed();
    });
    return;
  } else {
    draft = text;
  }
  changed();
}

// The correction has already been dropped from `grammar` by now, so copying it is what keeps the
// text available to the user.
void FloatBoxModel::correctionRefused(const QString& text) {
  copy(text);
  notice = localizedText("That app won't take the text directly; the correction is copied, paste it in.",
                         "那个应用不让直接替换，已复制改好的文字，粘贴即可。");
  noticeAction = nullptr;
  changed();
}

// A correction or a date search is dropped at once, so its later replies match nothing. An answer
// stays in place with `answering` set until its final update arrives, which lets handleUpdate keep
// the partial text and record the time. Plans being added or undone are not stopped.
void FloatBoxModel::stop() {
  if (grammar && !grammar->done) {
    // Copied because the reset below destroys the id before the request is built.
    const auto id = grammar->id;
    grammar.reset();
    sendRequest(Json{{"action", "stop"}, {"id", toStd(id)}});
  }
  if (plan && plan->stage == FloatBoxPlan::Stage::finding) {
    const auto id = plan->id;
    plan.reset();
    sendRequest(Json{{"action", "stop"}, {"id", toStd(id)}});
  }
  if (answering) sendRequest(Json{{"action", "stop"}, {"id", toStd(*answering)}});
  changed();
}

// stop() and cancelFollowUp() come first because they need the ids that the lines below clear.
// Replies that still arrive for cleared turns are ignored, as no turn has their id.
void FloatBoxModel::newConversation() {
  stop();
  cancelFollowUp();
  turns.clear();
  pending.reset();
  draft.clear();
  answering.reset();
  notice.reset();
  noticeAction = nullptr;
  grammar.reset();
  plan.reset();
  changed();
}

void FloatBoxModel::chooseAgent(const QString& id) {
  agentID = id;
  environment_.writeSetting(kAgentKey, toStd(id));
  changed();
}

// Runs after an answer is done. Fewer than two history entries means there is no question with an
// answer yet, for instance when the answer came back empty and history() left it out.
void FloatBoxModel::requestFollowUp() {
  const auto agent = chosenAgent();
  if (!agent) return;
  auto past = history();
  if (past.size() < 2) return;
  followUpAsk = environment_.newId();
  sendRequest(Json{{"action", "ask"},
                   {"id", toStd(*followUpAsk)},
                   {"agent", toStd(agent->id)},
                   {"mode", "followup"},
                   {"prompt", ""},
                   {"history", std::move(past)},
                   {"locale", environment_.english ? "en" : "zh"}});
}

void FloatBoxModel::cancelFollowUp() {
  if (followUpAsk) sendRequest(Json{{"action", "stop"}, {"id", toStd(*followUpAsk)}});
  followUpAsk.reset();
  followUp.reset();
  changed();
}

// Shows a mood for a while: Done clears after 3 seconds, Failed turns into FailedQuiet after 20.
// With no timer function in the environment the mood stays as set.
void FloatBoxModel::setAftermath(AgentCatMood mood) {
  aftermath = mood;
  const auto generation = ++aftermathGeneration_;
  changed();
  if (!environment_.after) return;
  const auto delay = mood == AgentCatMood::Failed ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(3000);
  environment_.after(delay, weakly([generation, mood](FloatBoxModel& model) {
                       // Only the newest mood's timer may act. If Done is set as generation 4 and
                       // Failed follows as 5, the timer of 4 sees 5 and leaves the failure
                       // showing.
                       if (model.aftermathGeneration_ != generation) return;
                       if (mood == AgentCatMood::Failed) model.aftermath = AgentCatMood::FailedQuiet;
                       else model.aftermath.reset();
                       model.changed();
                     }));
}

void FloatBoxModel::showNoAgent() {
  notice = localizedText("No CLI agent found: install and sign in to Claude Code or Codex first.",
                         "没有找到可用的命令行 Agent：先装好并登录 Claude Code 或 Codex。");
  noticeAction = nullptr;
  changed();
  sendRequest(Json{{"action", "agents"}, {"force", true}});
}

void FloatBoxModel::requestAgents() { sendRequest(Json{{"action", "agents"}}); }

// The order of the checks matters. "enabled" and "agents" carry no id and are handled before one
// is required; "written" is matched by writeID, not by the plan's id. What remains is tried
// against the follow-up, the plan, the grammar correction and the answer turns, and an update that
// fits none is dropped.
void FloatBoxModel::handleUpdate(const std::string& text) {
  const auto parsed = parse_json(text, DuplicateKeys::keep_last);
  if (!parsed || !parsed.value().is_object()) return;
  const Json& update = parsed.value();
  const auto type = stringField(update, "type");
  if (!type) return;
  const std::string kind = type->toStdString();
  if (kind == "enabled") {
    const auto* value = field(update, "value");
    // Anything but a boolean true, a missing value included, counts as disabled.
    enabledChanged(value != nullptr && value->is_boolean() && value->get<bool>());
    return;
  }
  if (kind == "agents") {
    std::vector<FloatBoxAgent> listed;
    if (const auto* list = field(update, "agents"); list != nullptr && list->is_array()) {
      for (const auto& element : *list) {
        if (!element.is_object()) continue;
        const auto id = stringField(element, "id");
        const auto name = stringField(element, "name");
        if (id && name) listed.push_back({*id, *name});
      }
    }
    // Replaces the whole list. Entries lacking an id or a name were skipped, and an update without
    // an array leaves no agents.
    agents = std::move(listed);
    changed();
    return;
  }
  const auto id = stringField(update, "id");
  if (!id) return;
  if (kind == "written") {
    std::vector<QString> ids;
    if (const auto* list = field(update, "ids"); list != nullptr && list->is_array()) {
      // One element that is not a string discards the whole list, because get<std::string>() would
      // throw on it. The plan then has no ids, and undoPlan does nothing.
      bool allStrings = true;
      for (const auto& element : *list) allStrings = allStrings && element.is_string();
      if (allStrings)
        for (const auto& element : *list) ids.push_back(QString::fromStdString(element.get<std::string>()));
    }
    planWritten(*id, stringField(update, "error"), ids);
    return;
  }
  const auto updateText = stringField(update, "text");
  if (followUpAsk && *followUpAsk == *id) {
    if (kind == "done") {
      QStringList questions;
      for (const auto& turn : turns)
        if (turn.user) questions << turn.text;
      followUp = cleanFollowUp(updateText.value_or(QString()), questions);
    }
    // A delta leaves the request open; done, stopped and error all close it.
    if (kind != "delta") followUpAsk.reset();
    changed();
    return;
  }
  if (plan && plan->id == *id) {
    planAnswer(kind, update);
    return;
  }
  if (grammar && grammar->id == *id) {
    if (kind == "delta") {
      grammar->corrected += updateText.value_or(QString());
    } else if (kind == "done") {
      // The final text replaces the collected deltas. If it is missing or empty, the deltas stand
      // as the result.
      if (updateText && !updateText->isEmpty()) grammar->corrected = *updateText;
      grammar->done = true;
    } else {
      // `done` is set on failure too, or isBusy would stay true; `failed` is what keeps
      // applyGrammar from using the text.
      grammar->done = true;
      grammar->failed = true;
      notice =
          stringField(update, "message").value_or(localizedText("The correction didn't work.", "改语法没有成功。"));
      noticeAction = nullptr;
    }
    changed();
    return;
  }
  auto turn = std::find_if(turns.begin(), turns.end(), [&](const FloatBoxTurn& t) { return t.id == *id && !t.user; });
  if (turn == turns.end()) return;
  const auto now = environment_.now();
  if (kind == "delta") {
    // Marks where the new piece begins, so it has to be read before the append: "Hello" plus "
    // there" gives settled = 5, with the last six characters fresh.
    turn->settled = turn->text.size();
    turn->freshAt = now;
    turn->text += updateText.value_or(QString());
    changed();
    return;
  }
  const bool current = answering && *answering == *id;
  if (kind == "done") {
    if (updateText && !updateText->isEmpty()) turn->text = *updateText;
    turn->seconds = std::chrono::duration<double>(now - turn->started).count();
    if (current) {
      // Cleared before setAftermath, whose changed() would otherwise find the model busy and
      // catMood still Working.
      answering.reset();
      setAftermath(AgentCatMood::Done);
      requestFollowUp();
    }
  } else if (kind == "stopped") {
    // A partial answer is kept and still counts as history. An empty one gets a placeholder and is
    // marked failed, so history() does not send "Stopped." as something the assistant said.
    if (turn->text.isEmpty()) {
      turn->text = localizedText("Stopped.", "已停止。");
      turn->failed = true;
    }
    turn->seconds = std::chrono::duration<double>(now - turn->started).count();
    if (current) answering.reset();
  } else if (kind == "error") {
    const auto message = stringField(update, "message").value_or(localizedText("Something went wrong.", "出错了。"));
    // Text already received stays, with the message below it. Marking the turn failed then keeps
    // both out of later history.
    turn->text = turn->text.isEmpty() ? message : turn->text + QStringLiteral("\n\n") + message;
    turn->failed = true;
    turn->seconds = std::chrono::duration<double>(now - turn->started).count();
    if (current) {
      answering.reset();
      setAftermath(AgentCatMood::Failed);
    }
  } else {
    turn->seconds = std::chrono::duration<double>(now - turn->started).count();
  }
  changed();
}

// Plans.

void FloatBoxModel::findPlan(const std::optional<QString>& prompt) {
  // Without a prompt the plan is made from what is on screen, so a shot is taken first if there is
  // no window text, pending shot or selection. With a prompt, the prompt alone is the source, and
  // neither a capture nor attachContext takes place.
  if (isBusy()) return;
  const auto agent = chosenAgent();
  if (!agent) {
    showNoAgent();
    return;
  }
  if (!prompt) {
    const bool windowText = useWindow && context && !context->text.isEmpty();
    if (!windowText && !pending && selectionText().isEmpty()) {
      captureScreen(weakly([](FloatBoxModel& model) { model.findPlan(std::nullopt); }));
      return;
    }
  }
  const auto id = environment_.newId();
  const auto nowMoment = QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(environment_.now().time_since_epoch()).count());
  Json request = Json::object();
  request["action"] = "ask";
  request["id"] = toStd(id);
  request["agent"] = toStd(agent->id);
  request["mode"] = "schedule";
  // Gives the agent the current time, so words such as "tomorrow" can be turned into dates.
  request["now"] = toStd(planNowText(nowMoment, environment_.english));
  request["locale"] = environment_.english ? "en" : "zh";
  request["prompt"] = toStd(prompt.value_or(
      localizedText("Find the events and to-dos in what I'm looking at.", "找出我正在看的内容里的日程和待办。")));
  if (!prompt) {
    (void)attachContext(request);
    pending.reset();
  }
  plan = FloatBoxPlan{id, {}, {}, QString(), FloatBoxPlan::Stage::finding, std::nullopt};
  notice.reset();
  noticeAction = nullptr;
  aftermath.reset();
  changed();
  sendRequest(request);
}

// The caller has checked that `plan` is set and has this id. Several branches reset the plan, so
// nothing after them may use it.
void FloatBoxModel::planAnswer(const std::string& type, const Json& update) {
  const auto text = stringField(update, "text");
  if (type == "delta") {
    plan->raw += text.value_or(QString());
  } else if (type == "done") {
    if (text && !text->isEmpty()) plan->raw = *text;
    // No value means the answer could not be read, an empty list means nothing was found. Both
    // drop the plan but give different notices.
    const auto items = planItems(plan->raw);
    if (items && !items->empty()) {
      plan->items = *items;
      plan->stage = FloatBoxPlan::Stage::ready;
      setAftermath(AgentCatMood::Done);
    } else {
      plan.reset();
      notice =
          items ? localizedText("No events or to-dos found.", "没有找到日程或待办。")
                : localizedText("Couldn't read the dates found. Please try again.", "没看懂找到的日程，再试一次吧。");
      noticeAction = nullptr;
    }
  } else if (type == "stopped") {
    plan.reset();
  } else {
    plan.reset();
    notice = stringField(update, "message").value_or(localizedText("Finding dates didn't work.", "找日程没有成功。"));
    noticeAction = nullptr;
    setAftermath(AgentCatMood::Failed);
  }
  changed();
}

// Picks can change only while the plan is ready, so the items shown after a write match the ones
// that were sent.
void FloatBoxModel::togglePlanItem(int id) {
  if (!plan || plan->stage != FloatBoxPlan::Stage::ready) return;
  for (auto& item : plan->items) {
    if (item.id == id) {
      item.picked = !item.picked;
      changed();
      return;
    }
  }
}

void FloatBoxModel::addPlan() {
  if (!plan || plan->stage != FloatBoxPlan::Stage::ready) return;
  // With nothing picked no request goes out and the plan stays ready.
  const auto picked = plan->pickedItems();
  if (picked.empty()) return;
  Json items = Json::array();
  for (const auto& item : picked) items.push_back(planItemPayload(item));
  sendWrite(Json{{"action", "create"}, {"items", std::move(items)}}, FloatBoxPlan::Stage::adding);
}

void FloatBoxModel::undoPlan() {
  if (!plan || plan->stage != FloatBoxPlan::Stage::added || plan->added.empty()) return;
  Json ids = Json::array();
  for (const auto& id : plan->added) ids.push_back(toStd(id));
  sendWrite(Json{{"action", "undo"}, {"ids", std::move(ids)}}, FloatBoxPlan::Stage::undoing);
}

// Expects a plan and moves it to `stage` until an answer or the timeout comes. `before` is kept
// for the way back: a timed-out add returns to ready and a timed-out undo to added, so either can
// be tried again.
void FloatBoxModel::sendWrite(Json request, FloatBoxPlan::Stage stage) {
  const auto id = environment_.newId();
  const auto before = plan->stage;
  plan->writeID = id;
  plan->stage = stage;
  notice.reset();
  noticeAction = nullptr;
  changed();
  // Members in the order the request documents them: action, id, then the payload.
  Json ordered = Json::object();
  ordered["action"] = request["action"];
  ordered["id"] = toStd(id);
  for (auto it = request.begin(); it != request.end(); ++it)
    if (it.key() != "action") ordered[it.key()] = it.value();
  sendRequest(ordered);
  if (!environment_.after) return;
  environment_.after(writeTimeout, weakly([id, before, stage](FloatBoxModel& model) {
                       // planWritten clears writeID, so after an answer this timer finds no match
                       // and returns. The id test also keeps it from touching a later write.
                       if (!model.plan || model.plan->writeID != id || model.plan->stage != stage) return;
                       model.plan->stage = before;
                       model.plan->writeID.reset();
                       model.notice =
                           model.localizedText("Zarp Calendar's main window didn't answer; nothing was written.",
                                               "Zarp Calendar 主窗口没有回应，没有写入。");
                       model.noticeAction = nullptr;
                       model.changed();
                     }));
}

void FloatBoxModel::planWritten(const QString& id, const std::optional<QString>& error,
                                const std::vector<QString>& ids) {
  // Accepts only the answer to the write in progress; an unset writeID equals no id.
  if (!plan || plan->writeID != id) return;
  plan->writeID.reset();
  if (error) {
    // Goes back to where the write began: a failed undo leaves the items added, a failed add
    // leaves them ready to send again.
    plan->stage = plan->stage == FloatBoxPlan::Stage::undoing ? FloatBoxPlan::Stage::added : FloatBoxPlan::Stage::ready;
    notice = writeFailureText(*error, environment_.english);
    noticeAction = nullptr;
  } else if (plan->stage == FloatBoxPlan::Stage::adding) {
    plan->stage = FloatBoxPlan::Stage::added;
    // Kept for undoPlan, which sends these ids back.
    plan->added = ids;
    setAftermath(AgentCatMood::Done);
  } else if (plan->stage == FloatBoxPlan::Stage::undoing) {
    plan->stage = FloatBoxPlan::Stage::undone;
    plan->added.clear();
  }
  changed();
}

void FloatBoxModel::openPlanDate() {
  // Only once the write is done: a plan dropped while its write or undo is
  // in flight would lose the written result and its Undo.
  if (!plan || plan->stage != FloatBoxPlan::Stage::added) return;
  std::optional<QString> earliest;
  for (const auto& item : plan->pickedItems())
    if (item.date && (!earliest || *item.date < *earliest)) earliest = item.date;
  if (!earliest) {
    const auto nowMoment = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(environment_.now().time_since_epoch()).count());
    // With no dated item, today is used: the first ten characters are the length of a date such as
    // 2025-03-09.
    earliest = planNowText(nowMoment, environment_.english).left(10);
  }
  sendRequest(Json{{"action", "open-date"}, {"date", toStd(*earliest)}});
  plan.reset();
  changed();
  leave();
}

// Returns copies in list order, so the result stays usable after the plan is reset.
std::vector<FloatBoxPlanItem> FloatBoxPlan::pickedItems() const {
  std::vector<FloatBoxPlanItem> picked;
  for (const auto& item : items)
    if (item.picked) picked.push_back(item);
  return picked;
}

// dockFromRawValue compares against these strings, so changing one makes its old spelling
// unreadable. The return after the switch covers values outside the enum.
QString dockRawValue(FloatBoxDock dock) {
  switch (dock) {
    case FloatBoxDock::free: return QStringLiteral("free");
    case FloatBoxDock::left: return QStringLiteral("left");
    case FloatBoxDock::right: return QStringLiteral("right");
    case FloatBoxDock::bottom: return QStringLiteral("bottom");
    case FloatBoxDock::topLeft: return QStringLiteral("topLeft");
    case FloatBoxDock::topRight: return QStringLiteral("topRight");
    case FloatBoxDock::bottomLeft: return QStringLiteral("bottomLeft");
    case FloatBoxDock::bottomRight: return QStringLiteral("bottomRight");
  }
  return QStringLiteral("free");
}

// Searches through dockRawValue, so the two directions cannot disagree. A new dock has to be added
// to this list as well. The match is exact: "TopLeft" gives none.
std::optional<FloatBoxDock> dockFromRawValue(const QString& raw) {
  for (auto dock : {FloatBoxDock::free, FloatBoxDock::left, FloatBoxDock::right, FloatBoxDock::bottom,
                    FloatBoxDock::topLeft, FloatBoxDock::topRight, FloatBoxDock::bottomLeft, FloatBoxDock::bottomRight})
    if (dockRawValue(dock) == raw) return dock;
  return std::nullopt;
}

bool isCornerDock(FloatBoxDock dock) {
  return dock == FloatBoxDock::topLeft || dock == FloatBoxDock::topRight || dock == FloatBoxDock::bottomLeft ||
         dock == FloatBoxDock::bottomRight;
}

}  // namespace zarp::native_island::floatbox
