// The request cards as the agents tab's views read them: one entry per
// pending request with its header, the permission card's look for the
// card's own mode, the question card's flow (kept here per request, dropped
// with it) and the decisions, which go to the sessions' model.
#include "agents/panel/row_texts.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/session_rules.h"
#include "model/agents_view.h"
#include "model/island_model.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

// The names form a contract with the views, which receive them as the card's "kind". Any kind
// without its own case is shown as a permission.
const char* kindName(AgentRequestKind kind) {
  switch (kind) {
    case AgentRequestKind::question: return "question";
    case AgentRequestKind::plan: return "plan";
    default: return "permission";
  }
}

// An unknown or empty name falls back to the plain view mode, so a misspelt mode opens no editor.
PermissionCardMode modeNamed(const QString& mode) {
  if (mode == "reason") return PermissionCardMode::reason;
  if (mode == "edit") return PermissionCardMode::edit;
  return PermissionCardMode::view;
}

// Outside text as styled text: everything escaped, line breaks and runs of
// spaces kept, only our own tags around the marked segment.
QString escapedLines(const QString& text) {
  // Escaping has to come first; done after the replacements, it would turn our own tags and
  // entities into visible text.
  QString out = text.toHtmlEscaped();
  // Each pair of spaces becomes a hard space and an ordinary one: four spaces give "&nbsp; &nbsp;
  // ". The run keeps its width and the line can still wrap there.
  out.replace("  ", "&nbsp; ");
  out.replace('\n', "<br>");
  return out;
}

// Gives at most count lines, fewer when the list is shorter. The flag "added" is false for every
// sign other than '+'.
QVariantList diffLines(const QList<AgentDiffLine>& lines, qsizetype count) {
  QVariantList out;
  for (qsizetype i = 0; i < lines.size() && i < count; ++i)
    out.append(QVariantMap{{"text", QString(lines[i].sign) + " " + lines[i].text}, {"added", lines[i].sign == '+'}});
  return out;
}

}  // namespace

QVariantMap AgentsView::requestHeader(const AgentPendingRequest& request) const {
  const QString home = agents_.home();
  auto found = agents_.agents().find(request.sessionId);
  AgentSession session;
  // A request can come from a session that is not in the list. The card is still shown, with a
  // session built from the request's own fields so that row() has something to read.
  const bool known = found != agents_.agents().end();
  if (known) {
    session = found->second;
  } else {
    session.id = request.sessionId;
    session.source = request.source;
    session.status = AgentStatus::waiting;
  }
  // Names where the request goes when handed back: the host app if one is found, "Zarp" for the
  // island's own assistant session, and otherwise the terminal, which also covers an unknown
  // session.
  QString handBack = pick("Terminal", "终端");
  if (known) {
    if (const auto app = hostAppName(session, home)) handBack = *app;
    else if (session.isOwnAssistantSession()) handBack = "Zarp";
  }
  return {
      {"mark", row(session)},
      {"title", known ? sessionDisplayTitle(session, home) : request.sessionId},
      {"subtitle", known ? promptLine(session) : QString()},
      {"host", known && session.host ? *session.host : QString()},
      {"age", relativeAgeLabel(request.created, agents_.now())},
      {"handBack", handBack},
      {"handBackTip", pick("Hand back to the terminal and switch to it", "交回终端处理，并切过去")},
  };
}

QVariantList AgentsView::requestCards() const {
  QVariantList out;
  QSet<QString> standalone;
  // The ids are gathered first, so each card below needs just a lookup to learn whether it stands
  // outside the session list.
  for (const AgentPendingRequest& request : agents_.standaloneRequests()) standalone.insert(request.id);
  for (const AgentPendingRequest& request : agents_.sortedRequests()) {
    const AgentRequestKind kind = requestKind(request.tool);
    QVariantMap card{{"id", request.id},
                     {"kind", kindName(kind)},
                     {"sessionId", request.sessionId},
                     {"source", request.source},
                     {"tool", request.tool},
                     {"header", requestHeader(request)},
                     // Above the list: its session has no row to show it with.
                     {"standalone", standalone.contains(request.id)}};
    // The plan's fields exist on plan cards alone, so a view must check the kind before reading
    // them.
    if (kind == AgentRequestKind::plan) {
      card["plan"] = requestPlan(request.input);
      card["planLabel"] = pick("Plan to approve", "计划待批准");
      card["autoEdit"] = request.source == "claude";
    }
    out.append(card);
  }
  return out;
}

// Builds the card afresh from the request and the form state the view passes in; mode, note and
// draft are not stored here. An unknown id gives an empty map.
QVariantMap AgentsView::permissionCard(const QString& id, const QString& mode, const QString& reason,
                                       const QString& draft, bool expanded, bool inlineForm) const {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return {};
  // The same four values feed the deny and allow decisions, so the card's buttons and what they
  // send are judged from the same input.
  const PermissionCardState state{modeNamed(mode), reason, draft, expanded};
  const PermissionCardLook look = permissionCardLook(*request, state);
  const AgentPalette& palette = agents_.palette;
  QVariantMap map{
      {"label", look.label},
      {"danger", look.danger.has_value()},
      {"tint", rgbHex(look.danger ? palette.red : palette.orange)},
      {"red", rgbHex(palette.red)},
      {"green", rgbHex(palette.green)},
      {"orange", rgbHex(palette.orange)},
      {"blue", rgbHex(palette.blue)},
      {"canEdit", look.canEditCommand},
      {"editTitle",
       state.mode == PermissionCardMode::edit ? pick("Revert", "还原命令") : pick("Edit command", "改命令")},
      {"reasonTitle", pick("Deny with a note", "拒绝并说明")},
      {"reasonPlaceholder",
       pick("Tell it why, or what to do instead. Press Return to send", "告诉它为什么拒绝、该怎么做，回车发送")},
      {"canExpand", look.canExpand && state.mode != PermissionCardMode::edit},
      {"expandTip", expanded ? pick("Collapse", "收起") : pick("Show everything", "展开全部内容")},
      {"denyTitle", look.denyTitle},
      {"allowTitle", look.allowTitle},
      {"allowEnabled", look.allowEnabled},
      {"rememberTitle", look.rememberTitle},
      {"rememberTip", look.rememberTip},
      {"remember", look.suggestion.has_value()},
      {"draft", look.commandText.value_or(QString())},
  };
  if (look.diff) {
    // A diff comes before the edit mode, so a request that has one shows it in any mode.
    const qsizetype count = look.diff->lines.size();
    // Eight lines are shown before folding: 8 lines hide none, 11 hide 3. The hidden count stays
    // the same when expanded, so the view can still offer to collapse.
    const int hidden = count >= 8 ? static_cast<int>(count - 8) : 0;
    map["content"] = "diff";
    map["file"] = look.diff->file;
    map["added"] = "+" + QString::number(look.diff->added);
    map["removed"] = QString(QChar(0x2212)) + QString::number(look.diff->removed);
    map["lines"] = diffLines(look.diff->lines, expanded && hidden > 0 ? count : 8);
    map["hidden"] = hidden;
    map["more"] = hidden > 0 ? moreLinesText(hidden, expanded, inlineForm) : QString();
  } else if (state.mode == PermissionCardMode::edit) {
    // The editor's text is not repeated here; it is the "draft" value set above.
    map["content"] = "editor";
  } else if (look.commandText || !look.summary.isEmpty()) {
    const bool command = look.commandText.has_value();
    // Blank lines are dropped before counting, so the limit of six applies to lines with content:
    // 8 of them hide 2.
    const QStringList lines = nonBlankLines(command ? *look.commandText : look.summary);
    const int hidden = lines.size() >= 6 ? static_cast<int>(lines.size() - 6) : 0;
    const QString shown = (expanded && hidden > 0 ? lines : lines.mid(0, 6)).join('\n');
    // A dangerous segment is marked in commands, not in summaries. It is searched for in the shown
    // lines, so one in the folded part gets its mark after expanding.
    const std::optional<QString> segment = command && look.danger ? look.danger->segment : std::nullopt;
    QString styled = command ? "<font color=\"" + rgbHex(palette.orange) + "\">$&nbsp;</font>" : QString();
    // The three parts are escaped one by one and the tags added between them. Escaping the joined
    // text would show the tags as plain text.
    if (const auto marked = markedText(shown, segment))
      styled += escapedLines(marked->before) + "<u><font color=\"" + rgbHex(palette.red) + "\">" +
                escapedLines(marked->marked) + "</font></u>" + escapedLines(marked->after);
    else styled += escapedLines(shown);
    map["content"] = "command";
    map["commandStyled"] = styled;
    // A command block stays orange even when it is dangerous, because the marked segment carries
    // the red. A summary has no such mark, so its whole block turns red.
    map["blockTint"] = rgbHex(command ? palette.orange : (look.danger ? palette.red : palette.orange));
    map["note"] = command ? look.note.value_or(QString()) : QString();
    map["hidden"] = hidden;
    map["more"] = hidden > 0 ? moreLinesText(hidden, expanded, inlineForm) : QString();
  } else {
    map["content"] = "none";
  }
  return map;
}

void AgentsView::deny(const QString& id, const QString& mode, const QString& reason) {
  // The request is looked up again by id on each decision: it may have been settled elsewhere
  // since the card was drawn, and then nothing is sent.
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return;
  agents_.denyAgentRequest(*request, permissionDenyMessage({modeNamed(mode), reason, {}, false}));
}

void AgentsView::allow(const QString& id, const QString& mode, const QString& draft) {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return;
  const AllowChoice choice = permissionAllowChoice(*request, {modeNamed(mode), {}, draft, false});
  // The choice can refuse to send, and then the request stays open. An edited command travels as
  // the updated input; the false means that no rule is remembered.
  if (choice.send) agents_.approveAgentRequest(*request, false, choice.updatedInput);
}

void AgentsView::allowAndRemember(const QString& id) {
  // Takes no mode or draft, so it approves the request's own input and not an edited command.
  if (const AgentPendingRequest* request = agents_.request(id)) agents_.approveAgentRequest(*request, true);
}

void AgentsView::handBack(const QString& id) {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return;
  // Copied before the dismissal, since the request pointer may no longer be valid afterwards.
  const QString sessionId = request->sessionId;
  agents_.dismissAgentRequest(*request);
  // A session that is not in the list has nothing to open; its request is still dismissed.
  if (agents_.agents().count(sessionId)) agents_.openAgentSession(sessionId);
}

// Finds or creates the answers in progress for a request. The reference points into flows_, so it
// must not be used after submitAnswers or skipQuestion has removed the entry.
AgentQuestionFlow& AgentsView::flowOf(const AgentPendingRequest& request) {
  auto found = flows_.find(request.id);
  if (found == flows_.end()) {
    AgentQuestionFlow flow;
    flow.questions = requestQuestions(request.input);
    found = flows_.insert(request.id, flow);
  }
  return *found;
}

QVariantMap AgentsView::questionCard(const QString& id) const {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return {};
  // Being const, this works on a copy and adds nothing to flows_. An untouched request gets its
  // questions parsed again here; the first change stores a flow through flowOf.
  AgentQuestionFlow flow = flows_.value(id);
  if (!flows_.contains(id)) flow.questions = requestQuestions(request->input);
  // The counter is filled from two questions up: the second of three reads "2/3", and a single
  // question has none.
  const int count = static_cast<int>(flow.questions.size());
  const int current = flow.current();
  const QString name = sourceProductName(request->source);
  QVariantMap map{
      {"label", islandEnglish() ? name + "’s question" : name + " 的提问"},
      {"tint", rgbHex(agents_.palette.orange)},
      {"count", count},
      {"counter", count >= 2 ? QString::number(current + 1) + "/" + QString::number(count) : QString()},
      {"skipTitle", pick("Skip", "不回答")},
      {"backTitle", pick("Back", "上一题")},
      {"nextTitle", pick("Next", "下一题")},
      {"submitTitle", pick("Submit", "提交")},
      {"placeholder", pick("Something else…", "其他回答…")},
      {"back", current >= 1},
      {"last", current >= count - 1},
      {"nextEnabled", flow.answered(current)},
      {"submitEnabled", flow.allAnswered()},
      {"single", flow.singleQuestion()},
  };
  // The question's own fields are present only while the step points into the list, so a view must
  // cope without them.
  if (current < count) {
    const AgentQuestion& question = flow.questions[current];
    map["index"] = current;
    map["header"] = question.header;
    map["question"] = question.question;
    map["other"] = flow.other.value(current);
    map["multi"] = question.multi;
    QVariantList options;
    // Picks are kept by label, so two options with the same label in one question would be shown
    // as chosen together.
    const QSet<QString> chosen = flow.picks.value(current);
    for (const AgentQuestionOption& option : question.options)
      options.append(
          QVariantMap{{"label", option.label}, {"detail", option.detail}, {"chosen", chosen.contains(option.label)}});
    map["options"] = options;
  }
  return map;
}

// Toggles an option of the current question. No option index is passed, so the label has to be the
// one given out by questionCard.
void AgentsView::pickOption(const QString& id, const QString& label) {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return;
  AgentQuestionFlow& flow = flowOf(*request);
  // True from toggle means that the answers can go out at once. The return matters: submitting may
  // remove the flow that the reference points to.
  if (flow.toggle(label)) return submitAnswers(id);
  emit changed();
  cardResized();
}

void AgentsView::nextQuestion(const QString& id) {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return;
  // On the step where advance reports true, the answers are submitted; otherwise the card redraws
  // with the next question.
  if (flowOf(*request).advance()) return submitAnswers(id);
  emit changed();
  cardResized();
}

void AgentsView::goToQuestion(const QString& id, int index) {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return;
  AgentQuestionFlow& flow = flowOf(*request);
  // The current index is ignored too, so a click on the open question causes no redraw. Jumping
  // ahead does not require the questions before it to be answered.
  if (index < 0 || index >= flow.questions.size() || index == flow.current()) return;
  flow.step = index;
  emit changed();
  cardResized();
}

void AgentsView::setOtherAnswer(const QString& id, const QString& text) {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return;
  AgentQuestionFlow& flow = flowOf(*request);
  // Stored under the current step, so moving back and forth keeps each question's own text. The
  // card is redrawn but no new size is requested while typing.
  flow.other[flow.current()] = text;
  emit changed();
}

void AgentsView::skipQuestion(const QString& id) {
  if (const AgentPendingRequest* request = agents_.request(id)) {
    // The flow goes with the request: no answers typed so far are sent, just the skip message as a
    // denial.
    flows_.remove(id);
    agents_.denyAgentRequest(*request, skippedQuestionMessage());
  }
}

void AgentsView::submitAnswers(const QString& id) {
  const AgentPendingRequest* request = agents_.request(id);
  if (!request) return;
  // The answers are taken as a value, so they outlive the flow removed below. Without a complete
  // set nothing is removed or sent, and the user can carry on.
  const std::optional<QMap<QString, QString>> answers = flowOf(*request).answers();
  if (!answers) return;
  flows_.remove(id);
  agents_.answerQuestions(*request, *answers);
}

void AgentsView::approvePlan(const QString& id) {
  if (const AgentPendingRequest* request = agents_.request(id)) agents_.approvePlan(*request);
}

void AgentsView::approvePlanAutoEdit(const QString& id) {
  // The card offers this through "autoEdit", which is set for one source, but the source is not
  // checked again here.
  if (const AgentPendingRequest* request = agents_.request(id)) agents_.approveAndAcceptEdits(*request);
}

void AgentsView::sendPlanFeedback(const QString& id, const QString& feedback) {
  const AgentPendingRequest* request = agents_.request(id);
  // Feedback made of blanks and line breaks sends nothing and leaves the plan open. Real feedback
  // goes out trimmed, as the reason for a denial.
  if (!request || trimBlanksAndBreaks(feedback).isEmpty()) return;
  agents_.denyAgentRequest(*request, trimBlanksAndBreaks(feedback));
}

void AgentsView::cardResized() {
  // The remembered height goes first, so whoever sizeChanged notifies does not measure with the
  // old one.
  island_.forgetContentHeight();
  if (island_.sizeChanged) island_.sizeChanged();
}

// Offers a key press to the first of the sorted requests, leaving the others alone. The result
// tells the caller whether the key was used; false means it can be handled elsewhere.
bool AgentsView::handleRequestKey(int key, int modifiers, const QString& text, bool textFocused) {
  const std::vector<AgentPendingRequest> sorted = agents_.sortedRequests();
  if (sorted.empty()) return false;
  // A copy, not a reference: the actions below can remove the request, while its id is still being
  // passed around.
  const AgentPendingRequest request = sorted.front();
  RequestKey pressed;
  // Control takes the role of the command key in the shared key rules, and the Meta key is
  // reported apart as super.
  pressed.command = modifiers & Qt::ControlModifier;
  pressed.shift = modifiers & Qt::ShiftModifier;
  pressed.option = modifiers & Qt::AltModifier;
  pressed.super = modifiers & Qt::MetaModifier;
  pressed.returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
  // With Control held the text is a control character: the key names it.
  pressed.text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar('a' + (key - Qt::Key_A))) : text.toLower();
  pressed.textFocused = textFocused;
  // The tool decides which keys count, so the same key can mean different things on a plan, a
  // question and a permission card.
  const RequestKeyAction action = requestKeyAction(pressed, request.tool);
  switch (action.kind) {
    case RequestKeyAction::none: return false;
    // Question and permission keys go to the view as signals. A permission's mode, note and draft
    // live there, and the view has to pass them to allow or deny.
    case RequestKeyAction::questionKey: emit questionKey(request.id, action.option); break;
    case RequestKeyAction::permissionKey: emit permissionKey(request.id, action.allow); break;
    case RequestKeyAction::approvePlan: agents_.approvePlan(request); break;
    // A key press has no note to give, so the denial message is built from an empty one;
    // sendPlanFeedback is the way to send a reason.
    case RequestKeyAction::denyPlan: agents_.denyAgentRequest(request, denyMessage(QString())); break;
    case RequestKeyAction::skipQuestion: skipQuestion(request.id); break;
  }
  return true;
}

}  // namespace zarp::native_island
